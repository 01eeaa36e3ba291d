/*
 * Encodes planar float blocks with a libavcodec encoder and writes the packets through a
 * libavformat muxer onto the output's descriptor. create sets things up in a fixed order: the
 * optional RateConverter, the muxer context (openEncoder reads its format flags), the encoder,
 * frame, packet and sample FIFO, then the muxer's stream, tags and header. write converts the rate
 * when needed, queues samples in the FIFO and encodes whole encoder frames. finish drains the
 * converter, the remainder and the encoder, then writes the trailer; for M4A the muxer reads its
 * output back through the same descriptor.
 */
#include "FfmpegEncoder.h"
#include "LossyCodecs.h"
#include "MuxerTags.h"

extern "C"
{
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include <algorithm>

namespace murlane::render
{

namespace
{

    // Samples per encoder frame where the encoder takes any number.
    constexpr int variableFrameSize = 1024;

    // Prefers planar floats, then interleaved; NONE when the encoder takes neither, which
    // openEncoder turns into a failure.
    AVSampleFormat sampleFormatFor (const AVCodec& codec)
    {
        // Floats as they are: planar where the encoder takes that, else interleaved.
        for (const auto wanted : { AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT })
            for (const auto* format = codec.sample_fmts; format != nullptr && *format != AV_SAMPLE_FMT_NONE; ++format)
                if (*format == wanted)
                    return wanted;

        return AV_SAMPLE_FMT_NONE;
    }

} // namespace

FfmpegEncoder::FfmpegEncoder (const OutputFormat& formatToUse, int numChannelsToUse)
    : format (formatToUse), numChannels (numChannelsToUse)
{
}

FfmpegEncoder::~FfmpegEncoder()
{
    // These free functions accept null, so an encoder whose create failed part way is torn down
    // here too.
    av_audio_fifo_free (fifo);
    av_frame_free (&frame);
    av_packet_free (&packet);
    avcodec_free_context (&encoder);

    // The I/O context is ours (io), not the muxer's to close.
    if (muxer != nullptr)
        avformat_free_context (muxer);
}

juce::Result FfmpegEncoder::create (int fileDescriptor, const OutputFormat& format, double sampleRate, int numChannels,
                                    const MediaTags& tags, std::optional<juce::int64> expectedFrames,
                                    std::unique_ptr<FfmpegEncoder>& result, const std::string& softwareTag)
{
    quietenFfmpeg();
    // Made with new because the constructor is private; result is set only on success, so on any
    // failure below this object and all it allocated are freed when it goes out of scope.
    std::unique_ptr<FfmpegEncoder> made (new FfmpegEncoder (format, numChannels));
    const int encodedRate = encodedRateFor (format.container, sampleRate);

    // A rate the encoder cannot take is converted; converted then holds one vector per channel for
    // the converter's output.
    if (encodedRate != (int) sampleRate)
    {
        if (const auto created = RateConverter::create (numChannels, sampleRate, encodedRate, made->converter); created.failed())
            return created;

        made->converted.resize ((size_t) numChannels);
    }

    // The muxer context comes first: openEncoder reads its output format's flags to decide on a
    // global header.
    if (avformat_alloc_output_context2 (&made->muxer, nullptr, muxerNameFor (format.container), nullptr) < 0 || made->muxer == nullptr)
        return juce::Result::fail ("this libavformat cannot write " + format.codecName() + " files");

    if (const auto opened = made->openEncoder (sampleRate, encodedRate); opened.failed())
        return opened;

    made->frame = av_frame_alloc();
    made->packet = av_packet_alloc();
    // Room for four encoder frames to start with (at least 1024 samples each); av_audio_fifo_write
    // grows the FIFO when more is queued.
    made->fifo = av_audio_fifo_alloc (made->encoder->sample_fmt, numChannels, std::max (made->encoder->frame_size, variableFrameSize) * 4);

    if (made->frame == nullptr || made->packet == nullptr || made->fifo == nullptr)
        return juce::Result::fail ("out of memory");

    // The muxer is opened last, since avcodec_parameters_from_context copies the opened encoder's
    // parameters to the stream.
    if (const auto opened = made->openMuxer (fileDescriptor, tags, expectedFrames, sampleRate, softwareTag); opened.failed())
        return opened;

    result = std::move (made);
    return juce::Result::ok();
}

juce::Result FfmpegEncoder::openEncoder (double sampleRate, int encodedRate)
{
    const auto* codec = avcodec_find_encoder_by_name (encoderNameFor (format.container));

    if (codec == nullptr)
        return juce::Result::fail ("this libavcodec has no " + format.codecName() + " encoder (" + encoderNameFor (format.container) + ")");

    encoder = avcodec_alloc_context3 (codec);

    if (encoder == nullptr)
        return juce::Result::fail ("out of memory");

    const int kbps = format.bitrateFor (numChannels);
    encoder->sample_rate = encodedRate;
    encoder->time_base = AVRational { 1, encodedRate };
    encoder->sample_fmt = sampleFormatFor (*codec);
    // The format gives kbps, so 128 becomes 128000 bits per second.
    encoder->bit_rate = (std::int64_t) kbps * 1000;
    // One thread and the exact flag keep the encoded bytes the same for the same render.
    encoder->thread_count = 1;
    encoder->flags |= AV_CODEC_FLAG_BITEXACT;
    av_channel_layout_default (&encoder->ch_layout, numChannels);

    if (format.container == Container::m4a)
        encoder->profile = FF_PROFILE_AAC_LOW;

    // Containers whose output format carries this flag get the codec's setup data as extradata for
    // their header.
    if ((muxer->oformat->flags & AVFMT_GLOBALHEADER) != 0)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    if (encoder->sample_fmt == AV_SAMPLE_FMT_NONE)
        return juce::Result::fail ("the " + format.codecName() + " encoder takes no floating-point samples");

    // The message names the rate asked for and, when converting, the source rate, as in 48000 Hz
    // (from 96000 Hz).
    if (const int opened = avcodec_open2 (encoder, codec, nullptr); opened < 0)
        return juce::Result::fail ("cannot encode " + format.codecName() + " at " + juce::String (kbps) + " kbps with "
                                   + juce::String (numChannels) + " channel(s) at " + juce::String (encodedRate) + " Hz"
                                   + (encodedRate != (int) sampleRate ? " (from " + juce::String (sampleRate, 0) + " Hz)" : juce::String())
                                   + ": " + ffmpegReason (opened));

    return juce::Result::ok();
}

juce::Result FfmpegEncoder::openMuxer (int fileDescriptor, const MediaTags& tags, std::optional<juce::int64> expectedFrames,
                                       double sampleRate, const std::string& softwareTag)
{
    // Kept for openForSecondPass, which reads the same file back.
    descriptor = fileDescriptor;
    io = makeDescriptorWriter (fileDescriptor);
    audio = avformat_new_stream (muxer, nullptr);

    if (io == nullptr || audio == nullptr)
        return juce::Result::fail ("out of memory");

    io->seekable = AVIO_SEEKABLE_NORMAL;
    // The muxer only borrows io: the destructor frees the muxer without closing it, and io is
    // freed with this object.
    muxer->pb = io.get();

    // The same bytes for the same render: FFmpeg's exact mode (no random Ogg
    // serial numbers, no time stamps).
    muxer->flags |= AVFMT_FLAG_BITEXACT;

    if (const int copied = avcodec_parameters_from_context (audio->codecpar, encoder); copied < 0)
        return juce::Result::fail (ffmpegReason (copied));

    // Starts as the encoder's time base; the muxer may change it when the output starts, which is
    // why sendFrame rescales each packet.
    audio->time_base = encoder->time_base;

    std::optional<std::int64_t> totalMilliseconds;

    // Frames at the input rate to milliseconds, truncated: 441000 frames at 44100 Hz give 10000
    // ms.
    if (expectedFrames.has_value())
        totalMilliseconds = (std::int64_t) ((double) *expectedFrames * 1000.0 / sampleRate);

    AVStream* coverStream = nullptr;

    if (const auto tagged = addMuxerTags (*muxer, *audio, format.container, tags, totalMilliseconds, coverStream); tagged.failed())
        return tagged;

    AVDictionary* options = nullptr;

    if (format.container == Container::mp3)
        av_dict_set (&options, "id3v2_version", format.id3v24 ? "4" : "3", 0);

    if (format.container == Container::m4a)
    {
        // The index goes to the front (players start before the whole file is
        // there): the muxer reads back what it wrote through a second context.
        av_dict_set (&options, "movflags", "+faststart", 0);
        // The name, opaque pointer and callbacks let the faststart pass open the file for reading
        // through openForSecondPass, on this encoder's descriptor.
        muxer->url = av_strdup ("murlane-render-output");
        muxer->opaque = this;
        muxer->io_open = openForSecondPass;
        muxer->io_close2 = closeSecondPass;
    }

    // Set both before and after avformat_init_output, so the tag stands whatever starting the
    // output does to the metadata.
    addSoftwareTag (*muxer, *audio, format.container, softwareTag);
    const int initialised = avformat_init_output (muxer, &options);
    av_dict_free (&options);

    if (initialised < 0)
        return juce::Result::fail ("cannot start the " + format.codecName() + " file: " + ffmpegReason (initialised));

    addSoftwareTag (*muxer, *audio, format.container, softwareTag);

    // A failure on the descriptor shows in io->error, which is reported ahead of the muxer's code.
    if (const int written = avformat_write_header (muxer, nullptr); written < 0)
        return juce::Result::fail (ffmpegReason (io->error < 0 ? io->error : written));

    headerWritten = true;

    // The cover, on the stream addMuxerTags made for it, is written only once the header is.
    if (coverStream != nullptr)
        return writeCover (*muxer, *coverStream, *tags.cover);

    return juce::Result::ok();
}

int FfmpegEncoder::openForSecondPass (AVFormatContext* context, AVIOContext** reader, const char*, int flags, AVDictionary**)
{
    // Only reading back is supplied; any open for writing is refused.
    if ((flags & AVIO_FLAG_WRITE) != 0)
        return AVERROR (EPERM);

    // The encoder is reached through the opaque pointer openMuxer set; the reader then belongs to
    // libavformat until it hands it to closeSecondPass.
    auto made = makeDescriptorReader (static_cast<FfmpegEncoder*> (context->opaque)->descriptor);

    if (made == nullptr)
        return AVERROR (ENOMEM);

    *reader = made.release();
    return 0;
}

int FfmpegEncoder::closeSecondPass (AVFormatContext*, AVIOContext* reader)
{
    // Frees the reader openForSecondPass handed out.
    AvioContextDeleter() (reader);
    return 0;
}

juce::Result FfmpegEncoder::queue (const float* const* channels, int numFrames)
{
    // Nothing to queue, as when the rate converter has given no frames yet.
    if (numFrames <= 0)
        return juce::Result::ok();

    int queued = 0;

    // Planar floats go into the FIFO straight from the caller's channel pointers.
    if (encoder->sample_fmt == AV_SAMPLE_FMT_FLTP)
    {
        queued = av_audio_fifo_write (fifo, reinterpret_cast<void**> (const_cast<float**> (channels)), numFrames);
    }
    else
    {
        // Otherwise frames are interleaved into a reused buffer, sample i of channel c at i *
        // numChannels + c.
        interleaved.resize ((size_t) numFrames * (size_t) numChannels);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numFrames; ++i)
                interleaved[(size_t) i * (size_t) numChannels + (size_t) c] = channels[c][i];

        void* data[] = { interleaved.data() };
        queued = av_audio_fifo_write (fifo, data, numFrames);
    }

    // The FIFO takes fewer frames only when it cannot grow.
    return queued == numFrames ? juce::Result::ok() : juce::Result::fail ("out of memory");
}

juce::Result FfmpegEncoder::sendFrame (AVFrame* toEncode)
{
    // One frame in may give no packet or several, so packets are drained until the encoder wants
    // more input (EAGAIN) or, after the flush with a null frame, has no more (EOF).
    if (const int sent = avcodec_send_frame (encoder, toEncode); sent < 0)
        return juce::Result::fail ("the " + format.codecName() + " encoder failed: " + ffmpegReason (sent));

    for (;;)
    {
        const int received = avcodec_receive_packet (encoder, packet);

        if (received == AVERROR (EAGAIN) || received == AVERROR_EOF)
            return juce::Result::ok();

        if (received < 0)
            return juce::Result::fail ("the " + format.codecName() + " encoder failed: " + ffmpegReason (received));

        packet->stream_index = audio->index;
        // Packets carry encoder time (1 / encodedRate) and go out in the stream's time base.
        av_packet_rescale_ts (packet, encoder->time_base, audio->time_base);
        const int written = av_write_frame (muxer, packet);
        av_packet_unref (packet);

        // A write error on the descriptor may show only in io->error, so it is checked even when
        // av_write_frame succeeds, and preferred as the reason.
        if (written < 0 || io->error < 0)
            return juce::Result::fail (ffmpegReason (io->error < 0 ? io->error : written));
    }
}

juce::Result FfmpegEncoder::encodeQueued (bool atEnd)
{
    // Encoders that take any frame size, or report none, are fed 1024 samples at a time; others
    // exactly frame_size.
    const bool anySize = (encoder->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0 || encoder->frame_size <= 0;
    const int frameSize = anySize ? variableFrameSize : encoder->frame_size;
    // Whether the final frame may be shorter than the rest.
    const bool shortLast = anySize || (encoder->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;

    // Before the end only whole frames leave the queue and the rest waits for the next write; at
    // the end the remainder goes too: with frame_size 1152 and 1500 queued, a frame of 1152, then
    // one of 348.
    while (av_audio_fifo_size (fifo) >= frameSize || (atEnd && av_audio_fifo_size (fifo) > 0))
    {
        const int frames = std::min (frameSize, av_audio_fifo_size (fifo));
        // A short last frame keeps its real length when the encoder allows it; otherwise it is
        // padded to frameSize, 348 frames plus 804 of silence in that case.
        frame->nb_samples = shortLast ? frames : frameSize;
        frame->format = encoder->sample_fmt;
        frame->sample_rate = encoder->sample_rate;

        if (av_channel_layout_copy (&frame->ch_layout, &encoder->ch_layout) < 0 || av_frame_get_buffer (frame, 0) < 0)
            return juce::Result::fail ("out of memory");

        if (frames < frame->nb_samples) // an encoder that takes whole frames only: silence after the end
            av_samples_set_silence (frame->data, frames, frame->nb_samples - frames, numChannels, encoder->sample_fmt);

        av_audio_fifo_read (fifo, reinterpret_cast<void**> (frame->data), frames);
        // Time stamps count the real frames taken from the queue, not the padding, in the
        // encoder's time base.
        frame->pts = nextPts;
        nextPts += frames;
        const auto sent = sendFrame (frame);
        // Unreferenced each pass, so the next pass gets a fresh buffer.
        av_frame_unref (frame);

        if (sent.failed())
            return sent;
    }

    // A null frame makes the encoder flush its delayed output.
    return atEnd ? sendFrame (nullptr) : juce::Result::ok();
}

juce::Result FfmpegEncoder::queueConverted()
{
    std::vector<const float*> channels;

    for (const auto& channel : converted)
        channels.push_back (channel.data());

    // The first channel's length is taken as the frame count for all channels.
    const auto queued = queue (channels.data(), (int) converted[0].size());

    // Emptied so the converter's next output is not queued twice.
    for (auto& channel : converted)
        channel.clear();

    return queued;
}

juce::Result FfmpegEncoder::write (const juce::AudioBuffer<float>& samples, int numFrames)
{
    if (converter == nullptr)
    {
        if (const auto queued = queue (samples.getArrayOfReadPointers(), numFrames); queued.failed())
            return queued;
    }
    else
    {
        if (const auto done = converter->process (samples.getArrayOfReadPointers(), numFrames, converted); done.failed())
            return done;

        if (const auto queued = queueConverted(); queued.failed())
            return queued;
    }

    // Only whole frames are encoded here; a partial frame stays queued.
    return encodeQueued (false);
}

juce::Result FfmpegEncoder::finish()
{
    if (converter != nullptr)
    {
        // The converter's last frames are queued before the queue is drained.
        if (const auto done = converter->finish (converted); done.failed())
            return done;

        if (const auto queued = queueConverted(); queued.failed())
            return queued;
    }

    if (const auto encoded = encodeQueued (true); encoded.failed())
        return encoded;

    // For M4A, moving the index to the front happens here, reading back through openForSecondPass.
    const int finished = av_write_trailer (muxer);
    // Flushed so buffered bytes reach the descriptor and any write error shows in io->error before
    // it is checked.
    avio_flush (io.get());

    if (finished < 0 || io->error < 0)
        return juce::Result::fail (ffmpegReason (io->error < 0 ? io->error : finished));

    return juce::Result::ok();
}

} // namespace murlane::render
