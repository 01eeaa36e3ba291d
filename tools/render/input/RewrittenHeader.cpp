#include "RewrittenHeader.h"

namespace murlane::render::header
{

namespace
{

    // Headers longer than this are not looked for twice (libsndfile's CAF
    // header is 4 kB).
    constexpr juce::int64 maxHeaderSize = 1 << 16;

    // The bytes of the file's start that each copy begins with (their sizes,
    // further in, differ).
    constexpr int copyIdBytes = 16;

} // namespace

bool judgeRewrittenHeader (juce::InputStream& stream, const DataChunk& data, ContainerHeader& header)
{
    const auto headerSize = data.offset;
    const auto fileSize = stream.getTotalLength();

    if (data.sizeFieldOffset < 0 || data.sizeFieldOffset >= headerSize || headerSize < copyIdBytes || headerSize > maxHeaderSize || fileSize < 2 * headerSize)
        return false;

    // A copy of the header where the audio starts: the same start, and the
    // data chunk's name right before its size at the same place (the copies
    // differ in their sizes and counts).
    const auto nameOffset = data.sizeFieldOffset - 4;
    Byte first[copyIdBytes], second[copyIdBytes], firstName[4], secondName[4];

    if (nameOffset < 0 || ! readAt (stream, 0, first, copyIdBytes) || ! readAt (stream, headerSize, second, copyIdBytes)
        || ! readAt (stream, nameOffset, firstName, 4) || ! readAt (stream, headerSize + nameOffset, secondName, 4)
        || std::memcmp (first, second, copyIdBytes) != 0 || std::memcmp (firstName, secondName, 4) != 0)
        return false;

    Byte trailer[copyIdBytes];
    const auto trailerStart = fileSize - headerSize;
    const bool hasTrailer = trailerStart >= 2 * headerSize && readAt (stream, trailerStart, trailer, copyIdBytes)
        && std::memcmp (trailer, first, copyIdBytes) == 0;

    // The decoder reads from the second header on; in there, the size field
    // is where it is in the first.
    header.region = FileRegion { headerSize, (hasTrailer ? trailerStart : fileSize) - headerSize };
    const auto audioBytes = (std::uint64_t) (header.region->length - headerSize) + data.sizeFieldExtra;
    const auto largest = data.sizeFieldBytes == 4 ? (std::uint64_t) 0xFFFFFFFE : (std::uint64_t) INT64_MAX;
    header.patches.push_back ({ data.sizeFieldOffset, encode (std::min (audioBytes, largest), data.sizeFieldBytes, data.bigEndianOrder) });
    header.notes.add (hasTrailer ? juce::String ("its header is written three times, before the audio, again where it starts and after it (as "
                                                 "a program writing to a pipe leaves it); the audio between is rendered")
                                 : juce::String ("its header is written twice, before the audio and again where it starts (as a program "
                                                 "writing to a pipe leaves it); the audio after it is rendered, up to the end of the file"));
    return true;
}

} // namespace murlane::render::header
