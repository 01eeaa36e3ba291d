/*
 * Writes a FLAC with tags in two passes. Samples go through a SndfileWriter into a scratch file.
 * finish then reads that file's metadata chain with libFLAC, adds Vorbis comments for the text
 * tags and chapters plus a front-cover PICTURE block, and writes the whole file anew into the
 * caller's descriptor. libFLAC does its I/O through stdio streams opened on duplicated
 * descriptors, so closing those streams leaves the originals open. Nothing reaches the output
 * before finish.
 */
#include "TaggedFlacWriter.h"
#include "TagCapacity.h"

#include <FLAC/metadata.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <unistd.h>

namespace murlane::render
{

namespace
{

    // Every text key that reaches addTags must be in this table, since at() throws
    // std::out_of_range for any other.
    const std::map<std::string, const char*>& vorbisNames()
    {
        static const std::map<std::string, const char*> names {
            { "title", "TITLE" },
            { "artist", "ARTIST" },
            { "album", "ALBUM" },
            { "album_artist", "ALBUMARTIST" },
            { "date", "DATE" },
            { "genre", "GENRE" },
            { "track", "TRACKNUMBER" },
            { "comment", "COMMENT" },
            { "language", "LANGUAGE" },
        };
        return names;
    }

    //==============================================================================
    // libFLAC's I/O through stdio streams on copies of our descriptors.
    size_t readFile (void* data, size_t size, size_t count, FLAC__IOHandle file)
    {
        return std::fread (data, size, count, static_cast<std::FILE*> (file));
    }

    size_t writeFile (const void* data, size_t size, size_t count, FLAC__IOHandle file)
    {
        return std::fwrite (data, size, count, static_cast<std::FILE*> (file));
    }

    int seekFile (FLAC__IOHandle file, FLAC__int64 offset, int whence)
    {
        return ::fseeko (static_cast<std::FILE*> (file), (off_t) offset, whence);
    }

    FLAC__int64 tellFile (FLAC__IOHandle file)
    {
        return (FLAC__int64)::ftello (static_cast<std::FILE*> (file));
    }

    int atEndOfFile (FLAC__IOHandle file)
    {
        return std::feof (static_cast<std::FILE*> (file));
    }

    // The close callback is null because the File owners close the streams, not libFLAC.
    constexpr FLAC__IOCallbacks fileCallbacks { readFile, writeFile, seekFile, tellFile, atEndOfFile, nullptr };

    struct FileCloser
    {
        void operator() (std::FILE* file) const { std::fclose (file); }
    };

    using File = std::unique_ptr<std::FILE, FileCloser>;

    File streamOf (int descriptor, const char* mode)
    {
        // The duplicate lets fclose close only the copy, and close-on-exec keeps it out of any
        // child process. If fdopen fails the copy is closed, and an empty File signals the
        // failure.
        const int copy = ::fcntl (descriptor, F_DUPFD_CLOEXEC, 0);
        std::FILE* file = copy >= 0 ? ::fdopen (copy, mode) : nullptr;

        if (file == nullptr && copy >= 0)
            ::close (copy);

        return File (file);
    }

    //==============================================================================
    struct ChainDeleter
    {
        void operator() (FLAC__Metadata_Chain* chain) const { FLAC__metadata_chain_delete (chain); }
    };

    struct IteratorDeleter
    {
        void operator() (FLAC__Metadata_Iterator* iterator) const { FLAC__metadata_iterator_delete (iterator); }
    };

    bool appendComment (FLAC__StreamMetadata* block, const char* name, const std::string& value)
    {
        // The entry is built from name and value, and appending with copy set to false hands it to
        // the block.
        FLAC__StreamMetadata_VorbisComment_Entry entry {};
        return FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair (&entry, name, value.c_str())
            && FLAC__metadata_object_vorbiscomment_append_comment (block, entry, false);
    }

    FLAC__StreamMetadata* makePicture (const CoverPicture& cover)
    {
        auto* picture = FLAC__metadata_object_new (FLAC__METADATA_TYPE_PICTURE);

        if (picture == nullptr)
            return nullptr;

        // The picture type is always front cover and the depth is always 24. Width and height come
        // from the cover.
        picture->data.picture.type = FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER;
        picture->data.picture.width = (FLAC__uint32) cover.width;
        picture->data.picture.height = (FLAC__uint32) cover.height;
        picture->data.picture.depth = 24;
        picture->data.picture.colors = 0;
        // The MIME type is copied into a local string because the setter takes a non-const
        // pointer. With copy set to true, libFLAC keeps its own copy of the type, the empty
        // description and the image bytes, so the cover itself is not changed.
        std::string mime = cover.mimeType();
        FLAC__byte noDescription[] = { 0 };

        if (! FLAC__metadata_object_picture_set_mime_type (picture, mime.data(), true)
            || ! FLAC__metadata_object_picture_set_description (picture, noDescription, true)
            || ! FLAC__metadata_object_picture_set_data (picture, const_cast<FLAC__byte*> (cover.bytes.data()),
                                                         (FLAC__uint32) cover.bytes.size(), true))
        {
            // Deleting on any failed setter frees the half-built block.
            FLAC__metadata_object_delete (picture);
            return nullptr;
        }

        return picture;
    }

