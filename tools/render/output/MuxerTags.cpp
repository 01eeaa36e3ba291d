/*
 * Puts a lossy output's text tags, chapters and cover into a libavformat muxer before its output
 * is set up, then adds the software tag and writes the cover's packet. For Ogg containers
 * everything becomes comments on the audio stream. For the others, text goes on the file, chapters
 * become AVChapter entries, and the cover gets its own attached-picture stream. addMuxerTags hands
 * that stream back through coverStream so that writeCover can send its one packet after the
 * header.
 */
#include "MuxerTags.h"
#include "TagCapacity.h"
#include "tools/render/common/FfmpegIo.h"
#include "tools/render/common/RenderMessages.h"

extern "C"
{
#include <libavutil/base64.h>
#include <libavutil/mem.h>
}

#include <cstdio>

namespace murlane::render
{

namespace
{

    constexpr int frontCover = 3; // the picture type of ID3v2 and FLAC

    bool isOgg (Container container)
    {
        return container == Container::opus || container == Container::ogg;
    }

    // Appends the four bytes of a value, most significant first: 24 becomes 0, 0, 0, 24.
    void putBigEndian (std::vector<std::uint8_t>& bytes, std::uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back ((std::uint8_t) (value >> shift));
    }

    /** A FLAC PICTURE block's body, base64: what a METADATA_BLOCK_PICTURE comment holds. */
    std::string pictureComment (const CoverPicture& cover)
    {
        // Fields follow the FLAC picture block's order: type, MIME length and text, description
        // length, width, height, depth, colour count, then data length and data.
        std::vector<std::uint8_t> block;
        const std::string mime = cover.mimeType();
        putBigEndian (block, frontCover);
        putBigEndian (block, (std::uint32_t) mime.size());
        block.insert (block.end(), mime.begin(), mime.end());
        putBigEndian (block, 0); // no description
        putBigEndian (block, (std::uint32_t) cover.width);
        putBigEndian (block, (std::uint32_t) cover.height);
        putBigEndian (block, 24); // colour depth
        putBigEndian (block, 0);  // not an indexed picture
        putBigEndian (block, (std::uint32_t) cover.bytes.size());
        block.insert (block.end(), cover.bytes.begin(), cover.bytes.end());

        // AV_BASE64_SIZE leaves room for the terminating zero, which the strlen below trims so the
        // comment holds only the encoded text.
        std::string text ((size_t) AV_BASE64_SIZE (block.size()), '\0');
        av_base64_encode (text.data(), (int) text.size(), block.data(), (int) block.size());
        text.resize (std::strlen (text.c_str()));
        return text;
    }

