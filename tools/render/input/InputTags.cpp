/*
 * Reads a recording's text tags, first cover picture and chapters from the libavformat context of
 * an FfmpegDemuxer, and loads a cover file given separately. In readInputTags every problem leaves
 * tags empty or adds a note, never an error, while loadCoverPicture fails with a reason. Both
 * accept a cover only if libavcodec decodes it, which also gives the width and height stored with
 * the bytes.
 */
#include "InputTags.h"
#include "FfmpegDemuxer.h"
#include "StandardInput.h"
#include "tools/render/common/RenderMessages.h"

extern "C"
{
#include <libavcodec/avcodec.h>
}

#include <algorithm>

namespace murlane::render
{

namespace
{

    /** Decodes the picture for its width and height (a muxer wants them; an
        MP4's covr atom does not give them). False when it does not decode. */
    bool readPictureSize (CoverPicture& cover)
    {
        // The decoder is chosen by cover.png, so callers set png before calling.
        const auto* codec = avcodec_find_decoder (cover.png ? AV_CODEC_ID_PNG : AV_CODEC_ID_MJPEG);
        AVCodecContext* decoder = codec != nullptr ? avcodec_alloc_context3 (codec) : nullptr;
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        bool decoded = false;

        if (decoder != nullptr && packet != nullptr && frame != nullptr && avcodec_open2 (decoder, codec, nullptr) >= 0
            && av_new_packet (packet, (int) cover.bytes.size()) >= 0)
        {
            std::copy (cover.bytes.begin(), cover.bytes.end(), packet->data);
            packet->flags |= AV_PKT_FLAG_KEY;

            // Sending null after the packet flushes the decoder, so the one picture comes out on
            // the first receive.
            if (avcodec_send_packet (decoder, packet) >= 0 && avcodec_send_packet (decoder, nullptr) >= 0
                && avcodec_receive_frame (decoder, frame) >= 0 && frame->width > 0 && frame->height > 0)
            {
                cover.width = frame->width;
                cover.height = frame->height;
                decoded = true;
            }
        }

        // These run on every path; libav's free functions accept null, as when an allocation
        // failed.
        av_frame_free (&frame);
        av_packet_free (&packet);
        avcodec_free_context (&decoder);
        return decoded;
    }

    std::optional<std::string> textOf (const AVDictionary* dictionary, const std::string& key)
    {
        // libavformat's names, matched in any case (an Ogg's "TITLE" is "title").
        const auto* entry = av_dict_get (dictionary, key.c_str(), nullptr, 0);

        // Empty values, and text that is not valid UTF-8, count as absent.
        if (entry == nullptr || entry->value == nullptr || *entry->value == '\0')
            return std::nullopt;

        const std::string value (entry->value);

        if (! juce::CharPointer_UTF8::isValidString (value.c_str(), (int) value.size()))
            return std::nullopt;

        return value;
    }

    void readText (AVFormatContext& format, const AVStream* audio, MediaTags& tags)
    {
        for (const auto& key : textTagKeys())
        {
            auto value = textOf (format.metadata, key);

            // An Ogg's comments belong to its stream; an MP4's language too.
            if (! value.has_value() && audio != nullptr)
                value = textOf (audio->metadata, key);

            // "und" is ISO 639's code for an undetermined language, so it is treated as no
            // language.
            if (key == "language" && value == std::optional<std::string> ("und"))
                value.reset();

            if (value.has_value())
                tags.text[key] = *value;
        }
    }

    void readCover (AVFormatContext& format, MediaTags& tags, juce::StringArray& notes)
    {
        // Only the first attached picture is looked at: each branch below returns, so further
        // pictures are neither read nor noted.
        for (unsigned int i = 0; i < format.nb_streams; ++i)
        {
            const auto* stream = format.streams[i];

            if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0 || stream->attached_pic.size <= 0)
                continue;

            const auto id = stream->codecpar->codec_id;

            if (id != AV_CODEC_ID_PNG && id != AV_CODEC_ID_MJPEG)
            {
                notes.add ("its cover picture is " + juce::String (avcodec_get_name (id)).toUpperCase()
                           + ", which players do not show; only JPEG and PNG covers are carried over");
                return;
            }

            if ((size_t) stream->attached_pic.size > maxCoverBytes)
            {
                notes.add ("its cover picture has " + juce::String (stream->attached_pic.size)
                           + " bytes, more than any output format holds; it is not carried over");
                return;
            }

            CoverPicture cover;
            cover.bytes.assign (stream->attached_pic.data, stream->attached_pic.data + stream->attached_pic.size);
            cover.png = id == AV_CODEC_ID_PNG;

            // A picture that does not decode has no width and height to give, so it is dropped.
            if (! readPictureSize (cover))
            {
                notes.add ("its cover picture cannot be decoded; it is not carried over");
                return;
            }

            tags.cover = std::move (cover);
            return;
        }
    }

