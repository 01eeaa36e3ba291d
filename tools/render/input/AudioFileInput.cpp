#include "AudioFileInput.h"
#include "ContainerHeader.h"
#include "FfmpegInput.h"
#include "FlacInput.h"
#include "OggPageCheck.h"
#include "tools/render/common/RenderMessages.h"
#include "SndfileInput.h"
#include "StandardInput.h"

#include "FileDescriptorStream.h"
#include "HeaderBytes.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace murlane::render
{

namespace
{

    constexpr int id3HeaderSize = 10;
    constexpr int id3FooterFlag = 0x10;

    /** The offset after an ID3v2 tag at the start of the stream, or 0 without one. */
    juce::int64 skipId3Tag (juce::InputStream& stream)
    {
        header::Byte bytes[id3HeaderSize] = {};

        if (! header::readAt (stream, 0, bytes, id3HeaderSize) || std::memcmp (bytes, "ID3", 3) != 0)
            return 0;

        // The size is stored in four bytes of seven bits each.
        const juce::int64 size = ((juce::int64) (bytes[6] & 0x7f) << 21) | ((bytes[7] & 0x7f) << 14)
            | ((bytes[8] & 0x7f) << 7) | (bytes[9] & 0x7f);
        return id3HeaderSize + size + ((bytes[5] & id3FooterFlag) != 0 ? id3HeaderSize : 0);
    }

    /** True for a native FLAC file: "fLaC" at the start, or right after an
        ID3v2 tag. Decided on the stream's first bytes only (libFLAC's own
        search would read a file that is no FLAC to its end, and can take the
        "fLaC" inside an Ogg FLAC's first page for a native stream). */
    bool startsWithNativeFlac (juce::InputStream& stream)
    {
        header::Byte marker[4] = {};
        return header::readAt (stream, skipId3Tag (stream), marker, 4) && header::hasId (marker, "fLaC");
    }

    juce::Result tooManyChannels (const FilePath& file, int numChannels)
    {
        return juce::Result::fail ("input " + quoted (file.shown()) + " has " + juce::String (numChannels)
                                   + " channels; only mono and stereo files can be rendered");
    }

    /** Checks a named input before it is opened. */
    juce::Result checkNamedInput (const FilePath& file)
    {
        const auto name = quoted (file.shown());

        struct stat status
        {
        };

        if (::stat (file.c_str(), &status) != 0)
            return errno == ENOENT || errno == ENOTDIR ? juce::Result::fail ("input file " + name + " does not exist")
                                                       : cannotReadInput (file.shown(), std::strerror (errno));

        if (S_ISDIR (status.st_mode))
            return juce::Result::fail ("input " + name + " is a directory");

        // A pipe would block the opening, and the decoders need to seek.
        if (! S_ISREG (status.st_mode))
            return juce::Result::fail ("input " + name + " is not a regular file");

        return juce::Result::ok();
    }

} // namespace

juce::Result openAudioFileInput (const FilePath& file, std::unique_ptr<AudioFileInput>& input)
{
    const auto cannotRead = [&file] (const juce::String& reason) { return cannotReadInput (file.shown(), reason); };

    if (! isStandardInput (file))
        if (const auto checked = checkNamedInput (file); checked.failed())
            return checked;

    std::unique_ptr<FileDescriptorStream> stream;

    if (const auto opened = openInputStream (file, stream); opened.failed())
        return cannotRead (opened.getErrorMessage());

    juce::Result opened = juce::Result::ok();
    bool unrecognised = false; // by libsndfile, in a file that is none of the containers walked here

    if (startsWithNativeFlac (*stream))
    {
        opened = FlacInput::open (std::move (stream), FlacInput::Container::native, input);
    }
    else if (startsWithOggPage (*stream))
    {
        const auto pages = checkOggPages (*stream);

        if (pages.refusal.isNotEmpty())
            return cannotRead (pages.refusal);

        opened = pages.carriesFlac ? FlacInput::open (std::move (stream), FlacInput::Container::ogg, input)
                                   : SndfileInput::open (std::move (stream), {}, input, &unrecognised);

        if (opened.wasOk() && pages.note.isNotEmpty())
            input->addNote (pages.note);
    }
    else
    {
        const auto header = inspectContainerHeader (*stream);

        if (header.numChannels > maxInputChannels)
            return tooManyChannels (file, header.numChannels);

        if (header.refusal.isNotEmpty())
            return cannotRead (header.refusal);

        opened = SndfileInput::open (std::move (stream), header, input, header.numChannels == 0 ? &unrecognised : nullptr);
    }

    // What libsndfile knows no format in goes to FFmpeg's libraries.
    if (unrecognised)
    {
        if (const auto reopened = openInputStream (file, stream); reopened.failed())
            return cannotRead (reopened.getErrorMessage());

        opened = FfmpegInput::open (std::move (stream), nullptr, input);
    }

    if (opened.failed())
    {
        input.reset();
        return cannotRead (opened.getErrorMessage());
    }

    if (input->getNumChannels() > maxInputChannels)
    {
        const auto numChannels = input->getNumChannels();
        input.reset();
        return tooManyChannels (file, numChannels);
    }

    return juce::Result::ok();
}

} // namespace murlane::render