    juce::Result addChapters (AVFormatContext& muxer, const std::vector<Chapter>& chapters, std::optional<std::int64_t> totalMilliseconds)
    {
        for (size_t i = 0; i < chapters.size(); ++i)
        {
            // Zeroed, so every field not set below starts empty; the muxer's chapter array holds
            // the chapter once it is added.
            auto* chapter = static_cast<AVChapter*> (av_mallocz (sizeof (AVChapter)));

            if (chapter == nullptr)
                return juce::Result::fail ("out of memory");

            chapter->id = (std::int64_t) i;
            chapter->time_base = AVRational { 1, 1000 };
            chapter->start = chapters[i].startMilliseconds;
            // Each chapter ends where the next one starts. The last ends at totalMilliseconds but
            // never before its own start, and without a total it has no length. Example: starts of
            // 0 and 60000 with a total of 90000 give ends of 60000 and 90000.
            chapter->end = i + 1 < chapters.size() ? chapters[i + 1].startMilliseconds
                                                   : std::max (chapter->start, totalMilliseconds.value_or (chapter->start));
            av_dict_set (&chapter->metadata, "title", chapters[i].title.c_str(), 0);
            // nb_chapters is unsigned, so the count passes through an int for av_dynarray_add and
            // is written back only after the add succeeds.
            int count = (int) muxer.nb_chapters;
            av_dynarray_add (&muxer.chapters, &count, chapter);

            // av_dynarray_add reports failure by leaving the array null.
            if (muxer.chapters == nullptr)
                return juce::Result::fail ("out of memory");

            muxer.nb_chapters = (unsigned int) count;
        }

        return juce::Result::ok();
    }

} // namespace

juce::Result addMuxerTags (AVFormatContext& muxer, AVStream& audio, Container container, const MediaTags& tags,
                           std::optional<std::int64_t> totalMilliseconds, AVStream*& coverStream)
{
    coverStream = nullptr;

    // Ogg returns early, with no muxer chapters and no picture stream, so coverStream stays null.
    if (isOgg (container))
    {
        for (const auto& [key, value] : tags.text)
            av_dict_set (&audio.metadata, key.c_str(), value.c_str(), 0);

        for (size_t i = 0; i < tags.chapters.size(); ++i)
        {
            char key[32];
            // Indices have three digits: the first chapter gives CHAPTER000 and CHAPTER000NAME,
            // and the twelfth gives CHAPTER011.
            std::snprintf (key, sizeof (key), "CHAPTER%03u", (unsigned) i);
            av_dict_set (&audio.metadata, key, chapterTimeText (tags.chapters[i].startMilliseconds).c_str(), 0);
            std::snprintf (key, sizeof (key), "CHAPTER%03uNAME", (unsigned) i);
            av_dict_set (&audio.metadata, key, tags.chapters[i].title.c_str(), 0);
        }

        if (tags.cover.has_value())
            av_dict_set (&audio.metadata, "METADATA_BLOCK_PICTURE", pictureComment (*tags.cover).c_str(), 0);

        return juce::Result::ok();
    }

    // In M4A the language tag goes on the audio stream; every other tag, and language in MP3, goes
    // on the file's metadata.
    for (const auto& [key, value] : tags.text)
        av_dict_set (key == "language" && container == Container::m4a ? &audio.metadata : &muxer.metadata, key.c_str(),
                     value.c_str(), 0);

    if (const auto added = addChapters (muxer, tags.chapters, totalMilliseconds); added.failed())
        return added;

    if (tags.cover.has_value())
    {
        // The stream only describes the picture; writeCover sends its bytes after the header.
        coverStream = avformat_new_stream (&muxer, nullptr);

        if (coverStream == nullptr)
            return juce::Result::fail ("out of memory");

        coverStream->disposition = AV_DISPOSITION_ATTACHED_PIC;
        coverStream->time_base = AVRational { 1, 90000 };
        auto& picture = *coverStream->codecpar;
        picture.codec_type = AVMEDIA_TYPE_VIDEO;
        picture.codec_id = tags.cover->png ? AV_CODEC_ID_PNG : AV_CODEC_ID_MJPEG;
        picture.width = tags.cover->width;
        picture.height = tags.cover->height;
        av_dict_set (&coverStream->metadata, "comment", "Cover (front)", 0);
    }

    return juce::Result::ok();
}

// Ogg takes the tag as a stream comment like its other tags, and an empty tag falls back to
// versionText().
void addSoftwareTag (AVFormatContext& muxer, AVStream& audio, Container container, const std::string& softwareTag)
{
    // An MP4's encoding tool (its "encoder" is libavformat's to set).
    av_dict_set (isOgg (container) ? &audio.metadata : &muxer.metadata, container == Container::m4a ? "encoding_tool" : "encoder",
                 softwareTag.empty() ? versionText().toRawUTF8() : softwareTag.c_str(), 0);
}

juce::Result writeCover (AVFormatContext& muxer, AVStream& coverStream, const CoverPicture& cover)
{
    AVPacket* packet = av_packet_alloc();

    // The packet is freed on either failure, so nothing is left behind when av_new_packet cannot
    // make room.
    if (packet == nullptr || av_new_packet (packet, (int) cover.bytes.size()) < 0)
    {
        av_packet_free (&packet);
        return juce::Result::fail ("out of memory");
    }

    std::copy (cover.bytes.begin(), cover.bytes.end(), packet->data);
    // One key packet at time zero on the cover stream; the packet is freed whether or not the
    // write succeeds.
    packet->stream_index = coverStream.index;
    packet->flags |= AV_PKT_FLAG_KEY;
    packet->pts = packet->dts = 0;
    const int written = av_write_frame (&muxer, packet);
    av_packet_free (&packet);
    return written < 0 ? juce::Result::fail ("cannot write the cover picture: " + ffmpegReason (written)) : juce::Result::ok();
}

} // namespace murlane::render
