#pragma once

// The text form in which the LV2 plug-in and the standalone program store the
// settings block: JUCE's MemoryBlock::toBase64Encoding, "<size>.<characters>",
// the block's size in bytes in decimal, a point, then six bits of the block
// per character.
//
// JUCE's decoding (MemoryBlock::fromBase64Encoding) trusts the size: it
// allocates and zero-fills that many bytes before it reads a character, and
// reads a size that does not fit an int as a negative number, which it then
// takes for a size of nearly 2^64 (std::bad_alloc). So a text from a saved
// project or settings file is checked here before JUCE sees it.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace murlane::base64block
{
/** The largest block taken from a text: far more than any settings document. */
inline constexpr std::uint64_t maxBytes = 16u << 20;

/** Characters the text needs after the point for a block of this size. */
constexpr std::uint64_t charactersFor (std::uint64_t numBytes) noexcept
{
    return (numBytes * 8 + 5) / 6;
}

/** True when JUCE can decode the text safely and it can hold what it claims:
    the size is plain decimal digits, at most maxBytes, and at least as many
    characters as that size needs follow the point, and no more than the
    largest block needs. The text ends at its first zero byte, if any. */
constexpr bool isIntact (std::string_view text) noexcept
{
    if (const auto zero = text.find ('\0'); zero != std::string_view::npos)
        text = text.substr (0, zero);

    const auto point = text.find ('.');

    if (point == std::string_view::npos || point == 0 || point > 10)
        return false;

    std::uint64_t numBytes = 0;

    for (std::size_t i = 0; i < point; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return false;

        numBytes = numBytes * 10 + static_cast<std::uint64_t> (text[i] - '0');
    }

    const auto numCharacters = static_cast<std::uint64_t> (text.size() - point - 1);

    return numBytes <= maxBytes && numCharacters >= charactersFor (numBytes) && numCharacters <= charactersFor (maxBytes);
}
}
