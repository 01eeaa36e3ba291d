/*
 * Reads fixed-width header fields. readAt fetches an exact byte count at an offset, and
 * littleEndian, bigEndian and number assemble up to 8 bytes into an unsigned value. encode writes
 * a value back, and hasId and looksLikeChunkId test four-byte chunk names.
 */
#pragma once

// Reading the fixed fields of a file header: bytes at an offset, numbers in
// either byte order, four-letter chunk names.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace murlane::render::header
{

using Byte = std::uint8_t;

inline bool readAt (juce::InputStream& stream, juce::int64 offset, Byte* destination, int numBytes)
{
    // False for a negative offset, a failed seek or a short read.
    return offset >= 0 && stream.setPosition (offset) && stream.read (destination, numBytes) == numBytes;
}

inline std::uint64_t littleEndian (const Byte* bytes, int numBytes)
{
    std::uint64_t value = 0;

    // Example: bytes 34 12 give 0x1234, where bigEndian reads the same bytes as 0x3412.
    for (int i = numBytes; --i >= 0;)
        value = (value << 8) | bytes[i];

    return value;
}

inline std::uint64_t bigEndian (const Byte* bytes, int numBytes)
{
    std::uint64_t value = 0;

    for (int i = 0; i < numBytes; ++i)
        value = (value << 8) | bytes[i];

    return value;
}

inline std::uint64_t number (const Byte* bytes, int numBytes, bool bigEndianOrder)
{
    return bigEndianOrder ? bigEndian (bytes, numBytes) : littleEndian (bytes, numBytes);
}

inline std::vector<Byte> encode (std::uint64_t value, int numBytes, bool bigEndianOrder)
{
    std::vector<Byte> bytes ((size_t) numBytes);

    for (int i = 0; i < numBytes; ++i)
        bytes[(size_t) (bigEndianOrder ? numBytes - 1 - i : i)] = (Byte) (value >> (8 * i));

    return bytes;
}

inline bool hasId (const Byte* bytes, const char* id)
{
    return std::memcmp (bytes, id, 4) == 0;
}

inline bool looksLikeChunkId (const Byte* bytes)
{
    // Only printable ASCII, from space through tilde.
    return std::all_of (bytes, bytes + 4, [] (Byte b) { return b >= 0x20 && b <= 0x7e; });
}

} // namespace murlane::render::header
