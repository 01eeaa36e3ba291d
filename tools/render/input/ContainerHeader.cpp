/*
 * Reads what the header of a RIFF-family, Wave64, AIFF, CAF, AU or VOC file claims before
 * libsndfile decodes it. inspectContainerHeader picks a walk from the first 16 bytes, and each
 * walk fills one ContainerHeader. judgeData is given a data chunk found by a walk and settles it
 * in a fixed order. It first asks judgeRewrittenHeader, then repairs a zero size through
 * isUnfinished and sizeToTheEnd, then derives the claimed frames and notes stray bytes after the
 * data. A repair is recorded as a BytePatch for the decoder's view, not written into the file.
 */
#include "ContainerHeader.h"
#include "ContainerWalks.h"
#include "RewrittenHeader.h"
#include "tools/render/common/RenderMessages.h"

namespace murlane::render
{

namespace header
{

    namespace
    {

        // COMM holds channels (2 bytes), frames (4), sample size (2) and a 10-byte rate, 18 bytes
        // in all; only the first six are read here.
        constexpr int aiffCommonChunkSize = 18;
        constexpr int aiffSoundDataPreamble = 8; // offset and block size before the samples

        /** A size of 0 is read as "up to the end of the file" when the bytes
            after the data chunk's header are audio, not another chunk (a really
            empty file). */
        bool isUnfinished (juce::InputStream& stream, const DataChunk& data, int blockAlign)
        {
            // Only a stored size of exactly 0 that may be repaired qualifies; an unknown size, a
            // field offset of -1 or a blockAlign below 1 leaves the header as it is.
            if (! data.size.has_value() || *data.size != 0 || data.sizeFieldOffset < 0 || blockAlign < 1)
                return false;

            const auto remaining = stream.getTotalLength() - data.offset;

            // Less than one frame after the data header: there is nothing to recover.
            if (remaining < blockAlign)
                return false;

            const int nextHeaderBytes = 4 + data.nextSizeBytes;
            Byte next[12];

            // The zero is believed only if a plausible chunk header follows at once, with a size
            // that fits in what is left. Example: data at 44 in a 1044-byte file with 4-byte size
            // fields reads 8 bytes at 44; an id and a size of at most 992 mean a really empty
            // chunk, anything else is taken for audio.
            return ! (remaining >= nextHeaderBytes && readAt (stream, data.offset, next, nextHeaderBytes)
                      && looksLikeChunkId (next)
                      && number (next + 4, data.nextSizeBytes, data.bigEndianOrder) <= (std::uint64_t) (remaining - nextHeaderBytes));
        }

        void walkAiff (juce::InputStream& stream, ContainerHeader& header)
        {
            const auto fileSize = stream.getTotalLength();
            // 12 skips the FORM id, its size and the AIFF or AIFC form type.
            juce::int64 offset = 12;

            for (int visited = 0; visited < maxChunksVisited && offset + 8 <= fileSize; ++visited)
            {
                Byte chunkHeader[8];

                if (! readAt (stream, offset, chunkHeader, 8))
                    break;

                // AIFF sizes are big-endian.
                const auto size = (std::uint32_t) bigEndian (chunkHeader + 4, 4);

                if (hasId (chunkHeader, "COMM") && size >= aiffCommonChunkSize)
                {
                    Byte body[aiffCommonChunkSize];

                    if (readAt (stream, offset + 8, body, aiffCommonChunkSize))
                    {
                        header.numChannels = (int) bigEndian (body, 2);
                        // A later COMM chunk overwrites what an earlier one set.
                        header.claimedFrames = (juce::int64) bigEndian (body + 2, 4);
                    }
                }
                else if (hasId (chunkHeader, "SSND") && size >= aiffSoundDataPreamble)
                {
                    // The walk ends at the sound data, so chunks after it are never visited.
                    break;
                }

                // Chunks are padded to an even length: a 17-byte chunk advances 8 + 17 + 1 = 26
                // bytes; the 64-bit sum keeps a size near 4 GiB from wrapping.
                offset += 8 + (juce::int64) size + (size & 1);
            }
        }

    } // namespace

