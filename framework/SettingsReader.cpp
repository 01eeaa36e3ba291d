// Reading a settings block. JUCE's XML parser does the parsing, but only
// after the text has been made safe for it, and only the outer element is read.

#include "SettingsReader.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace murlane::settings
{

namespace
{
    using namespace juce;

    // The magic number at the start of JUCE's binary XML framing.
    constexpr uint32 binaryXmlMagic = 0x21324356;

    constexpr char utf8ByteOrderMark[] { '\xef', '\xbb', '\xbf' };

    // The text up to its first zero byte with every ill-formed UTF-8 sequence
    // replaced by U+FFFD (each maximal ill-formed part by one replacement
    // character). Returns false, leaving 'repaired' unused, when the text is
    // well-formed already.
    bool repairUtf8 (const uint8* text, size_t numBytes, std::string& repaired)
    {
        bool changed = false;
        size_t i = 0;

        while (i < numBytes && text[i] != 0)
        {
            const auto lead = text[i];
            int needed = 0;                      // continuation bytes; -1 for ASCII, 0 for a byte no character starts with
            uint8 lowest = 0x80, highest = 0xbf; // range of the first continuation byte

            if (lead < 0x80)
                needed = -1;
            else if (lead >= 0xc2 && lead <= 0xdf)
                needed = 1;
            else if (lead == 0xe0)
            {
                needed = 2;
                lowest = 0xa0;
            }
            else if (lead == 0xed)
            {
                needed = 2;
                highest = 0x9f;
            }
            else if (lead >= 0xe1 && lead <= 0xef)
                needed = 2;
            else if (lead == 0xf0)
            {
                needed = 3;
                lowest = 0x90;
            }
            else if (lead == 0xf4)
            {
                needed = 3;
                highest = 0x8f;
            }
            else if (lead >= 0xf1 && lead <= 0xf3)
                needed = 3;

            auto end = i + 1;

            for (int got = 0; got < needed && end < numBytes; ++got, ++end)
            {
                const auto next = text[end];

                if (next < (got == 0 ? lowest : (uint8) 0x80) || next > (got == 0 ? highest : (uint8) 0xbf))
                    break;
            }

            const auto complete = needed < 0 || (needed > 0 && (int) (end - i - 1) == needed);

            if (! complete && ! changed)
            {
                repaired.assign (reinterpret_cast<const char*> (text), i);
                changed = true;
            }

            if (changed)
            {
                if (complete)
                    repaired.append (reinterpret_cast<const char*> (text + i), end - i);
                else
                    repaired.append ("\xef\xbf\xbd");
            }

            i = end;
        }

        return changed;
    }

    // True when the text ends with "&#x" and at most eight hexadecimal digits:
    // a character reference that the end of the text cuts off.
    bool endsInsideHexReference (const char* text, size_t numBytes)
    {
        auto isHexDigit = [] (char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        };

        size_t digits = 0;

        while (digits < 8 && digits < numBytes && isHexDigit (text[numBytes - 1 - digits]))
            ++digits;

        if (numBytes - digits < 3)
            return false;

        const auto* start = text + numBytes - digits - 3;
        return start[0] == '&' && start[1] == '#' && (start[2] == 'x' || start[2] == 'X');
    }

    // Moves past white space, comments and processing instructions the way
    // JUCE's parser does between pieces of markup. False when a comment or an
    // instruction does not end (the parser then rejects the document).
    bool skipGapsBetweenMarkup (String::CharPointerType& p)
    {
        for (;;)
        {
            p.incrementToEndOfWhitespace();

            if (*p != '<')
                return true;

            if (p[1] == '!' && p[2] == '-' && p[3] == '-')
            {
                p += 4;
                const auto end = p.indexOf (CharPointer_ASCII ("-->"));

                if (end < 0)
                    return false;

                p += end + 3;
            }
            else if (p[1] == '?')
            {
                p += 2;
                const auto end = p.indexOf (CharPointer_ASCII ("?>"));

                if (end < 0)
                    return false;

                p += end + 2;
            }
            else
            {
                return true;
            }
        }
    }

    // The document without its document type declaration, found where JUCE's
    // parser looks for one (after the XML declaration, white space, comments
    // and processing instructions) and ending where the parser takes it to
    // end. JUCE's expansion of the entities declared there can loop for ever,
    // growing a string as it goes; settings documents never declare any, and
    // without the declaration a reference to one reads as the entity's name.
    String withoutDocumentType (const String& document)
    {
        auto p = document.getCharPointer();

        if (! skipGapsBetweenMarkup (p))
            return document;

        if (CharacterFunctions::compareUpTo (p, CharPointer_ASCII ("<?xml"), 5) == 0)
        {
            const auto end = CharacterFunctions::find (p, CharPointer_ASCII ("?>"));

            if (end.isEmpty())
                return document;

            p = end + 2;

            if (! skipGapsBetweenMarkup (p))
                return document;
        }

        if (CharacterFunctions::compareUpTo (p, CharPointer_ASCII ("<!DOCTYPE"), 9) != 0)
            return document;

        auto end = p + 9;

        for (int depth = 1; depth > 0;)
        {
            const auto c = end.getAndAdvance();

            if (c == 0)
                return document; // a declaration without its end: rejected by the parser

            if (c == '<')
                ++depth;
            else if (c == '>')
                --depth;
        }

        return String (document.getCharPointer(), p) + String (end);
    }

    bool isNameCharacter (juce_wchar c) noexcept
    {
        return CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
    }

    // What looks like the attribute names of the first start tag: names
    // followed by '='.
    std::vector<String> attributeNamesOfFirstStartTag (String::CharPointerType p)
    {
        std::vector<String> names;

        for (;;)
        {
            const auto opening = p.indexOf (static_cast<juce_wchar> ('<'));

            if (opening < 0)
                return names;

            p += opening + 1;

            if (isNameCharacter (*p))
                break;
        }

        while (isNameCharacter (*p))
            ++p;

        while (! p.isEmpty() && *p != '>')
        {
            if (*p == '"' || *p == '\'')
            {
                const auto quote = p.getAndAdvance();
                const auto closing = p.indexOf (quote);

                if (closing < 0)
                    break;

                p += closing + 1;
            }
            else if (isNameCharacter (*p))
            {
                const auto start = p;

                while (isNameCharacter (*p))
                    ++p;

                const auto end = p;
                p.incrementToEndOfWhitespace();

                if (*p == '=')
                    names.emplace_back (start, end);
            }
            else
            {
                ++p;
            }
        }

        return names;
    }

    // JUCE's parser puts every attribute name into its process-wide string
    // pool, one sorted array into which each new name is inserted in place:
    // names that arrive out of order cost time quadratic in their number
    // (seconds for a hundred thousand). Interned here first, in sorted order,
    // each name lands behind the one before, and the parser then finds every
    // name in the pool. The names are only guessed, by a simple scan of the
    // start tag, but a wrong guess costs time, never a different result.
    std::vector<Identifier> internInSortedOrder (std::vector<String> names)
    {
        // Byte order of UTF-8 is code point order, the pool's order.
        std::sort (names.begin(), names.end(), [] (const String& a, const String& b) {
            return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) < 0;
        });
        names.erase (std::unique (names.begin(), names.end()), names.end());

        std::vector<Identifier> interned;
        interned.reserve (names.size());

        for (const auto& name : names)
            interned.emplace_back (name);

        return interned;
    }

    // The element of a settings block, or null when the block is rejected.
    // The framing is the one copyXmlToBinary writes and getXmlFromBinary
    // reads: more than 8 bytes, the magic number, a length field above 0, and
    // the text cut to the bytes present. Hosts and format wrappers pass odd
    // pointers and sizes; a block without data is rejected like one of 8 bytes.
    //
    // What differs from handing the block to getXmlFromBinary is owed to
    // JUCE's parser, which cannot be trusted with a corrupted block:
    //  - It steps over a multi-byte character by its lead byte alone, so an
    //    ill-formed UTF-8 sequence makes it skip closing quotes and even the
    //    end of its text. Such text is repaired first.
    //  - A hexadecimal character reference cut off by the end of the text
    //    makes it step past that end. The text ends at its first zero byte
    //    (the parser stops there anyway), and a text that ends inside such a
    //    reference, which is then inside an unfinished quoted value, is
    //    rejected.
    //  - Reading an element's content, it loops for ever (allocating as it
    //    goes) on a processing instruction followed by text, and it recurses
    //    once per level of nesting, so deeply nested content exhausts the
    //    stack. A settings document has no content and only its tag name and
    //    attributes are used, so only the outer element is read; content,
    //    well-formed or not, is ignored.
    //  - Its expansion of entities declared in a document type declaration
    //    can loop for ever; the declaration is dropped before parsing.
    //  - It takes a UTF-8 byte-order mark for text before the element and
    //    rejects the document; a mark at the start is skipped.
    std::unique_ptr<XmlElement> unpackSettings (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= 8 || ByteOrder::littleEndianInt (data) != binaryXmlMagic)
            return {};

        const auto length = static_cast<int> (ByteOrder::littleEndianInt (addBytesToPointer (data, 4)));

        if (length <= 0)
            return {};

        const auto* text = static_cast<const char*> (data) + 8;
        auto numBytes = static_cast<size_t> (jmin (sizeInBytes - 8, length));

        if (const auto* zero = std::memchr (text, 0, numBytes))
            numBytes = static_cast<size_t> (static_cast<const char*> (zero) - text);

        if (numBytes >= sizeof (utf8ByteOrderMark) && std::memcmp (text, utf8ByteOrderMark, sizeof (utf8ByteOrderMark)) == 0)
        {
            text += sizeof (utf8ByteOrderMark);
            numBytes -= sizeof (utf8ByteOrderMark);
        }

        std::string repaired;

        if (repairUtf8 (reinterpret_cast<const uint8*> (text), numBytes, repaired))
        {
            text = repaired.data();
            numBytes = repaired.size();
        }

        if (endsInsideHexReference (text, numBytes))
            return {};

        const auto document = withoutDocumentType (String::fromUTF8 (text, static_cast<int> (numBytes)));
        const auto internedWhileParsing = internInSortedOrder (attributeNamesOfFirstStartTag (document.getCharPointer()));
        return XmlDocument (document).getDocumentElement (true);
    }

    // The attributes in document order, taken out of the element one by one
    // from the front: JUCE keeps them in a singly linked list, so reading them
    // by index would take time quadratic in their number.
    std::vector<Attribute> takeAttributes (XmlElement& element)
    {
        std::vector<Attribute> attributes;
        const auto count = element.getNumAttributes();
        attributes.reserve (static_cast<size_t> (count));

        for (int i = 0; i < count; ++i)
        {
            const String name = element.getAttributeName (0);
            attributes.emplace_back (name, withScalarValuesOnly (element.getAttributeValue (0)));
            element.removeAttribute (name);
        }

        return attributes;
    }

    bool isScalarValue (juce_wchar c) noexcept
    {
        const auto code = static_cast<uint32> (c);
        return code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
    }
}

