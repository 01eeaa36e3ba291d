/*
 * Picks the writer for an output format and passes the caller's descriptor to it unchanged. Lossy
 * formats go to the ffmpeg encoder, a FLAC with tags goes to the tagging writer, and every other
 * case (WAV, or FLAC without tags) goes to the libsndfile writer.
 */
#include "OutputWriting.h"
#include "FfmpegEncoder.h"
#include "SndfileWriter.h"
#include "TaggedFlacWriter.h"

namespace murlane::render
{

juce::Result createAudioFileWriter (int fileDescriptor, const OutputFormat& format, double sampleRate, int numChannels,
                                    std::optional<juce::int64> expectedFrames, const MediaTags& tags,
                                    std::unique_ptr<AudioFileWriter>& result, const std::string& softwareTag)
{
    if (format.isLossy())
    {
        std::unique_ptr<FfmpegEncoder> encoder;
        const auto created = FfmpegEncoder::create (fileDescriptor, format, sampleRate, numChannels, tags, expectedFrames, encoder,
                                                    softwareTag);
        // result is assigned whichever way create went, so callers must check the returned Result,
        // not whether result is set.
        result = std::move (encoder);
        return created;
    }

    // Checked only after the lossy case. A FLAC with no tags is left to SndfileWriter, which
    // writes only the software tag into a FLAC.
    if (format.container == Container::flac && ! tags.empty())
        return TaggedFlacWriter::create (fileDescriptor, format, sampleRate, numChannels, expectedFrames, tags, result, softwareTag);

    std::unique_ptr<SndfileWriter> writer;
    const auto created = SndfileWriter::create (fileDescriptor, format, sampleRate, numChannels, expectedFrames, tags, writer, softwareTag);
    result = std::move (writer);
    return created;
}

} // namespace murlane::render
