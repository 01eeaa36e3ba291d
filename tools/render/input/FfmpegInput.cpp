/*
 * Decodes the first audio stream of a libavformat container into per-channel floats, behind a read
 * that hands out any number of frames. open finds the stream, discards the others and opens the
 * decoder, decoding until the first frame arrives so that the channel count and rate are known.
 * read then pulls frames through decodeMore, which feeds packets to the decoder and drains it at
 * the end. takeFrame converts each decoded frame and appends it to the waiting buffers. When the
 * audio ends, finishClaim compares the frames delivered with the length the container gave.
 */
#include "FfmpegInput.h"
#include "tools/render/common/RenderMessages.h"

extern "C"
{
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>

namespace murlane::render
{

namespace
{

    // A decoded length this much shorter than the container says is taken
    // for a file cut short (less is what encoders pad and trim).
    constexpr juce::int64 claimTolerance = 8192;

    juce::String codecName (AVCodecID id)
    {
        // The codec's short name in capitals, as shown to the user, e.g. AAC.
        return juce::String (avcodec_get_name (id)).toUpperCase();
    }

} // namespace

FfmpegInput::~FfmpegInput()
{
    // Each of these frees takes a pointer to the pointer and does nothing for null, so a partly
    // opened input is torn down as well.
    swr_free (&converter);
    av_frame_free (&frame);
    av_packet_free (&packet);
    avcodec_free_context (&decoder);
}

juce::Result FfmpegInput::open (std::unique_ptr<juce::InputStream> stream, const char* formatName,
                                std::unique_ptr<AudioFileInput>& result)
{
    std::unique_ptr<FfmpegInput> input (new FfmpegInput());

    if (const auto opened = FfmpegDemuxer::open (std::move (stream), formatName, input->demuxer); opened.failed())
        return opened;

    auto& format = input->demuxer->context();
    input->audio = input->demuxer->firstAudioStream();

    if (input->audio == nullptr)
        return juce::Result::fail ("it holds no audio");

    int streams = 0;

    for (unsigned int i = 0; i < format.nb_streams; ++i)
    {
        auto* stream = format.streams[i];

        // Other streams are discarded; any of their packets that still arrive are skipped in
        // decodeMore.
        if (stream != input->audio)
            stream->discard = AVDISCARD_ALL;

        // Sound and picture count; an attached cover, chapters or subtitles do not.
        const auto type = stream->codecpar->codec_type;

        if ((type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO) && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
            ++streams;
    }

    // Named only when there is more than one stream. index + 1 is the stream's place among all the
    // container's streams: video at 0 and AAC at 1 give stream 2 of 2 (AAC).
    if (streams > 1)
        input->source = "its first audio stream, stream " + juce::String (input->audio->index + 1) + " of "
            + juce::String (streams) + " (" + codecName (input->audio->codecpar->codec_id) + ")";

    if (const auto decoding = input->openDecoder(); decoding.failed())
        return decoding;

    result = std::move (input);
    return juce::Result::ok();
}

juce::Result FfmpegInput::openDecoder()
{
    const auto id = audio->codecpar->codec_id;
    const auto* codec = avcodec_find_decoder (id);

    if (codec == nullptr)
        return juce::Result::fail ("its audio (" + codecName (id) + ") cannot be decoded");

    decoder = avcodec_alloc_context3 (codec);
    packet = av_packet_alloc();
    frame = av_frame_alloc();

    if (decoder == nullptr || packet == nullptr || frame == nullptr)
        return juce::Result::fail ("out of memory");

    if (const int copied = avcodec_parameters_to_context (decoder, audio->codecpar); copied < 0)
        return juce::Result::fail (ffmpegReason (copied));

    decoder->pkt_timebase = audio->time_base;
    // Decoding stays on the calling thread.
    decoder->thread_count = 1;

    if (const int opened = avcodec_open2 (decoder, codec, nullptr); opened < 0)
        return juce::Result::fail ("its audio (" + codecName (id) + ") cannot be decoded: " + ffmpegReason (opened));

    // The rate and channels are what the first decoded frame has.
    while ((waiting.empty() || waiting[0].empty()) && ! ended)
        if (const auto decoded = decodeMore(); decoded.failed())
            return decoded;

    // Decoding ended before any frame came out: there is nothing to render.
    if (waiting.empty() || waiting[0].empty())
        return juce::Result::fail ("it holds no decodable audio");

    const auto& container = demuxer->context();
    // A duration estimated from the bitrate is no claim; only one the container states counts.
    const bool timed = container.duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;

    // Rescaled to frames at the decoded rate: 441,000 ticks of 1/22050 s become 882,000 frames
    // when an HE-AAC stream decodes at 44,100 Hz. The container's duration, in microseconds, is
    // the fallback: 10,000,000 at 48,000 Hz is 480,000 frames.
    if (timed && audio->duration != AV_NOPTS_VALUE && audio->duration > 0)
        headerFrames = av_rescale_q (audio->duration, audio->time_base, AVRational { 1, (int) sampleRate });
    else if (timed && container.duration != AV_NOPTS_VALUE && container.duration > 0)
        headerFrames = av_rescale_q (container.duration, AVRational { 1, AV_TIME_BASE }, AVRational { 1, (int) sampleRate });

    // The header's length serves for progress even when it turns out not to be a claim.
    expectedFrames = headerFrames;

    // An MP4's length is exact (its sample table, less what its edit list
    // trims): what an AAC encoder padded the last frame with lies beyond it.
    trimToHeader = headerFrames.has_value() && juce::String (container.iformat->name).startsWith ("mov,");
    return juce::Result::ok();
}

juce::Result FfmpegInput::decodeMore()
{
    // framesDelivered counts frames already handed to the caller, not frames decoded.
    const auto cannotDecode = [this] (int error) {
        return juce::Result::fail ("its audio is damaged after frame " + juce::String (framesDelivered) + " ("
                                   + ffmpegReason (error) + ")");
    };

    for (;;)
    {
        const int received = avcodec_receive_frame (decoder, frame);

        // One frame is taken per call; read calls again while it needs more.
        if (received == 0)
            return takeFrame();

        // After the null packet the decoder drains; EOF means it has given everything it held.
        if (received == AVERROR_EOF)
        {
            ended = true;
            return juce::Result::ok();
        }

        if (received != AVERROR (EAGAIN))
            return cannotDecode (received);

        // Draining, and still asked for input: no more frames will come.
        if (flushing)
        {
            ended = true;
            return juce::Result::ok();
        }

        // The decoder wants another packet of the audio stream.
        const int got = av_read_frame (&demuxer->context(), packet);
        // A read error or a corrupt packet of the audio stream ends the audio there; a corrupt
        // packet of another stream does not.
        const bool endOfAudio = got < 0 || (packet->stream_index == audio->index && (packet->flags & AV_PKT_FLAG_CORRUPT) != 0);

        if (endOfAudio)
        {
            // The end of the file, or bytes that cannot be read further: what
            // came before is all there is.
            cutShort = got != AVERROR_EOF;
            av_packet_unref (packet);
            flushing = true;
            // The null packet starts draining, so frames the decoder still holds come out before
            // EOF.
            avcodec_send_packet (decoder, nullptr);
            continue;
        }

        // Packets of other streams are dropped unread.
        if (packet->stream_index != audio->index)
        {
            av_packet_unref (packet);
            continue;
        }

        const int sent = avcodec_send_packet (decoder, packet);
        av_packet_unref (packet);

        // A refused packet fails the file, naming how many frames were delivered before it.
        if (sent < 0 && sent != AVERROR (EAGAIN))
            return cannotDecode (sent);
    }
}

juce::Result FfmpegInput::takeFrame()
{
    const int channels = frame->ch_layout.nb_channels;

    if (channels < 1)
        return juce::Result::fail ("its audio has no channels");

    // The first frame fixes the channels and rate, and waiting gets one buffer per channel.
    if (waiting.empty())
    {
        numChannels = channels;
        sampleRate = frame->sample_rate;
        waiting.resize ((size_t) std::max (1, channels));
    }

    // A later frame with another layout or rate fails the file rather than mixing them.
    if (channels != numChannels || frame->sample_rate != (int) sampleRate)
        return juce::Result::fail ("its audio changes from " + juce::String (numChannels) + " channel(s) at "
                                   + juce::String (sampleRate, 0) + " Hz to " + juce::String (channels) + " at "
                                   + juce::String (frame->sample_rate) + " Hz after frame " + juce::String (framesDelivered));

    // The converter is rebuilt only when the sample format changes. Layout and rate are the same
    // on both sides, so it only turns samples into planar floats.
    if (converter == nullptr || frame->format != frameFormat)
    {
        swr_free (&converter);
        frameFormat = frame->format;

        if (swr_alloc_set_opts2 (&converter, &frame->ch_layout, AV_SAMPLE_FMT_FLTP, frame->sample_rate, &frame->ch_layout,
                                 (AVSampleFormat) frame->format, frame->sample_rate, 0, nullptr)
                < 0
            || swr_init (converter) < 0)
            return juce::Result::fail ("its samples (" + juce::String (av_get_sample_fmt_name ((AVSampleFormat) frame->format))
                                       + ") cannot be converted");
    }

    const auto before = waiting[0].size();
    std::vector<std::uint8_t*> destinations;

    for (auto& channel : waiting)
    {
        // Each channel grows by the frame's length, and the converter writes from its old end:
        // 1024 waiting plus 1024 decoded gives 2048, written from 1024.
        channel.resize (before + (size_t) frame->nb_samples);
        destinations.push_back (reinterpret_cast<std::uint8_t*> (channel.data() + before));
    }

    const int converted = swr_convert (converter, destinations.data(), frame->nb_samples,
                                       const_cast<const std::uint8_t**> (frame->extended_data), frame->nb_samples);
    av_frame_unref (frame);

    if (converted < 0)
        return juce::Result::fail ("its samples cannot be converted: " + ffmpegReason (converted));

    // Shrunk to what was converted, so no unwritten tail stays.
    for (auto& channel : waiting)
        channel.resize (before + (size_t) converted);

    return juce::Result::ok();
}

void FfmpegInput::finishClaim()
{
    // Runs once, at the first empty read after the end.
    if (claimFinished)
        return;

    claimFinished = true;

    // A header longer by more than claimTolerance becomes the claim: 480,000 against 400,000
    // delivered is claimed, against 475,000 it is not. Otherwise a stream that was cut short gets
    // a note instead.
    if (headerFrames.has_value() && framesDelivered + claimTolerance < *headerFrames)
        claimedFrames = headerFrames;
    else if (cutShort)
        addNote ("it ends in the middle (cut short, or damaged at the end); the " + juce::String (framesDelivered)
                 + " frames before are rendered");
}

juce::Result FfmpegInput::read (float* const* channels, int numFrames, int& framesRead)
{
    framesRead = 0;

    // Decodes until enough frames wait or the stream ended; waiting has a first channel only after
    // open succeeded, which read relies on.
    while (waiting[0].size() - waitingStart < (size_t) numFrames && ! ended)
        if (const auto decoded = decodeMore(); decoded.failed())
            return decoded;

    auto available = waiting[0].size() - waitingStart;

    // For MP4, frames past the header's length are encoder padding: header 480,000, 479,000
    // delivered and 2048 waiting leave 1000, and the stream counts as ended.
    if (trimToHeader && framesDelivered + (juce::int64) available > *headerFrames)
    {
        available = (size_t) std::max<juce::int64> (0, *headerFrames - framesDelivered);
        ended = true;
    }

    // Fewer than asked only at the end.
    framesRead = (int) std::min (available, (size_t) numFrames);

    for (int c = 0; c < numChannels; ++c)
    {
        auto& channel = waiting[(size_t) c];
        std::copy_n (channel.begin() + (std::ptrdiff_t) waitingStart, framesRead, channels[c]);
    }

    waitingStart += (size_t) framesRead;

    // What was read goes, unless little was (the rest moves to the front).
    if (waitingStart > (1 << 16) || waitingStart == waiting[0].size())
    {
        // Consumed frames are erased once more than 65,536 have piled up or all have been read, so
        // a small read does not shift the whole buffer each time.
        for (auto& channel : waiting)
            channel.erase (channel.begin(), channel.begin() + (std::ptrdiff_t) waitingStart);

        waitingStart = 0;
    }

    framesDelivered += framesRead;

    // The first empty read after the end settles the claim or the note.
    if (framesRead == 0 && ended)
        finishClaim();

    return juce::Result::ok();
}

} // namespace murlane::render
