#include "AudioFileInput.h"
#include "ContainerHeader.h"
#include "FlacInput.h"
#include "OggPageCheck.h"
#include "tools/render/common/RenderMessages.h"
#include "SndfileInput.h"

#include <cstring>

#include <sys/stat.h>

namespace murlane::render
{

namespace
{

    constexpr int id3HeaderSize = 10;
    constexpr int id3FooterFlag = 0x10;
    constexpr int oggFirstPacketOffset = 28; // where the first page of a one-segment stream starts its packet

    /** The offset after an ID3v2 tag at the start of the stream, or 0 without one. */
    juce::int64 skipId3Tag (juce::InputStream& stream)
    {
        unsigned char header[id3HeaderSize] = {};

        if (! stream.setPosition (0) || stream.read (header, id3HeaderSize) != id3HeaderSize
            || std::memcmp (header, "ID3", 3) != 0)
            return 0;

        // The size is stored in four bytes of seven bits each.
        const juce::int64 size = ((juce::int64) (header[6] & 0x7f) << 21) | ((header[7] & 0x7f) << 14)
            | ((header[8] & 0x7f) << 7) | (header[9] & 0x7f);
        return id3HeaderSize + size + ((header[5] & id3FooterFlag) != 0 ? id3HeaderSize : 0);
    }

    bool hasBytesAt (juce::InputStream& stream, juce::int64 offset, const char* bytes, int numBytes)
    {
        char found[8] = {};
        return stream.setPosition (offset) && stream.read (found, numBytes) == numBytes
            && std::memcmp (found, bytes, (size_t) numBytes) == 0;
    }

    juce::Result tooManyChannels (const juce::File& file, int numChannels)
    {
        return juce::Result::fail ("input " + quoted (file.getFullPathName()) + " has " + juce::String (numChannels)
                                   + " channels; only mono and stereo files can be rendered");
    }

} // namespace

juce::Result openAudioFileInput (const juce::File& file, std::unique_ptr<AudioFileInput>& input)
{
    const auto name = quoted (file.getFullPathName());
    const auto cannotRead = [&name] (const juce::String& reason) {
        return juce::Result::fail ("cannot read input " + name + ": " + reason);
    };

    if (! file.exists())
        return juce::Result::fail ("input file " + name + " does not exist");

    if (file.isDirectory())
        return juce::Result::fail ("input " + name + " is a directory");

    // A pipe would block the opening, and the decoders need to seek.
    if (struct stat status {}; ::stat (file.getFullPathName().toRawUTF8(), &status) == 0 && ! S_ISREG (status.st_mode))
        return juce::Result::fail ("input " + name + " is not a regular file");

    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (stream->failedToOpen())
        return cannotRead (stream->getStatus().getErrorMessage());

    juce::Result opened = juce::Result::ok();

    if (hasBytesAt (*stream, skipId3Tag (*stream), "fLaC", 4))
    {
        opened = FlacInput::open (std::move (stream), FlacInput::Container::native, input);
    }
    else if (startsWithOggPage (*stream))
    {
        const auto pages = checkOggPages (*stream);

        if (pages.refusal.isNotEmpty())
            return cannotRead (pages.refusal);

        const bool oggFlac = hasBytesAt (*stream, oggFirstPacketOffset, "\x7f"
                                                                        "FLAC",
                                         5);
        opened = oggFlac ? FlacInput::open (std::move (stream), FlacInput::Container::ogg, input)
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
