/*
 * Keeps a path as raw bytes and derives from it a text form for messages and its name parts.
 * shownText walks the bytes one UTF-8 sequence at a time, copying well-formed sequences that are
 * not controls and writing every other byte as \xNN. The constructor builds the shown path once,
 * from that text joined to the working folder. fileName, extension and fileNameWithoutExtension
 * split at the last '/' and the last '.' after it, on bytes, so a name that is not UTF-8 keeps its
 * bytes.
 */
#include "FilePath.h"

#include <algorithm>

namespace murlane::render
{

namespace
{

    /** The length of the well-formed UTF-8 sequence at text[i], or 0. */
    size_t utf8SequenceLength (const std::string& text, size_t i)
    {
        const auto lead = (unsigned char) text[i];
        // The lead byte decides the length: 80..BF are continuation bytes, C0 and C1 could only
        // start overlong forms, and F5 and above lie past U+10FFFF, so they all give 0.
        const size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2
            : lead >= 0xE0 && lead <= 0xEF                                   ? 3
            : lead >= 0xF0 && lead <= 0xF4                                   ? 4
                                                                             : 0;

        // A sequence cut off by the end of the text is not well formed.
        if (length == 0 || i + length > text.size())
            return 0;

        for (size_t k = 1; k < length; ++k)
            if (((unsigned char) text[i + k] & 0xC0) != 0x80)
                return 0;

        // Neither overlong forms nor surrogates nor code points past U+10FFFF.
        const auto second = (unsigned char) text[i + 1];

        // E0 80 80 is an overlong NUL and is refused because its second byte is below A0; ED A0 80
        // would be the surrogate U+D800.
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90)
            || (lead == 0xF4 && second >= 0x90))
            return 0;

        return length;
    }

    /** A control character (C0, DEL or C1: what a terminal may take as a
        command, a newline included) in the sequence at text[i]. */
    bool isControl (const std::string& text, size_t i, size_t length)
    {
        const auto lead = (unsigned char) text[i];
        // The C1 controls U+0080..U+009F are C2 80..C2 9F in UTF-8.
        return (length == 1 && (lead < 0x20 || lead == 0x7F)) || (length == 2 && lead == 0xC2 && (unsigned char) text[i + 1] < 0xA0);
    }

    size_t fileNameStart (const std::string& path)
    {
        const auto slash = path.find_last_of ('/');
        return slash == std::string::npos ? 0 : slash + 1;
    }

    /** Where the file name's extension starts (its dot), or npos. */
    size_t extensionStart (const std::string& path)
    {
        const auto dot = path.find_last_of ('.');
        // A dot before the last slash, as in "a.b/c", belongs to a folder and is no extension.
        return dot != std::string::npos && dot >= fileNameStart (path) ? dot : std::string::npos;
    }

} // namespace

juce::String shownText (const std::string& bytes)
{
    std::string text;

    static const char digits[] = "0123456789ABCDEF";
    const auto escape = [&text] (unsigned char byte) {
        text += "\\x";
        text += digits[byte >> 4];
        text += digits[byte & 15];
    };

    for (size_t i = 0; i < bytes.size();)
    {
        const auto length = utf8SequenceLength (bytes, i);

        // A control or a bad byte is escaped: a newline becomes \x0A and a lone E9 becomes \xE9.
        // For length 0 only the lead byte is escaped, and the next byte is looked at afresh.
        if (length == 0 || isControl (bytes, i, length))
        {
            for (size_t k = 0; k < std::max<size_t> (1, length); ++k)
                escape ((unsigned char) bytes[i + k]);

            i += std::max<size_t> (1, length);
            continue;
        }

        text.append (bytes, i, length);
        i += length;
    }

    // The text is well-formed UTF-8 by construction.
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

// "-" stays as it is; a relative path is joined to the working folder as it is when the object is
// made.
FilePath::FilePath (std::string bytes)
    : path (std::move (bytes)),
      shownPath (path == "-" ? juce::String ("-") : juce::File::getCurrentWorkingDirectory().getChildFile (shownText (path)).getFullPathName())
{
}

std::string FilePath::fileName() const
{
    return path.substr (fileNameStart (path));
}

std::string FilePath::extension() const
{
    const auto dot = extensionStart (path);
    auto text = dot == std::string::npos ? std::string() : path.substr (dot);

    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');

    return text;
}

std::string FilePath::fileNameWithoutExtension() const
{
    const auto start = fileNameStart (path);
    const auto dot = extensionStart (path);
    // dot > start keeps a leading dot: for ".profile" the whole name is returned, while
    // extension() gives ".profile".
    return dot != std::string::npos && dot > start ? path.substr (start, dot - start) : path.substr (start);
}

FilePath FilePath::child (const std::string& name) const
{
    // No slash is added after an empty path or one ending in '/': "out/" and "a.wav" give
    // "out/a.wav", and an empty path gives "a.wav".
    return FilePath (path.empty() || path.back() == '/' ? path + name : path + "/" + name);
}

} // namespace murlane::render
