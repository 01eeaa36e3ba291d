/*
 * Decides whether a file carries the renderer's software tag. libsndfile's software string is
 * tried first. For files libsndfile cannot read or that lack the tag, libavformat is used, looking
 * in the container's metadata and then the first audio stream's.
 */
#include "OwnOutputs.h"
#include "SndfileWriter.h"
#include "tools/render/common/RenderMessages.h"
#include "tools/render/input/FfmpegDemuxer.h"
#include "tools/render/input/FileDescriptorStream.h"

namespace murlane::render
{

namespace
{

    bool isOurTag (const AVDictionary* tags)
    {
        const auto* entry = av_dict_get (tags, "encoder", nullptr, 0);
        // The program name must be followed by a space, so any version matches.
        return entry != nullptr && juce::String (entry->value).startsWith (juce::String (programName) + " ");
    }

} // namespace

bool isOutputOfOurs (const FilePath& path)
{
    if (SndfileWriter::wroteFile (path))
        return true;

    std::unique_ptr<FileDescriptorStream> stream;
    std::unique_ptr<FfmpegDemuxer> demuxer;

    // A file that cannot be opened or demuxed counts as not ours.
    if (FileDescriptorStream::open (path, stream).failed() || FfmpegDemuxer::open (std::move (stream), nullptr, demuxer).failed())
        return false;

    const auto* audio = demuxer->firstAudioStream();
    return isOurTag (demuxer->context().metadata) || (audio != nullptr && isOurTag (audio->metadata));
}

} // namespace murlane::render
