// The settings document: the plug-in state that hosts store with a project.
// One XML element "settings" carrying every parameter's normalised value under
// its ID, six informational attributes refreshed at each save, and whatever
// other attributes a loaded document brought along.

#include "AudioProcessorTavrik.h"
#include "framework/PlatformInfo.h"
#include "MurlaneIdentity.h"

#include <charconv>
#include <cstring>
#include <ctime>
#include <string>

namespace juce
{

namespace
{
    // A normalised value with four decimals and a point as separator, as
    // printf's "%.4f" writes it in the C locale. Formatted without printf so
    // that a host that switched the C library's numeric locale cannot turn
    // the point into a comma.
    String formatParameterValue (double value)
    {
        char text[400];
        const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed, 4);

        if (result.ec != std::errc())
            return "0.0000";

        return String (text, static_cast<size_t> (result.ptr - text));
    }

    // The host's rate truncated to an integer. A rate without an integer form
    // (not finite, or beyond the range of int) is written as "0", like the
    // rate of a processor that has not been given one yet.
    String formatSampleRate (double rate)
    {
        if (! (rate > -2147483649.0 && rate < 2147483648.0))
            return "0";

        return String (static_cast<int> (rate));
    }

    // JUCE's number reader adds up an exponent's digits in an int without a
    // bound, which overflows (undefined behaviour) from ten significant digits
    // on. An exponent of more than four significant digits is beyond the range
    // of double either way, so such digits are replaced by 9999, which reads
    // as the same infinity or zero.
    String withBoundedExponents (const String& text)
    {
        auto bytes = text.toStdString();
        bool changed = false;

        for (auto e = bytes.find_first_of ("eE"); e != std::string::npos; e = bytes.find_first_of ("eE", e + 1))
        {
            auto start = e + 1;

            if (start < bytes.size() && (bytes[start] == '+' || bytes[start] == '-'))
                ++start;

            auto end = start;

            while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9')
                ++end;

            auto firstSignificant = start;

            while (firstSignificant < end && bytes[firstSignificant] == '0')
                ++firstSignificant;

            if (end - firstSignificant > 4)
            {
                bytes.replace (start, end - start, "9999");
                changed = true;
            }
        }

        return changed ? String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size())) : text;
    }

    // Read as a number, narrowed to float, then limited to 0..1; not-a-number becomes 0.
    float loadedParameterValue (const String& text)
    {
        const auto value = static_cast<float> (withBoundedExponents (text).getDoubleValue());

        if (! (value >= 0.0f))
            return 0.0f;

        return value > 1.0f ? 1.0f : value;
    }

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
    std::unique_ptr<XmlElement> unpackSettings (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= 8 || ByteOrder::littleEndianInt (data) != 0x21324356)
            return {};

        const auto length = static_cast<int> (ByteOrder::littleEndianInt (addBytesToPointer (data, 4)));

        if (length <= 0)
            return {};

        const auto* text = static_cast<const char*> (data) + 8;
        auto numBytes = static_cast<size_t> (jmin (sizeInBytes - 8, length));

        if (const auto* zero = std::memchr (text, 0, numBytes))
            numBytes = static_cast<size_t> (static_cast<const char*> (zero) - text);

        std::string repaired;

        if (repairUtf8 (reinterpret_cast<const uint8*> (text), numBytes, repaired))
        {
            text = repaired.data();
            numBytes = repaired.size();
        }

        if (endsInsideHexReference (text, numBytes))
            return {};

        const auto document = String::fromUTF8 (text, static_cast<int> (numBytes));
        return XmlDocument (withoutDocumentType (document)).getDocumentElement (true);
    }
}

void AudioProcessorTavrik::setExtraAttribute (const String& name, const String& value)
{
    const ScopedLock lock (stateLock);
    extraAttributes[name] = value;
}

void AudioProcessorTavrik::getStateInformation (MemoryBlock& destData)
{
    const ScopedLock lock (stateLock);

    XmlElement settings ("settings");

    setExtraAttribute ("plugin", murlane::identity::pluginName);
    setExtraAttribute ("pluginversion", String (murlane::identity::buildNumber));
    setExtraAttribute ("date_modified", murlane::platform::utcTimestamp (std::time (nullptr)));
    setExtraAttribute ("daw", murlane::platform::hostPathTail (murlane::platform::hostExecutablePath()));
    setExtraAttribute ("samplerate", formatSampleRate (getSampleRate()));
    setExtraAttribute ("username", murlane::platform::userName());

    for (auto* parameter : getParameters())
    {
        if (auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (parameter))
        {
            settings.setAttribute (withId->paramID, formatParameterValue (static_cast<double> (withId->getValue())));
            extraAttributes.erase (withId->paramID);
        }
    }

    for (const auto& [name, value] : extraAttributes)
        settings.setAttribute (name, value);

    copyXmlToBinary (settings, destData);
}

void AudioProcessorTavrik::setStateInformation (const void* data, int sizeInBytes)
{
    {
        const ScopedLock lock (stateLock);

        const auto settings = unpackSettings (data, sizeInBytes);

        if (settings != nullptr && settings->getTagName() == "settings")
        {
            for (auto* parameter : getParameters())
            {
                if (auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (parameter))
                {
                    auto value = withId->getValue();

                    if (settings->hasAttribute (withId->paramID))
                        value = loadedParameterValue (settings->getStringAttribute (withId->paramID));

                    withId->setValue (value);
                }
            }

            extraAttributes.clear();

            for (int i = 0, n = settings->getNumAttributes(); i < n; ++i)
            {
                const auto& name = settings->getAttributeName (i);
                const auto& value = settings->getAttributeValue (i);

                if (name.isNotEmpty() && value.isNotEmpty())
                    setExtraAttribute (name, value);
            }
        }
    }

    // Also for a rejected block: the derived class recalculates before the next frame.
    needsRecalculation = true;
}

} // namespace juce
