// The chunk walks of WAV, RF64, RIFX and Wave64 files (see ContainerHeader.h).

#include "ContainerWalks.h"
#include "WaveFormat.h"

namespace murlane::render::header
{

namespace
{

    constexpr int ds64ChunkSize = 24; // RIFF size, data size, sample count (64 bits each)

    // RIFF sizes of 0xFFFFFFFF mean "not known" (streamed WAV) or "see ds64" (RF64).
    constexpr std::uint32_t sizeNotKnown = 0xFFFFFFFF;

    // Wave64 names its chunks with GUIDs: four letters, then these twelve bytes.
    constexpr Byte wave64GuidTail[12] = { 0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A };
    constexpr Byte wave64RiffGuid[16] = { 'r', 'i', 'f', 'f', 0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00 };
    constexpr int wave64ChunkHeaderSize = 24;
    // Wave64's first chunk starts at byte 40: the 16-byte riff GUID, then the 8-byte size, then
    // the 16-byte wave GUID.
    constexpr int wave64FirstChunk = 40;

    const juce::String unfinishedRecording ("its header gives no audio length (a data size of 0, as a recording that was "
                                            "never finished leaves it), so the audio is read up to the end of the file");

    bool hasWave64Id (const Byte* guid, const char* id)
    {
        return hasId (guid, id) && std::memcmp (guid + 4, wave64GuidTail, sizeof (wave64GuidTail)) == 0;
    }

    void readFormatChunk (juce::InputStream& stream, juce::int64 bodyOffset, std::uint64_t bodySize, bool bigEndianOrder,
                          WaveFormat& format)
    {
        Byte body[WaveFormat::extensibleChunkSize] = {};
        // The extensible layout is read only when the chunk is long enough for it, otherwise the
        // plain one; a failed read leaves the format unread.
        const int length = bodySize >= WaveFormat::extensibleChunkSize ? WaveFormat::extensibleChunkSize : WaveFormat::chunkSize;

        if (readAt (stream, bodyOffset, body, length))
            format.read (body, length, bigEndianOrder);
    }

    void judge (juce::InputStream& stream, const WaveFormat& format, const DataChunk& data, ContainerHeader& header)
    {
        header.numChannels = format.numChannels;
        header.refusal = format.check();

        // The data is judged only when the format passes its check and a data chunk was reached
        // before the walk ended.
        if (header.refusal.isEmpty() && data.found)
            judgeData (stream, data, format.blockAlign, format.hasFixedFrames(), unfinishedRecording, header);
    }

} // namespace

void walkRiff (juce::InputStream& stream, bool bigEndianOrder, ContainerHeader& header)
{
    const auto fileSize = stream.getTotalLength();
    WaveFormat format;
    DataChunk data;
    data.padding = 2;
    data.bigEndianOrder = bigEndianOrder;
    std::optional<std::uint64_t> ds64DataSize;
    juce::int64 ds64DataSizeOffset = -1;
    // Chunks start after the 12-byte file header: id, size and form type.
    juce::int64 offset = 12;

    // The walk stops after maxChunksVisited chunks, or when fewer than 8 bytes remain for a chunk
    // header.
    for (int visited = 0; visited < maxChunksVisited && offset + 8 <= fileSize; ++visited)
    {
        Byte chunkHeader[8];

        if (! readAt (stream, offset, chunkHeader, 8))
            break;

        const auto size = (std::uint32_t) number (chunkHeader + 4, 4, bigEndianOrder);

        // The ds64 data size is the second 64-bit field of the body. Its file offset is kept so
        // that a later size repair targets this 8-byte field, not the 4-byte placeholder.
        if (hasId (chunkHeader, "ds64") && size >= ds64ChunkSize)
        {
            Byte body[ds64ChunkSize];

            if (readAt (stream, offset + 8, body, ds64ChunkSize))
            {
                ds64DataSize = number (body + 8, 8, bigEndianOrder);
                ds64DataSizeOffset = offset + 8 + 8;
            }
        }
        else if (hasId (chunkHeader, "fmt ") && size >= WaveFormat::chunkSize)
        {
            readFormatChunk (stream, offset + 8, size, bigEndianOrder, format);
        }
        else if (hasId (chunkHeader, "data"))
        {
            data.found = true;
            data.offset = offset + 8;
            data.sizeFieldBytes = 4;
            data.sizeFieldOffset = offset + 4;

            // 0xFFFFFFFF defers to ds64 when one was read before data; without one, data.size is
            // left unset.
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

            // The walk ends at data, so any chunk after the audio, a fmt chunk included, is never
            // read.
            break;
        }

        // RIFF chunks are padded to an even length. For example, a size of 5 moves the offset on
        // by 8 + 5 + 1 = 14 bytes.
        offset += 8 + (juce::int64) size + (size & 1);
    }

    if (format.found)
        judge (stream, format, data, header);
}

bool isWave64 (const Byte* start)
{
    return std::memcmp (start, wave64RiffGuid, sizeof (wave64RiffGuid)) == 0;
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

        if (hasWave64Id (chunkHeader, "data"))
        {
            // A size too small for the chunk's own header is a placeholder
            // (libsndfile writing to a pipe leaves one).
            data.found = true;
            // The size field counts the 24-byte chunk header, so sizeFieldExtra adds the header
            // back when a repaired size is written.
            data.offset = offset + wave64ChunkHeaderSize;
            data.sizeFieldOffset = offset + 16;
            data.sizeFieldBytes = 8;
            data.sizeFieldExtra = wave64ChunkHeaderSize;

            // For example, a size of 1048 gives 1024 bytes of audio.
            if (size >= wave64ChunkHeaderSize)
                data.size = size - wave64ChunkHeaderSize;

            break;
        }

        // Any other chunk smaller than its own header could round to an advance of 0, so the walk
        // stops.
        if (size < wave64ChunkHeaderSize)
            break;

        const auto bodySize = size - wave64ChunkHeaderSize;

        if (hasWave64Id (chunkHeader, "fmt ") && bodySize >= WaveFormat::chunkSize)
            readFormatChunk (stream, offset + wave64ChunkHeaderSize, bodySize, false, format);

        // A chunk running past the end of the file ends the walk, though a fmt body in it has
        // already been read.
        if (size > (std::uint64_t) (fileSize - offset))
            break;

        // Wave64 chunks align to 8 bytes; for example, a size of 42 moves the offset on by 48.
        offset += (juce::int64) ((size + 7) & ~(std::uint64_t) 7);
    }

    if (format.found)
        judge (stream, format, data, header);
}

} // namespace murlane::render::header
