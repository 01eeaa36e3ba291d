#include "AudioFileInput.h"
#include "ContainerHeader.h"
#include "FlacInput.h"
#include "OggPageCheck.h"
#include "tools/render/common/RenderMessages.h"
#include "SndfileInput.h"

#include "FileDescriptorStream.h"

#include <FLAC/metadata.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace murlane::render
{

namespace
{

    /** True for a native FLAC file, an ID3v2 tag before it or not (libFLAC's
        metadata reader skips the tag). */
    bool isNativeFlac (const FilePath& file)
    {
        FLAC__StreamMetadata streamInfo;
        return FLAC__metadata_get_streaminfo (file.c_str(), &streamInfo) != 0;
    }

    juce::Result tooManyChannels (const FilePath& file, int numChannels)
    {
        return juce::Result::fail ("input " + quoted (file.shown()) + " has " + juce::String (numChannels)
                                   + " channels; only mono and stereo files can be rendered");
    }

} // namespace

juce::Result openAudioFileInput (const FilePath& file, std::unique_ptr<AudioFileInput>& input)
{
    const auto name = quoted (file.shown());
    const auto cannotRead = [&name] (const juce::String& reason) {
        return juce::Result::fail ("cannot read input " + name + ": " + reason);
    };

    struct stat status
    {
    };

    if (::stat (file.c_str(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? juce::Result::fail ("input file " + name + " does not exist")
                                                   : cannotRead (std::strerror (errno));

    if (S_ISDIR (status.st_mode))
        return juce::Result::fail ("input " + name + " is a directory");

    // A pipe would block the opening, and the decoders need to seek.
    if (! S_ISREG (status.st_mode))
        return juce::Result::fail ("input " + name + " is not a regular file");

    std::unique_ptr<FileDescriptorStream> stream;

    if (const auto opened = FileDescriptorStream::open (file, stream); opened.failed())
        return cannotRead (opened.getErrorMessage());

    juce::Result opened = juce::Result::ok();

    if (isNativeFlac (file))
    {
        opened = FlacInput::open (std::move (stream), FlacInput::Container::native, input);
    }
    else if (startsWithOggPage (*stream))
    {
        const auto pages = checkOggPages (*stream);

        if (pages.refusal.isNotEmpty())
            return cannotRead (pages.refusal);

        opened = pages.carriesFlac ? FlacInput::open (std::move (stream), FlacInput::Container::ogg, input)
                                   : SndfileInput::open (std::move (stream), {}, input);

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

        opened = SndfileInput::open (std::move (stream), header, input);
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