    /** Adds the tags to the chain's comment block (made where there is none) and the picture after it. */
    bool addTags (FLAC__Metadata_Chain* chain, const MediaTags& tags)
    {
        std::unique_ptr<FLAC__Metadata_Iterator, IteratorDeleter> iterator (FLAC__metadata_iterator_new());

        if (iterator == nullptr)
            return false;

        FLAC__metadata_iterator_init (iterator.get(), chain);

        // Walks the blocks looking for the comment block. When none is found, the iterator goes
        // back to STREAMINFO (the first block), and a new comment block is inserted after it. The
        // iterator then points at that new block.
        while (FLAC__metadata_iterator_get_block_type (iterator.get()) != FLAC__METADATA_TYPE_VORBIS_COMMENT)
        {
            if (! FLAC__metadata_iterator_next (iterator.get()))
            {
                // No comments yet: a block of them after STREAMINFO.
                FLAC__metadata_iterator_init (iterator.get(), chain);
                auto* comments = FLAC__metadata_object_new (FLAC__METADATA_TYPE_VORBIS_COMMENT);

                if (comments == nullptr || ! FLAC__metadata_iterator_insert_block_after (iterator.get(), comments))
                    return false;

                break;
            }
        }

        auto* comments = FLAC__metadata_iterator_get_block (iterator.get());

        for (const auto& [key, value] : tags.text)
            if (! appendComment (comments, vorbisNames().at (key), value))
                return false;

        for (size_t i = 0; i < tags.chapters.size(); ++i)
        {
            char name[32];
            // Chapters are numbered from 000. For example, chapter 2 starting at 65 s gives
            // CHAPTER002=00:01:05.000 and CHAPTER002NAME=its title.
            std::snprintf (name, sizeof (name), "CHAPTER%03u", (unsigned) i);

            if (! appendComment (comments, name, chapterTimeText (tags.chapters[i].startMilliseconds)))
                return false;

            std::snprintf (name, sizeof (name), "CHAPTER%03uNAME", (unsigned) i);

            if (! appendComment (comments, name, tags.chapters[i].title))
                return false;
        }

        if (! tags.cover.has_value())
            return true;

        auto* picture = makePicture (*tags.cover);
        // The iterator still points at the comment block, so the picture follows the comments.
        return picture != nullptr && FLAC__metadata_iterator_insert_block_after (iterator.get(), picture);
    }

} // namespace

TaggedFlacWriter::TaggedFlacWriter (int outputDescriptorToUse, const MediaTags& tagsToWrite)
    : outputDescriptor (outputDescriptorToUse), tags (tagsToWrite)
{
}

juce::Result TaggedFlacWriter::create (int fileDescriptor, const OutputFormat& format, double sampleRate, int numChannels,
                                       std::optional<juce::int64> expectedFrames, const MediaTags& tags,
                                       std::unique_ptr<AudioFileWriter>& result, const std::string& softwareTag)
{
    std::unique_ptr<TaggedFlacWriter> made (new TaggedFlacWriter (fileDescriptor, tags));

    // The scratch file holds the untagged FLAC, and the output descriptor is not touched until
    // finish.
    if (const auto created = ScratchFile::create (made->untagged); created.failed())
        return created;

    // Empty tags are passed here, so this file carries only the software tag, and all other tags
    // go in at finish.
    if (const auto created = SndfileWriter::create (made->untagged->getFileDescriptor(), format, sampleRate, numChannels,
                                                    expectedFrames, {}, made->flac, softwareTag);
        created.failed())
        return created;

    result = std::move (made);
    return juce::Result::ok();
}

juce::Result TaggedFlacWriter::write (const juce::AudioBuffer<float>& samples, int numFrames)
{
    return flac->write (samples, numFrames);
}

juce::Result TaggedFlacWriter::finish()
{
    // The inner finish closes libsndfile's handle, so the scratch file is complete before libFLAC
    // reads it.
    if (const auto finished = flac->finish(); finished.failed())
        return finished;

    return writeTagged();
}

juce::Result TaggedFlacWriter::writeTagged()
{
    const auto failed = [] (const char* what) { return juce::Result::fail (juce::String ("cannot add the tags: ") + what); };
    std::unique_ptr<FLAC__Metadata_Chain, ChainDeleter> chain (FLAC__metadata_chain_new());
    auto input = streamOf (untagged->getFileDescriptor(), "rb");
    auto output = streamOf (outputDescriptor, "wb");

    if (chain == nullptr || input == nullptr || output == nullptr)
        return failed ("out of memory");

    // The duplicate shares the scratch descriptor's file offset, which sits at the end after
    // writing, so the stream is rewound first.
    std::rewind (input.get());

    if (! FLAC__metadata_chain_read_with_callbacks (chain.get(), input.get(), fileCallbacks) || ! addTags (chain.get(), tags))
        return failed (FLAC__Metadata_ChainStatusString[FLAC__metadata_chain_status (chain.get())]);

    // The tags make the metadata grow, so the whole file is written anew:
    // into the output, from the untagged file.
    errno = 0;

    // A rewrite is required here: with no padding, libFLAC must report that the grown metadata
    // needs a new file. It then writes the new metadata and copies the audio from the input stream
    // into the output stream. fflush is checked because the later fclose of the output stream
    // reports no error.
    if (! FLAC__metadata_chain_check_if_tempfile_needed (chain.get(), false)
        || ! FLAC__metadata_chain_write_with_callbacks_and_tempfile (chain.get(), false, input.get(), fileCallbacks, output.get(),
                                                                     fileCallbacks)
        || std::fflush (output.get()) != 0)
        return errno != 0 ? juce::Result::fail (std::strerror (errno))
                          : failed (FLAC__Metadata_ChainStatusString[FLAC__metadata_chain_status (chain.get())]);

    return juce::Result::ok();
}

} // namespace murlane::render
