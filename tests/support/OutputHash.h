#pragma once

// A 64-bit hash of audio output, taken over the exact bits of each float
// (FNV-1a over the four little-endian bytes of every sample, in the order
// given). Two runs hash alike only if every output sample has the same bits,
// NaN payloads and the sign of zero included.
//
// No JUCE and no test framework: the Windows test program includes it too.
// Adding a case that pins a hash: hash its output with OutputHash in the order
// the case documents (interleaved left, right per frame for stereo), print
// OutputHash::toHex(), and pin the value next to the case's description in
// PinnedRenderHashes.h.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace murlane::outputhash
{

struct OutputHash
{
    static constexpr std::uint64_t offsetBasis = 0xcbf29ce484222325ull;
    static constexpr std::uint64_t prime = 0x100000001b3ull;

    std::uint64_t value = offsetBasis;

    void addBits (std::uint32_t bits) noexcept
    {
        for (int byte = 0; byte < 4; ++byte)
        {
            value ^= (bits >> (8 * byte)) & 0xffu;
            value *= prime;
        }
    }

    void add (float sample) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &sample, sizeof bits);
        addBits (bits);
    }

    /** Adds frames of two channels interleaved: left, right, left, right, ... */
    void addInterleaved (const float* left, const float* right, std::size_t frames) noexcept
    {
        for (std::size_t i = 0; i < frames; ++i)
        {
            add (left[i]);
            add (right[i]);
        }
    }

    /** Sixteen lower-case hexadecimal digits. */
    std::string toHex() const
    {
        static const char digits[] = "0123456789abcdef";
        std::string text (16, '0');

        for (int i = 0; i < 16; ++i)
            text[(std::size_t) i] = digits[(value >> (60 - 4 * i)) & 0xfu];

        return text;
    }
};

} // namespace murlane::outputhash
