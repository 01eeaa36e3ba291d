/*
 * Opens an input file as an audio reader by offering one stream first to the WAV parser and then
 * to the FLAC parser, so the format is recognised from the content rather than the name. Missing
 * files, directories and unreadable files are caught first, each with its own message.
 */
#include "AudioFileInput.h"
#include "RenderMessages.h"

namespace murlane::render
{

juce::Result openInput (const juce::File& input, std::unique_ptr<juce::AudioFormatReader>& reader)
{
    if (! input.exists())
        return juce::Result::fail ("input file " + quoted (input.getFullPathName()) + " does not exist");

    if (input.isDirectory())
        return juce::Result::fail ("input " + quoted (input.getFullPathName()) + " is a directory");

    auto stream = std::make_unique<juce::FileInputStream> (input);

    if (stream->failedToOpen())
        return juce::Result::fail ("cannot read input " + quoted (input.getFullPathName()) + ": "
                                   + stream->getStatus().getErrorMessage());

    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;

    for (juce::AudioFormat* format : { static_cast<juce::AudioFormat*> (&wav), static_cast<juce::AudioFormat*> (&flac) })
    {
        // With false, a parser that rejects the stream leaves it with us, so it can be offered to
        // the next parser.
        reader.reset (format->createReaderFor (stream.get(), false));

        if (reader != nullptr)
        {
            // The reader deletes the stream, so the unique_ptr must give it up to avoid a second
            // delete.
            stream.release(); // now owned by the reader
            return juce::Result::ok();
        }

        // A failed attempt may have read part of the header, so the next parser starts again from
        // the beginning.
        stream->setPosition (0);
    }

    return juce::Result::fail ("cannot read input " + quoted (input.getFullPathName())
                               + ": not a WAV or FLAC file, or damaged");
}

} // namespace murlane::render
