#pragma once

// Reading what libsndfile and libFLAC cannot: M4A/MP4 (AAC, ALAC), the audio
// of a video file (MP4, MOV, MKV, WebM), WMA and the rest FFmpeg's libraries
// decode (libavformat, libavcodec; libswresample turns the decoder's sample
// format into floats, at the same rate).
//
// The first audio stream is rendered; its rate and channels are those the
// decoder gives (an HE-AAC stream decodes at twice the rate its header
// names), so the first frame is decoded when the file is opened: a file with
// no decodable audio fails there. A file that ends early (cut short) is
// rendered as far as it decodes, and a note says what its header claimed; a
// packet the decoder refuses in the middle fails the file (no sample is
// invented, none dropped in silence).

#include "AudioFileInput.h"
#include "FfmpegDemuxer.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libswresample/swresample.h>
}

#include <memory>
#include <vector>

namespace murlane::render
{

class FfmpegInput final : public AudioFileInput
{
public:
    /** formatName: the demuxer to use, or null to find it from the bytes. */
    static juce::Result open (std::unique_ptr<juce::InputStream> stream, const char* formatName,
                              std::unique_ptr<AudioFileInput>& result);

    ~FfmpegInput() override;

    juce::Result read (float* const* channels, int numFrames, int& framesRead) override;

private:
    FfmpegInput() = default;
    juce::Result openDecoder();
    /** Decodes until some frames are waiting or the stream ended. */
    juce::Result decodeMore();
    juce::Result takeFrame();
    void finishClaim();

    std::unique_ptr<FfmpegDemuxer> demuxer;
    AVStream* audio = nullptr;
    AVCodecContext* decoder = nullptr;
    SwrContext* converter = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    std::optional<juce::int64> headerFrames;
    int frameFormat = -1;

    std::vector<std::vector<float>> waiting; // decoded frames not yet read, per channel
    size_t waitingStart = 0;
    bool flushing = false, ended = false, cutShort = false, claimFinished = false;
    bool trimToHeader = false; // no frames past the header's length (an MP4's encoder padding)
    juce::int64 framesDelivered = 0;
};

} // namespace murlane::render
