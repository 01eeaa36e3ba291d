/*
 * Opens a container with libavformat over one of our streams, wrapped in an AVIO context, and
 * finds its first audio stream. open either uses the named demuxer or probes the bytes, accepting
 * a probe only above lowestProbeScore. The object owns the stream, the AVIO context and the format
 * context, and the destructor closes the format context before the other two are released.
 */
#include "FfmpegDemuxer.h"

namespace murlane::render
{

namespace
{

    // libavformat's own search accepts any format that scores above 0 once it
    // has read its most; half of what a file extension alone would earn is
    // asked for here (a clear signature scores 100, a run of ADTS frames 51).
    constexpr int lowestProbeScore = AVPROBE_SCORE_EXTENSION / 2;

} // namespace

FfmpegDemuxer::~FfmpegDemuxer()
{
    // avformat_open_input sets the pointer to null when it fails, so a demuxer that failed to open
    // is not closed twice.
    if (format != nullptr)
        avformat_close_input (&format);
}

juce::Result FfmpegDemuxer::open (std::unique_ptr<juce::InputStream> stream, const char* formatName,
                                  std::unique_ptr<FfmpegDemuxer>& result)
{
    quietenFfmpeg();
    std::unique_ptr<FfmpegDemuxer> demuxer (new FfmpegDemuxer());
    demuxer->stream = std::move (stream);
    // Probing and opening start at byte 0, whatever the stream's position was.
    demuxer->stream->setPosition (0);
    demuxer->io = makeStreamReader (*demuxer->stream);

    if (demuxer->io == nullptr)
        return juce::Result::fail ("out of memory");

    const AVInputFormat* inputFormat = nullptr;

    if (formatName != nullptr)
    {
        inputFormat = av_find_input_format (formatName);
    }
    else
    {
        // The probe returns its score, or a negative error, which also falls below the threshold.
        const int score = av_probe_input_buffer2 (demuxer->io.get(), &inputFormat, "", nullptr, 0, 0);

        if (score < lowestProbeScore)
            inputFormat = nullptr;
    }

    if (inputFormat == nullptr)
        return juce::Result::fail ("it is not an audio file in a format that can be read");

    demuxer->format = avformat_alloc_context();

    if (demuxer->format == nullptr)
        return juce::Result::fail ("out of memory");

    demuxer->format->pb = demuxer->io.get();
    // The AVIO context stays owned by io; the flag keeps avformat_close_input from closing it.
    demuxer->format->flags |= AVFMT_FLAG_CUSTOM_IO;

    // On failure avformat_open_input frees the context.
    if (const int opened = avformat_open_input (&demuxer->format, "", inputFormat, nullptr); opened < 0)
    {
        const juce::String kind (inputFormat->long_name != nullptr ? inputFormat->long_name : inputFormat->name);
        // Invalid data names the format that was expected; any other error gets ffmpegReason's
        // wording.
        return juce::Result::fail (opened == AVERROR_INVALIDDATA ? "it is a " + kind + " file whose structure is damaged or incomplete"
                                                                 : ffmpegReason (opened));
    }

    result = std::move (demuxer);
    return juce::Result::ok();
}

AVStream* FfmpegDemuxer::firstAudioStream() const noexcept
{
    for (unsigned int i = 0; i < format->nb_streams; ++i)
    {
        auto* stream = format->streams[i];

        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
            return stream;
    }

    return nullptr;
}

} // namespace murlane::render
