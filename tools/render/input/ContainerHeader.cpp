#include "ContainerHeader.h"

#include <algorithm>
#include <cstring>

namespace murlane::render
{

namespace
{

    // A walk visits at most this many chunks before the audio data; a real
    // file has a handful.
    constexpr int maxChunksVisited = 4096;

    // Format tags of the WAV format chunk (and sub-formats of the extensible one).
    constexpr int wavePcm = 0x0001;
    constexpr int waveFloat = 0x0003;
    constexpr int waveALaw = 0x0006;
    constexpr int waveMuLaw = 0x0007;
    constexpr int waveExtensible = 0xFFFE;

    constexpr int waveFormatChunkSize = 16;           // tag .. bits per sample
    constexpr int waveExtensibleFormatChunkSize = 40; // then cbSize, valid bits, mask, sub-format
    constexpr int waveSubFormatOffset = 24;
    constexpr int ds64ChunkSize = 24; // RIFF size, data size, sample count (64 bits each)
    constexpr int aiffCommonChunkSize = 18;
    constexpr int aiffSoundDataPreamble = 8; // offset and block size before the samples

    // RIFF sizes of 0xFFFFFFFF mean "not known" (streamed WAV) or "see ds64" (RF64).
    constexpr std::uint32_t sizeNotKnown = 0xFFFFFFFF;

    using Byte = std::uint8_t;

    bool readAt (juce::InputStream& stream, juce::int64 offset, Byte* destination, int numBytes)
    {
        return offset >= 0 && stream.setPosition (offset) && stream.read (destination, numBytes) == numBytes;
    }

    std::uint64_t littleEndian (const Byte* bytes, int numBytes)
    {
        std::uint64_t value = 0;

        for (int i = numBytes; --i >= 0;)
            value = (value << 8) | bytes[i];

        return value;
    }

    std::uint64_t bigEndian (const Byte* bytes, int numBytes)
    {
        std::uint64_t value = 0;

        for (int i = 0; i < numBytes; ++i)
            value = (value << 8) | bytes[i];

        return value;
    }

    std::vector<Byte> encode (std::uint64_t value, int numBytes, bool bigEndianOrder)
    {
        std::vector<Byte> bytes ((size_t) numBytes);

        for (int i = 0; i < numBytes; ++i)
            bytes[(size_t) (bigEndianOrder ? numBytes - 1 - i : i)] = (Byte) (value >> (8 * i));

        return bytes;
    }

    bool hasId (const Byte* bytes, const char* id)
    {
        return std::memcmp (bytes, id, 4) == 0;
    }

    bool looksLikeChunkId (const Byte* bytes)
    {
        return std::all_of (bytes, bytes + 4, [] (Byte b) { return b >= 0x20 && b <= 0x7e; });
    }

    juce::String plural (juce::int64 count, const char* noun)
    {
        return juce::String (count) + " " + noun + (count == 1 ? "" : "s");
    }

    //==============================================================================
    struct WaveFormat
    {
        bool found = false;
        int tag = 0, numChannels = 0, blockAlign = 0, bitsPerSample = 0;
        std::uint32_t sampleRate = 0;
    };

    /** Where the audio data is and how long the header says it is. */
    struct DataChunk
    {
        bool found = false;
        juce::int64 offset = 0;
        std::optional<std::uint64_t> size; // none: not known
        juce::int64 sizeFieldOffset = -1;  // where the size is stored (-1: not to be repaired) ...
        int sizeFieldBytes = 0;            // ... in how many bytes
        int padding = 1;                   // chunks start at multiples of this
    };

    void readWaveFormat (const Byte* chunk, int size, bool bigEndianOrder, WaveFormat& format)
    {
        const auto number = [&] (int offset, int numBytes) {
            return (int) (bigEndianOrder ? bigEndian (chunk + offset, numBytes) : littleEndian (chunk + offset, numBytes));
        };

        format.found = true;
        format.tag = number (0, 2);
        format.numChannels = number (2, 2);
        format.sampleRate = (std::uint32_t) (bigEndianOrder ? bigEndian (chunk + 4, 4) : littleEndian (chunk + 4, 4));
        format.blockAlign = number (12, 2);
        format.bitsPerSample = number (14, 2);

        // The extensible format names its real one in the first two bytes of a GUID.
        if (format.tag == waveExtensible && size >= waveExtensibleFormatChunkSize)
            format.tag = number (waveSubFormatOffset, 2);
    }

    bool isFixedFrameFormat (int tag)
    {
        return tag == wavePcm || tag == waveFloat || tag == waveALaw || tag == waveMuLaw;
    }

