// The headers of CAF, AU and VOC files (see ContainerHeader.h): where the
// audio is, and how long the header says it is.

#include "ContainerWalks.h"
#include "RewrittenHeader.h"

namespace murlane::render::header
{

namespace
{

    // CAF: "caff", version and flags, then chunks of a four-letter type and a
    // signed 64-bit size; the data chunk starts with a 32-bit edit count.
    constexpr int cafFirstChunk = 8;
    constexpr int cafChunkHeaderSize = 12;
    constexpr int cafDescriptionSize = 32;
    constexpr int cafEditCountSize = 4;

    // AU: magic, data offset, data size (all ones: not known), encoding, rate, channels.
    constexpr int auHeaderSize = 24;
    constexpr std::uint32_t auSizeNotKnown = 0xFFFFFFFF;

    // VOC: a 20-byte signature, the header's size, then blocks of a type byte
    // and a 24-bit length.
    constexpr char vocSignature[] = "Creative Voice File\x1a";
    constexpr int vocSignatureSize = 20;
    constexpr int vocSoundData = 1, vocExtended = 8, vocNewSoundData = 9;
    constexpr int vocSoundDataPreamble = 2;     // rate and codec
    constexpr int vocNewSoundDataPreamble = 12; // rate, bits, channels, codec, reserved

    juce::String pipeNote (std::int64_t size)
    {
        return "its header gives no audio length (a data size of " + juce::String (size)
            + ", as a program writing to a pipe leaves it), so the audio is read up to the end of the file";
    }

    /** Bytes a sample takes in AU's fixed-size encodings, or 0. */
    int auBytesPerSample (std::uint32_t encoding)
    {
        switch (encoding)
        {
            case 1:
            case 2:
            case 27: return 1; // mu-law, 8-bit, A-law
            case 3: return 2;
            case 4: return 3;
            case 5:
            case 6: return 4; // 32-bit integer and float
            case 7: return 8;
            default: return 0;
        }
    }

} // namespace

void walkCaf (juce::InputStream& stream, ContainerHeader& header)
{
    const auto fileSize = stream.getTotalLength();
    int bytesPerFrame = 0;
    bool fixedFrames = false;
    juce::int64 offset = cafFirstChunk;

    for (int visited = 0; visited < maxChunksVisited && offset + cafChunkHeaderSize <= fileSize; ++visited)
    {
        Byte chunkHeader[cafChunkHeaderSize];

        if (! readAt (stream, offset, chunkHeader, cafChunkHeaderSize))
            break;

        const auto size = (std::int64_t) bigEndian (chunkHeader + 4, 8);

        if (hasId (chunkHeader, "desc") && size >= cafDescriptionSize)
        {
            Byte body[cafDescriptionSize];

            if (readAt (stream, offset + cafChunkHeaderSize, body, cafDescriptionSize))
            {
                const auto bytesPerPacket = (int) bigEndian (body + 16, 4);
                const auto framesPerPacket = bigEndian (body + 20, 4);
                header.numChannels = (int) bigEndian (body + 24, 4);
                fixedFrames = (hasId (body + 8, "lpcm") || hasId (body + 8, "alaw") || hasId (body + 8, "ulaw"))
                    && framesPerPacket == 1 && bytesPerPacket > 0;
                bytesPerFrame = bytesPerPacket;
            }
        }
        else if (hasId (chunkHeader, "data"))
        {
            DataChunk data;
            data.found = true;
            data.offset = offset + cafChunkHeaderSize + cafEditCountSize;
            data.sizeFieldOffset = offset + 4;
            data.sizeFieldBytes = 8;
            data.sizeFieldExtra = cafEditCountSize;
            data.bigEndianOrder = true;
            data.nextSizeBytes = 8;

            if (data.offset > fileSize || bytesPerFrame < 1)
                return;

            if (judgeRewrittenHeader (stream, data, header))
                return;

            if (size == -1)
            {
                // "Up to the end of the file", which libsndfile refuses.
                header.patches.push_back (sizeToTheEnd (stream, data));
                header.notes.add (pipeNote (size));
                return;
            }

            if (size >= 0)
                data.size = (std::uint64_t) std::max<std::int64_t> (0, size - cafEditCountSize);

            judgeData (stream, data, bytesPerFrame, fixedFrames, pipeNote (size), header);
            return;
        }

        if (size < 0 || size > fileSize - offset)
            break;

        offset += cafChunkHeaderSize + size;
    }
}

void readAuHeader (juce::InputStream& stream, bool bigEndianOrder, ContainerHeader& header)
{
    Byte bytes[auHeaderSize];

    if (! readAt (stream, 0, bytes, auHeaderSize))
        return;

    const auto field = [&] (int offset) { return (std::uint32_t) number (bytes + offset, 4, bigEndianOrder); };
    const auto dataSize = field (8);
    const int numChannels = (int) field (20);
    const int bytesPerSample = auBytesPerSample (field (12));

    DataChunk data;
    data.found = true;
    data.offset = field (4);
    data.chunked = false;

    if (dataSize != auSizeNotKnown)
        data.size = dataSize;

    header.numChannels = numChannels;

    if (numChannels > 0 && bytesPerSample > 0 && data.offset <= stream.getTotalLength())
        judgeData (stream, data, numChannels * bytesPerSample, true, {}, header);
}

bool isVoc (const Byte* start)
{
    return std::memcmp (start, vocSignature, 16) == 0;
}

void walkVoc (juce::InputStream& stream, ContainerHeader& header)
{
    const auto fileSize = stream.getTotalLength();
    Byte start[vocSignatureSize + 2];

    if (! readAt (stream, 0, start, (int) sizeof (start)) || std::memcmp (start, vocSignature, vocSignatureSize) != 0)
        return;

    int numChannels = 1;
    auto offset = (juce::int64) littleEndian (start + vocSignatureSize, 2);

    for (int visited = 0; visited < maxChunksVisited && offset + 4 <= fileSize; ++visited)
    {
        Byte block[4 + vocNewSoundDataPreamble];

        if (! readAt (stream, offset, block, 4))
            break;

        const int type = block[0];
        const auto length = (juce::int64) littleEndian (block + 1, 3);

        if (type == 0)
            break;

        if (type == vocExtended && length >= 4 && readAt (stream, offset + 4, block + 4, 4))
            numChannels = block[7] + 1; // its mode byte: 0 mono, 1 stereo

        if (type == vocSoundData || type == vocNewSoundData)
        {
            const int preamble = type == vocSoundData ? vocSoundDataPreamble : vocNewSoundDataPreamble;

            if (length < preamble || ! readAt (stream, offset + 4, block + 4, preamble))
                return;

            // Sound data holds 8-bit samples (codec 0); new sound data names
            // its bits and channels.
            const int codec = type == vocSoundData ? block[5] : (int) littleEndian (block + 10, 2);
            const int bits = type == vocSoundData ? (codec == 0 ? 8 : 0) : block[8];
            numChannels = type == vocSoundData ? numChannels : block[9];

            DataChunk data;
            data.found = true;
            data.offset = offset + 4 + preamble;
            data.size = (std::uint64_t) (length - preamble);
            data.chunked = false;
            header.numChannels = numChannels;

            if (bits > 0 && bits % 8 == 0 && numChannels > 0)
                judgeData (stream, data, numChannels * bits / 8, true, {}, header);

            return;
        }

        offset += 4 + length;
    }
}

} // namespace murlane::render::header
