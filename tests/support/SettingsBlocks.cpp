/*
 * Writes a settings block as two little-endian 32-bit fields, the XML text and a zero byte. It
 * reads one back by scanning the text for the settings element and splitting its attributes by
 * hand, resolving character references in each value. valueOf, modeIn and fourDecimals give the
 * strings the checks compare.
 */
#include "support/SettingsBlocks.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace murlane::test
{

namespace
{
    void appendLittleEndian32 (Bytes& bytes, std::uint32_t value)
    {
        // Least significant byte first: 0x01020304 becomes 04 03 02 01.
        for (int i = 0; i < 4; ++i)
            bytes.push_back ((std::uint8_t) (value >> (8 * i)));
    }

    void appendUtf8 (std::string& out, unsigned long c)
    {
        // One to four bytes by code point size: 0xE9 becomes C3 A9.
        if (c < 0x80)
            out += (char) c;
        else if (c < 0x800)
            out += { (char) (0xC0 | c >> 6), (char) (0x80 | (c & 0x3F)) };
        else if (c < 0x10000)
            out += { (char) (0xE0 | c >> 12), (char) (0x80 | (c >> 6 & 0x3F)), (char) (0x80 | (c & 0x3F)) };
        else
            out += { (char) (0xF0 | c >> 18), (char) (0x80 | (c >> 12 & 0x3F)), (char) (0x80 | (c >> 6 & 0x3F)),
                     (char) (0x80 | (c & 0x3F)) };
    }

    /** An attribute value with its character references resolved. */
    std::string resolved (const std::string& raw)
    {
        static const std::pair<const char*, char> named[] { { "amp", '&' }, { "lt", '<' }, { "gt", '>' }, { "quot", '"' }, { "apos", '\'' } };
        std::string out;

        for (std::size_t i = 0; i < raw.size(); ++i)
        {
            // An '&' with no ';' after it stays literal, as does an unknown name with its '&' and
            // ';'; "&#65;" and "&#x41;" both give 'A'.
            const auto end = raw.find (';', i);

            if (raw[i] != '&' || end == std::string::npos)
            {
                out += raw[i];
                continue;
            }

            const auto name = raw.substr (i + 1, end - i - 1);
            const auto known = std::find_if (std::begin (named), std::end (named), [&] (auto& n) { return name == n.first; });

            if (known != std::end (named))
                out += known->second;
            else if (name.size() > 1 && name[0] == '#')
                appendUtf8 (out, name[1] == 'x' ? std::strtoul (name.c_str() + 2, nullptr, 16) : std::strtoul (name.c_str() + 1, nullptr, 10));
            else
                out += "&" + name + ";";

            // Moving to the ';' lets the loop's increment step past the whole reference.
            i = end;
        }

        return out;
    }

    bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}

Bytes settingsBlock (const std::string& element)
{
    const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + element;
    Bytes block;
    appendLittleEndian32 (block, 0x21324356);
    // The length counts the text alone, not the trailing zero.
    appendLittleEndian32 (block, (std::uint32_t) text.size());
    block.insert (block.end(), text.begin(), text.end());
    block.push_back (0);
    return block;
}

Attributes attributesOfBlock (const Bytes& block)
{
    const auto littleEndianAt = [&block] (std::size_t offset) {
        return (std::uint32_t) block[offset] | (std::uint32_t) block[offset + 1] << 8 | (std::uint32_t) block[offset + 2] << 16
            | (std::uint32_t) block[offset + 3] << 24;
    };

    // A block of eight bytes or fewer has no text after the two fields.
    if (block.size() <= 8 || littleEndianAt (0) != 0x21324356)
        return {};

    const auto length = std::min<std::size_t> (littleEndianAt (4), block.size() - 8);
    const std::string text (block.begin() + 8, block.begin() + 8 + (std::ptrdiff_t) length);
    auto element = text.find ("<settings");

    // A match counts only when the name ends there with white space, '/' or '>', so a longer tag
    // name such as "<settingsX" is passed over.
    while (element != std::string::npos && element + 9 < text.size() && ! isSpace (text[element + 9])
           && text[element + 9] != '/' && text[element + 9] != '>')
        element = text.find ("<settings", element + 1);

    if (element == std::string::npos)
        return {};

    Attributes attributes;
    auto i = element + 9;

    for (;;)
    {
        while (i < text.size() && isSpace (text[i]))
            ++i;

        // The name runs from i to the next '='. The value must open right after it with ' or " and
        // ends at the next same quote; anything else ends the scan with the attributes found so
        // far.
        const auto equals = text.find ('=', i);

        if (i >= text.size() || text[i] == '/' || text[i] == '>' || equals == std::string::npos || equals + 1 >= text.size())
            return attributes;

        const auto quote = text[equals + 1];
        const auto close = text.find (quote, equals + 2);

        if ((quote != '"' && quote != '\'') || close == std::string::npos)
            return attributes;

        attributes.emplace_back (text.substr (i, equals - i), resolved (text.substr (equals + 2, close - equals - 2)));
        i = close + 1;
    }
}

std::string valueOf (const Attributes& attributes, const std::string& name)
{
    for (const auto& [n, v] : attributes)
        if (n == name)
            return v;

    return "(absent)";
}

std::string modeIn (const Bytes& block)
{
    // An empty block gives "(none)", and a block without a mode attribute gives "(absent)".
    return block.empty() ? "(none)" : valueOf (attributesOfBlock (block), "mode");
}

std::string fourDecimals (double value)
{
    char text[32];
    // 2/9 is written "0.2222".
    std::snprintf (text, sizeof text, "%.4f", value);
    return text;
}

} // namespace murlane::test