    void readChapters (AVFormatContext& format, MediaTags& tags)
    {
        for (unsigned int i = 0; i < format.nb_chapters; ++i)
        {
            const auto* chapter = format.chapters[i];
            Chapter read;
            // Example: a start of 90,000 in a time base of 1/44,100 becomes 2,041 ms; negative
            // starts become 0.
            read.startMilliseconds = std::max<std::int64_t> (0, av_rescale_q (chapter->start, chapter->time_base, AVRational { 1, 1000 }));
            read.title = textOf (chapter->metadata, "title").value_or (std::string());
            tags.chapters.push_back (read);
        }

        // Stable, so among chapters with the same start the one earlier in the file stays first,
        // and unique below keeps it.
        std::stable_sort (tags.chapters.begin(), tags.chapters.end(),
                          [] (const Chapter& a, const Chapter& b) { return a.startMilliseconds < b.startMilliseconds; });

        // Two chapters cannot start at the same time: the first stands.
        tags.chapters.erase (std::unique (tags.chapters.begin(), tags.chapters.end(),
                                          [] (const Chapter& a, const Chapter& b) { return a.startMilliseconds == b.startMilliseconds; }),
                             tags.chapters.end());
    }

} // namespace

MediaTags readInputTags (const FilePath& input, juce::StringArray& notes)
{
    MediaTags tags;
    std::unique_ptr<FileDescriptorStream> stream;
    std::unique_ptr<FfmpegDemuxer> demuxer;

    // Either open failing leaves the tags empty, which is not an error.
    if (openInputStream (input, stream).failed() || FfmpegDemuxer::open (std::move (stream), nullptr, demuxer).failed())
        return tags;

    auto& format = demuxer->context();
    readText (format, demuxer->firstAudioStream(), tags);
    readCover (format, tags, notes);
    readChapters (format, tags);
    return tags;
}

juce::Result loadCoverPicture (const FilePath& file, CoverPicture& cover)
{
    const auto name = quoted (file.shown());
    std::unique_ptr<FileDescriptorStream> stream;
    std::unique_ptr<FfmpegDemuxer> demuxer;

    if (const auto opened = FileDescriptorStream::open (file, stream); opened.failed())
        return juce::Result::fail ("cannot read the cover " + name + ": " + opened.getErrorMessage());

    const auto length = stream->getTotalLength();

    // Limits the file to 1 to maxCoverBytes bytes, which also keeps length within int for the read
    // below.
    if (length <= 0 || (size_t) length > maxCoverBytes)
        return juce::Result::fail ("the cover " + name + " has " + juce::String (length) + " bytes; a cover has 1 to "
                                   + juce::String ((juce::int64) maxCoverBytes));

    CoverPicture picture;
    picture.bytes.resize ((size_t) length);

    // The whole file is read into picture.bytes before the same stream goes to the demuxer, whose
    // first stream gives the codec.
    if (stream->read (picture.bytes.data(), (int) length) != (int) length)
        return juce::Result::fail ("cannot read the cover " + name);

    const auto notAPicture = juce::Result::fail ("the cover " + name + " is not a JPEG or PNG picture");

    if (FfmpegDemuxer::open (std::move (stream), nullptr, demuxer).failed() || demuxer->context().nb_streams < 1)
        return notAPicture;

    const auto id = demuxer->context().streams[0]->codecpar->codec_id;
    picture.png = id == AV_CODEC_ID_PNG;

    // A recognised format is not enough: the picture must also decode, which sets its width and
    // height.
    if ((id != AV_CODEC_ID_PNG && id != AV_CODEC_ID_MJPEG) || ! readPictureSize (picture))
        return notAPicture;

    // cover is changed only on success.
    cover = std::move (picture);
    return juce::Result::ok();
}

} // namespace murlane::render