    BytePatch sizeToTheEnd (juce::InputStream& stream, const DataChunk& data)
    {
        // Bytes from the samples to the end of the file, plus any the size field also counts
        // before them: a 1,000,044-byte file with samples at 44 and no extra gives 1,000,000.
        const auto remaining = (std::uint64_t) (stream.getTotalLength() - data.offset) + data.sizeFieldExtra;
        // The value is capped at what the field can hold, just below the 4-byte maximum or at
        // INT64_MAX for a wider field.
        const auto largest = data.sizeFieldBytes == 4 ? (std::uint64_t) 0xFFFFFFFE : (std::uint64_t) INT64_MAX;
        return { data.sizeFieldOffset, encode (std::min (remaining, largest), data.sizeFieldBytes, data.bigEndianOrder) };
    }

    void judgeData (juce::InputStream& stream, const DataChunk& data, int blockAlign, bool fixedFrames,
                    const juce::String& unfinishedNote, ContainerHeader& header)
    {
        const auto fileSize = stream.getTotalLength();

        // A header written again around the audio is handled entirely there; nothing below applies
        // to it.
        if (judgeRewrittenHeader (stream, data, header))
            return;

        if (isUnfinished (stream, data, blockAlign))
        {
            // The size field is overwritten in memory rather than a length claimed, so the decoder
            // reads every byte there is.
            header.patches.push_back (sizeToTheEnd (stream, data));
            header.notes.add (unfinishedNote);
            return;
        }

        if (! data.size.has_value())
            return;

        // Only frames of a fixed size give a claim: 1,000,000 bytes at a blockAlign of 4 claim
        // 250,000 frames.
        if (fixedFrames && blockAlign > 0)
            header.claimedFrames = (juce::int64) (*data.size / (std::uint64_t) blockAlign);

        // Bytes after the data that belong to no chunk: often audio that a
        // header written earlier does not count any more.
        const auto afterData = (std::uint64_t) (fileSize - data.offset);

        // Nothing is left over when the claimed size covers every byte after the samples, or when
        // the format has no chunks after its data.
        if (*data.size >= afterData || ! data.chunked)
            return;

        const auto padding = (std::uint64_t) data.padding;
        // The data's end, rounded up to the padding: samples at 44, 1001 bytes and padding 2 give
        // (44 + 1001 + 1) / 2 * 2 = 1046; padding must be at least 1.
        const auto end = (juce::int64) (((std::uint64_t) data.offset + *data.size + padding - 1) / padding * padding);
        Byte next[4];

        // Only when a chunk header's 8 bytes still follow and do not start with a chunk id are the
        // bytes from there to the end counted as stray.
        if (end + 8 <= fileSize && readAt (stream, end, next, 4) && ! looksLikeChunkId (next))
            header.notes.add (plural (fileSize - end, "byte") + " after the audio data belong to no chunk and are not "
                                                                "rendered (the header's data size may be out of date)");
    }

} // namespace header

ContainerHeader inspectContainerHeader (juce::InputStream& stream)
{
    using namespace header;
    ContainerHeader result;
    Byte start[16];

    // A file shorter than 16 bytes gets the empty header: numChannels 0 and no claim.
    if (! readAt (stream, 0, start, (int) sizeof (start)))
        return result;

    const bool waveForm = hasId (start + 8, "WAVE");

    // The first signature that matches picks the walk. RIFF, RF64 and BW64 are little-endian and
    // RIFX is the same layout big-endian; a file matching none keeps the empty header.
    if ((hasId (start, "RIFF") || hasId (start, "RF64") || hasId (start, "BW64")) && waveForm)
        walkRiff (stream, false, result);
    else if (hasId (start, "RIFX") && waveForm)
        walkRiff (stream, true, result);
    else if (isWave64 (start))
        walkWave64 (stream, result);
    else if (hasId (start, "FORM") && (hasId (start + 8, "AIFF") || hasId (start + 8, "AIFC")))
        walkAiff (stream, result);
    else if (hasId (start, "caff"))
        walkCaf (stream, result);
    else if (hasId (start, ".snd") || hasId (start, "dns."))
        readAuHeader (stream, hasId (start, ".snd"), result);
    else if (isVoc (start))
        walkVoc (stream, result);

    return result;
}

} // namespace murlane::render