    juce::String checkWaveFormat (const WaveFormat& format)
    {
        if (format.sampleRate == 0)
            return "its sample rate is 0";

        if (! isFixedFrameFormat (format.tag) || format.numChannels < 1)
            return {}; // compressed formats and empty channel counts are libsndfile's to judge

        const int bits = format.bitsPerSample;

        if (format.tag == wavePcm && (bits < 1 || bits > 32))
            return "its samples are " + juce::String (bits) + "-bit integers, which cannot be read (1 to 32 bits can)";

        if (format.tag == waveFloat && bits != 32 && bits != 64)
            return "its samples are " + juce::String (bits) + "-bit floating point, which cannot be read (32 or 64 bits can)";

        if ((format.tag == waveALaw || format.tag == waveMuLaw) && bits != 8)
            return "its A-law or mu-law samples are " + juce::String (bits) + " bits wide instead of 8";

        const int bytesPerFrame = format.numChannels * ((bits + 7) / 8);

        if (format.blockAlign != bytesPerFrame)
            return "its header contradicts itself: " + plural (format.numChannels, "channel") + " of " + juce::String (bits)
                + "-bit samples take " + plural (bytesPerFrame, "byte") + " a frame, but its block align says "
                + juce::String (format.blockAlign);

        return {};
    }

    /** The data size 0 of a recording that never got as far as writing its
        header again is read as "up to the end of the file", unless the bytes
        after the data chunk's header are another chunk (a really empty file). */
    bool isUnfinishedRecording (juce::InputStream& stream, const DataChunk& data, const WaveFormat& format, bool bigEndianOrder)
    {
        if (! data.size.has_value() || *data.size != 0 || data.sizeFieldOffset < 0 || format.blockAlign < 1)
            return false;

        const auto remaining = stream.getTotalLength() - data.offset;

        if (remaining < format.blockAlign)
            return false;

        Byte next[8];

        if (remaining >= 8 && readAt (stream, data.offset, next, 8) && looksLikeChunkId (next)
            && (bigEndianOrder ? bigEndian (next + 4, 4) : littleEndian (next + 4, 4)) <= (std::uint64_t) (remaining - 8))
            return false;

        return true;
    }

    void judgeWaveData (juce::InputStream& stream, const WaveFormat& format, const DataChunk& data,
                        bool bigEndianOrder, ContainerHeader& header)
    {
        header.numChannels = format.numChannels;
        header.refusal = checkWaveFormat (format);

        if (! header.refusal.isEmpty() || ! data.found)
            return;

        const auto fileSize = stream.getTotalLength();

        if (isUnfinishedRecording (stream, data, format, bigEndianOrder))
        {
            const auto remaining = (std::uint64_t) (fileSize - data.offset);
            const auto largest = data.sizeFieldBytes == 4 ? (std::uint64_t) sizeNotKnown - 1 : ~(std::uint64_t) 0;
            const auto value = std::min (remaining, largest);
            header.patches.push_back ({ data.sizeFieldOffset, encode (value, data.sizeFieldBytes, bigEndianOrder) });
            header.notes.add ("its header gives no audio length (a data size of 0, as a recording that was never "
                              "finished leaves it), so the audio is read up to the end of the file");
            return;
        }

        if (! data.size.has_value())
            return;

        if (isFixedFrameFormat (format.tag) && format.blockAlign > 0)
            header.claimedFrames = (juce::int64) (*data.size / (std::uint64_t) format.blockAlign);

        // Bytes after the data that belong to no chunk: often audio that a
        // header written earlier does not count any more.
        const auto afterData = (std::uint64_t) (fileSize - data.offset);

        if (*data.size >= afterData)
            return;

        const auto padding = (std::uint64_t) data.padding;
        const auto end = (juce::int64) (((std::uint64_t) data.offset + *data.size + padding - 1) / padding * padding);
        Byte next[4];

        if (end + 8 <= fileSize && readAt (stream, end, next, 4) && ! looksLikeChunkId (next))
        {
            const auto stray = plural (fileSize - end, "byte");
            header.notes.add (stray + " after the audio data belong to no chunk and are not rendered "
                                      "(the header's data size may be out of date)");
        }
    }

    //==============================================================================
    void walkRiff (juce::InputStream& stream, bool bigEndianOrder, ContainerHeader& header)
    {
        const auto fileSize = stream.getTotalLength();
        const auto number = [bigEndianOrder] (const Byte* bytes, int numBytes) {
            return bigEndianOrder ? bigEndian (bytes, numBytes) : littleEndian (bytes, numBytes);
        };

        WaveFormat format;
        DataChunk data;
        data.padding = 2;
        std::optional<std::uint64_t> ds64DataSize;
        juce::int64 ds64DataSizeOffset = -1;
        juce::int64 offset = 12;

        for (int visited = 0; visited < maxChunksVisited && offset + 8 <= fileSize; ++visited)
        {
            Byte chunkHeader[8];

            if (! readAt (stream, offset, chunkHeader, 8))
                break;

            const auto size = (std::uint32_t) number (chunkHeader + 4, 4);

            if (hasId (chunkHeader, "ds64") && size >= ds64ChunkSize)
            {
                Byte body[ds64ChunkSize];

                if (readAt (stream, offset + 8, body, ds64ChunkSize))
                {
                    ds64DataSize = number (body + 8, 8);
                    ds64DataSizeOffset = offset + 8 + 8;
                }
            }
            else if (hasId (chunkHeader, "fmt ") && size >= waveFormatChunkSize)
            {
                Byte body[waveExtensibleFormatChunkSize] = {};
                const int length = size >= waveExtensibleFormatChunkSize ? waveExtensibleFormatChunkSize : waveFormatChunkSize;

                if (readAt (stream, offset + 8, body, length))
                    readWaveFormat (body, (int) std::min<std::uint32_t> (size, waveExtensibleFormatChunkSize), bigEndianOrder, format);
            }
            else if (hasId (chunkHeader, "data"))
            {
                data.found = true;
                data.offset = offset + 8;
                data.sizeFieldBytes = 4;
                data.sizeFieldOffset = offset + 4;

                if (size != sizeNotKnown)
                {
                    data.size = size;
                }
                else if (ds64DataSize.has_value())
                {
                    data.size = *ds64DataSize;
                    data.sizeFieldBytes = 8;
                    data.sizeFieldOffset = ds64DataSizeOffset;
                }

                break;
            }

            offset += 8 + (juce::int64) size + (size & 1);
        }

        if (format.found)
            judgeWaveData (stream, format, data, bigEndianOrder, header);
    }