const String* Element::find (const String& name) const noexcept
{
    for (const auto& attribute : attributes)
        if (attribute.first == name)
            return &attribute.second;

    return nullptr;
}

std::optional<Element> readBlock (const void* data, int sizeInBytes)
{
    const auto xml = unpackSettings (data, sizeInBytes);

    if (xml == nullptr)
        return {};

    return Element { xml->getTagName(), takeAttributes (*xml) };
}

std::optional<Element> readDocument (const void* data, int sizeInBytes)
{
    auto element = readBlock (data, sizeInBytes);

    if (! element.has_value() || element->tagName != "settings")
        return {};

    return element;
}

// JUCE's parser turns a character reference into whatever number it names,
// and its strings then hold code points that are not characters; its writer
// would save them as references that XML forbids.
String withScalarValuesOnly (const String& text)
{
    auto p = text.getCharPointer();

    while (! p.isEmpty() && isScalarValue (*p))
        ++p;

    if (p.isEmpty())
        return text;

    constexpr juce_wchar replacementCharacter = 0xfffd;
    std::vector<juce_wchar> characters;
    characters.reserve (static_cast<size_t> (text.length()) + 1);

    for (auto q = text.getCharPointer(); ! q.isEmpty();)
    {
        const auto c = q.getAndAdvance();
        characters.push_back (isScalarValue (c) ? c : replacementCharacter);
    }

    characters.push_back (0);
    return String (CharPointer_UTF32 (characters.data()));
}

} // namespace murlane::settings
