#include "OggPageCheck.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <map>

namespace murlane::render
{

namespace
{

    constexpr int pageHeaderSize = 27; // up to and including the segment count
    constexpr int checksumOffset = 22;
    constexpr int sequenceOffset = 18;
    constexpr int serialOffset = 14;
    constexpr int maxPageSize = pageHeaderSize + 255 + 255 * 255;

    // The Ogg checksum: CRC-32 with the polynomial 0x04C11DB7, not reflected,
    // starting from 0, computed with the checksum field set to zero.
    constexpr std::uint32_t oggPolynomial = 0x04C11DB7;

    std::array<std::uint32_t, 256> makeChecksumTable()
    {
        std::array<std::uint32_t, 256> table {};

        for (std::uint32_t i = 0; i < 256; ++i)
        {
            std::uint32_t r = i << 24;

            for (int bit = 0; bit < 8; ++bit)
                r = (r & 0x80000000u) != 0 ? (r << 1) ^ oggPolynomial : r << 1;

            table[i] = r;
        }

        return table;
    }

    std::uint32_t checksum (const std::uint8_t* bytes, size_t size)
    {
        static const auto table = makeChecksumTable();
        std::uint32_t crc = 0;

        for (size_t i = 0; i < size; ++i)
            crc = (crc << 8) ^ table[((crc >> 24) ^ bytes[i]) & 0xff];

        return crc;
    }

    std::uint32_t littleEndian32 (const std::uint8_t* bytes)
    {
        return (std::uint32_t) bytes[0] | ((std::uint32_t) bytes[1] << 8) | ((std::uint32_t) bytes[2] << 16)
            | ((std::uint32_t) bytes[3] << 24);
    }

} // namespace

bool startsWithOggPage (juce::InputStream& stream)
{
    char magic[4] = {};
    return stream.setPosition (0) && stream.read (magic, 4) == 4 && std::memcmp (magic, "OggS", 4) == 0;
}

OggPageCheck checkOggPages (juce::InputStream& stream)
{
    OggPageCheck result;
    const auto fileSize = stream.getTotalLength();
    std::map<std::uint32_t, std::uint32_t> nextSequence; // per logical stream
    std::vector<std::uint8_t> page ((size_t) maxPageSize);
    juce::int64 offset = 0;

    const auto cutShort = [&] {
        result.note = "it ends inside an Ogg page (it was cut short at byte " + juce::String (fileSize)
            + "); the audio of the whole pages before is rendered";
    };

    while (offset < fileSize)
    {
        if (fileSize - offset < pageHeaderSize)
        {
            cutShort();
            break;
        }

        if (! stream.setPosition (offset) || stream.read (page.data(), pageHeaderSize) != pageHeaderSize)
        {
            result.refusal = "cannot read its Ogg page at byte " + juce::String (offset);
            break;
        }

        if (std::memcmp (page.data(), "OggS", 4) != 0)
        {
            result.refusal = "it is damaged: byte " + juce::String (offset) + " should start an Ogg page but does not";
            break;
        }

        const int numSegments = page[pageHeaderSize - 1];

        if (fileSize - offset < pageHeaderSize + numSegments
            || stream.read (page.data() + pageHeaderSize, numSegments) != numSegments)
        {
            cutShort();
            break;
        }

        int bodySize = 0;

        for (int i = 0; i < numSegments; ++i)
            bodySize += page[(size_t) (pageHeaderSize + i)];

        const int pageSize = pageHeaderSize + numSegments + bodySize;

        if (fileSize - offset < pageSize)
        {
            cutShort();
            break;
        }

        if (stream.read (page.data() + pageHeaderSize + numSegments, bodySize) != bodySize)
        {
            result.refusal = "cannot read its Ogg page at byte " + juce::String (offset);
            break;
        }

        const auto stored = littleEndian32 (page.data() + checksumOffset);
        std::memset (page.data() + checksumOffset, 0, 4);

        if (checksum (page.data(), (size_t) pageSize) != stored)
        {
            result.refusal = "it is damaged: the Ogg page at byte " + juce::String (offset) + " fails its checksum";
            break;
        }

        const auto serial = littleEndian32 (page.data() + serialOffset);
        const auto sequence = littleEndian32 (page.data() + sequenceOffset);

        if (const auto expected = nextSequence.find (serial); expected != nextSequence.end() && expected->second != sequence)
        {
            result.refusal = "it is damaged: the Ogg page at byte " + juce::String (offset) + " is number "
                + juce::String (sequence) + " where " + juce::String (expected->second)
                + " was due (pages are missing or out of order)";
            break;
        }

        nextSequence[serial] = sequence + 1;
        offset += pageSize;
    }

    return result;
}

} // namespace murlane::render
