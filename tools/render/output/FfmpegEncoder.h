#pragma once

// A lossy output: the render encoded with libavcodec (LAME for MP3 at a
// constant bit rate, FFmpeg's AAC-LC encoder, libopus, libvorbis) and put
// into its container with libavformat (MP3 with ID3v2.3 or 2.4 and a LAME
// header for gapless playback; M4A with its index at the front; Ogg Opus;
// Ogg Vorbis), written through the output's descriptor (see FfmpegIo.h).
//
// The rate is kept where the encoder takes it; otherwise RateConverter
// brings it to the nearest rate above that the encoder takes (the highest,
// when none is above: MP3 and Opus go up to 48 kHz). The output is the same
// bytes for the same render (FFmpeg's exact mode: no time stamps, no random
// stream serial numbers).

#include "AudioFileWriter.h"
#include "OutputFormat.h"
#include "RateConverter.h"
#include "tools/render/common/FfmpegIo.h"
#include "tools/render/common/MediaTags.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
}

#include <memory>
#include <optional>
#include <vector>

namespace murlane::render
{

class FfmpegEncoder final : public AudioFileWriter
{
public:
    /** Starts the file on the descriptor (which must be open for reading too:
        an M4A's index is moved to the front at the end). */
    static juce::Result create (int fileDescriptor, const OutputFormat& format, double sampleRate, int numChannels,
                                const MediaTags& tags, std::optional<juce::int64> expectedFrames,
                                std::unique_ptr<FfmpegEncoder>& result, const std::string& softwareTag = {});

    ~FfmpegEncoder() override;

    juce::Result write (const juce::AudioBuffer<float>& samples, int numFrames) override;
    juce::Result finish() override;

private:
    FfmpegEncoder (const OutputFormat& format, int numChannels);
    juce::Result openEncoder (double sampleRate, int encodedRate);
    juce::Result openMuxer (int fileDescriptor, const MediaTags& tags, std::optional<juce::int64> expectedFrames, double sampleRate,
                            const std::string& softwareTag);
    juce::Result queue (const float* const* channels, int numFrames);
    /** Queues what the rate converter gave (and empties it). */
    juce::Result queueConverted();
    /** Encodes whole encoder frames from the queue (at the end: what is left, then the encoder's tail). */
    juce::Result encodeQueued (bool atEnd);
    juce::Result sendFrame (AVFrame* toEncode);

    static int openForSecondPass (AVFormatContext* muxer, AVIOContext** context, const char* url, int flags, AVDictionary** options);
    static int closeSecondPass (AVFormatContext* muxer, AVIOContext* context);

    const OutputFormat format;
    const int numChannels;
    int descriptor = -1;
    AvioContextPointer io;
    AVFormatContext* muxer = nullptr;
    AVCodecContext* encoder = nullptr;
    AVStream* audio = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    bool headerWritten = false;
    std::int64_t nextPts = 0;

    std::unique_ptr<RateConverter> converter;
    std::vector<std::vector<float>> converted;
    std::vector<float> interleaved;
};

} // namespace murlane::render
