#pragma once

// A container opened with libavformat over a stream of ours (see FfmpegIo.h).
// The format is found from the bytes alone, never from the file name, and
// only when libavformat is sure of it: random bytes that happen to look a
// little like some format are no recording.

#include "tools/render/common/FfmpegIo.h"

#include <juce_core/juce_core.h>

extern "C"
{
#include <libavformat/avformat.h>
}

#include <memory>

namespace murlane::render
{

class FfmpegDemuxer
{
public:
    /** Opens the stream (read from its start). formatName: the demuxer to
        use (e.g. "mp3" for a file we wrote ourselves), or null to find it.
        On failure the reason, in a few words. */
    static juce::Result open (std::unique_ptr<juce::InputStream> stream, const char* formatName,
                              std::unique_ptr<FfmpegDemuxer>& result);

    ~FfmpegDemuxer();

    AVFormatContext& context() noexcept { return *format; }

    /** The first audio stream (attached pictures aside), or null. */
    AVStream* firstAudioStream() const noexcept;

    FfmpegDemuxer (const FfmpegDemuxer&) = delete;
    FfmpegDemuxer& operator= (const FfmpegDemuxer&) = delete;

private:
    FfmpegDemuxer() = default;

    std::unique_ptr<juce::InputStream> stream;
    AvioContextPointer io;
    AVFormatContext* format = nullptr;
};

} // namespace murlane::render