    // Wave64 names its chunks with GUIDs: four letters, then these twelve bytes.
    constexpr Byte wave64GuidTail[12] = { 0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A };
    constexpr Byte wave64RiffGuid[16] = { 'r', 'i', 'f', 'f', 0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00 };
    constexpr int wave64ChunkHeaderSize = 24;
    constexpr int wave64FirstChunk = 40;

    bool hasWave64Id (const Byte* guid, const char* id)
    {
        return hasId (guid, id) && std::memcmp (guid + 4, wave64GuidTail, sizeof (wave64GuidTail)) == 0;
    }

    void walkWave64 (juce::InputStream& stream, ContainerHeader& header)
    {
        const auto fileSize = stream.getTotalLength();
        WaveFormat format;
        DataChunk data;
        data.padding = 8;
        juce::int64 offset = wave64FirstChunk;

        for (int visited = 0; visited < maxChunksVisited && offset + wave64ChunkHeaderSize <= fileSize; ++visited)
        {
            Byte chunkHeader[wave64ChunkHeaderSize];

            if (! readAt (stream, offset, chunkHeader, wave64ChunkHeaderSize))
                break;

            const auto size = littleEndian (chunkHeader + 16, 8); // including this header

            if (size < wave64ChunkHeaderSize)
                break;

            const auto bodySize = size - wave64ChunkHeaderSize;

            if (hasWave64Id (chunkHeader, "fmt ") && bodySize >= waveFormatChunkSize)
            {
                Byte body[waveExtensibleFormatChunkSize] = {};
                const int length = bodySize >= waveExtensibleFormatChunkSize ? waveExtensibleFormatChunkSize : waveFormatChunkSize;

                if (readAt (stream, offset + wave64ChunkHeaderSize, body, length))
                    readWaveFormat (body, length, false, format);
            }
            else if (hasWave64Id (chunkHeader, "data"))
            {
                data.found = true;
                data.offset = offset + wave64ChunkHeaderSize;
                data.size = bodySize;
                break;
            }

            if (size > (std::uint64_t) (fileSize - offset))
                break;

            offset += (juce::int64) ((size + 7) & ~(std::uint64_t) 7);
        }

        if (format.found)
            judgeWaveData (stream, format, data, false, header);
    }

    void walkAiff (juce::InputStream& stream, ContainerHeader& header)
    {
        const auto fileSize = stream.getTotalLength();
        juce::int64 offset = 12;

        for (int visited = 0; visited < maxChunksVisited && offset + 8 <= fileSize; ++visited)
        {
            Byte chunkHeader[8];

            if (! readAt (stream, offset, chunkHeader, 8))
                break;

            const auto size = (std::uint32_t) bigEndian (chunkHeader + 4, 4);

            if (hasId (chunkHeader, "COMM") && size >= aiffCommonChunkSize)
            {
                Byte body[aiffCommonChunkSize];

                if (readAt (stream, offset + 8, body, aiffCommonChunkSize))
                {
                    header.numChannels = (int) bigEndian (body, 2);
                    header.claimedFrames = (juce::int64) bigEndian (body + 2, 4);
                }
            }
            else if (hasId (chunkHeader, "SSND") && size >= aiffSoundDataPreamble)
            {
                break;
            }

            offset += 8 + (juce::int64) size + (size & 1);
        }
    }

} // namespace

ContainerHeader inspectContainerHeader (juce::InputStream& stream)
{
    ContainerHeader header;
    Byte start[16];

    if (! readAt (stream, 0, start, (int) sizeof (start)))
        return header;

    const bool waveForm = hasId (start + 8, "WAVE");

    if ((hasId (start, "RIFF") || hasId (start, "RF64") || hasId (start, "BW64")) && waveForm)
        walkRiff (stream, false, header);
    else if (hasId (start, "RIFX") && waveForm)
        walkRiff (stream, true, header);
    else if (std::memcmp (start, wave64RiffGuid, sizeof (wave64RiffGuid)) == 0)
        walkWave64 (stream, header);
    else if (hasId (start, "FORM") && (hasId (start + 8, "AIFF") || hasId (start + 8, "AIFC")))
        walkAiff (stream, header);

    return header;
}

} // namespace murlane::render
