// murlane-render: runs a WAV or FLAC file through MurlaneAudioProcessor, the
// class both plug-ins wrap, and writes the result.
//
// The processor is driven the way a host drives the plug-in: a mono/mono or
// stereo/stereo bus layout to match the file, the sample rate and block size
// announced before prepareToPlay(), the mode parameter set before the first
// block, then processBlock() on consecutive blocks of exactly N frames (the
// last one shorter). A host rendering the plug-in with the same block size
// therefore produces the same samples, bit for bit.
//
// The output is written to a temporary file next to the target and renamed
// into place only when everything succeeded, so a failed run leaves neither a
// partial file nor a damaged older output behind.

#include "AudioFileInput.h"
#include "AudioFileOutput.h"
#include "AudioFileWriting.h"
#include "FileRendering.h"
#include "OutputReplacement.h"
#include "RenderArguments.h"
#include "RenderMessages.h"
#include "plugin/MurlaneAudioProcessor.h"

#include <cmath>
#include <memory>

namespace
{

using namespace murlane::render;

int run (int argc, char** argv)
{
    Arguments args;

    if (const auto parsed = parseArguments (argc, argv, args); parsed.failed())
    {
        printError (parsed.getErrorMessage());
        return exitUsage;
    }

    if (args.showHelp)
    {
        printUsage (stdout);
        return exitOk;
    }

    MurlaneAudioProcessor processor;
    auto& parameter = processor.getModeParameter();
    float value = parameter.getDefaultNormalisedValue();

    if (const auto mode = resolveMode (args.modeText, parameter, value); mode.failed())
    {
        printError (mode.getErrorMessage());
        return exitUsage;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto input = cwd.getChildFile (args.inputPath);
    const auto output = cwd.getChildFile (args.outputPath);

    OutputFormat outputFormat;

    if (const auto chosen = chooseOutputFormat (output, outputFormat); chosen.failed())
    {
        printError (chosen.getErrorMessage());
        return exitUsage;
    }

    if (output.isDirectory())
    {
        printError ("cannot write output " + quoted (output.getFullPathName()) + ": it is a directory");
        return exitFailure;
    }

    std::unique_ptr<juce::AudioFormatReader> reader;

    if (const auto opened = openInput (input, reader); opened.failed())
    {
        printError (opened.getErrorMessage());
        return exitFailure;
    }

    const auto numChannels = static_cast<int> (reader->numChannels);

    if (numChannels < 1 || numChannels > 2)
    {
        printError ("input " + quoted (input.getFullPathName()) + " has " + juce::String (numChannels)
                    + " channels; only mono and stereo files can be rendered");
        return exitFailure;
    }

    if (! (reader->sampleRate > 0.0) || ! std::isfinite (reader->sampleRate))
    {
        printError ("input " + quoted (input.getFullPathName()) + " has no valid sample rate");
        return exitFailure;
    }

    // The host sets the parameter (e.g. from the project) before playback starts.
    parameter.setValueNotifyingHost (value);

    StreamHealth health;
    TemporaryOutput temporary (output);
    std::unique_ptr<juce::AudioFormatWriter> writer;

    {
        auto stream = std::make_unique<CheckedFileStream> (temporary.getFile(), health);

        if (! stream->openedOk())
        {
            printError ("cannot write output " + quoted (output.getFullPathName()) + ": " + health.message);
            return exitFailure;
        }

        std::unique_ptr<juce::OutputStream> baseStream (stream.release());
        writer = murlane::createAudioFileWriter (*outputFormat.format, baseStream, reader->sampleRate,
                                                 numChannels, outputFormat.bitsPerSample,
                                                 outputFormat.floatingPoint);

        if (writer == nullptr)
        {
            printError ("cannot write a " + outputFormat.format->getFormatName() + " with "
                        + juce::String (numChannels) + " channel(s) at " + juce::String (reader->sampleRate) + " Hz");
            return exitFailure;
        }
    }

    const auto rendered = render (processor, *reader, *writer, args.blockSize, health, input, output);

    // Finishing the file (header, last buffered bytes) happens when the writer goes.
    writer.reset();

    if (rendered.failed())
    {
        printError (rendered.getErrorMessage());
        return exitFailure;
    }

    if (health.failed)
    {
        printError ("cannot write output " + quoted (output.getFullPathName()) + ": " + health.message);
        return exitFailure;
    }

    if (const auto committed = temporary.commit(); committed.failed())
    {
        printError (committed.getErrorMessage());
        return exitFailure;
    }

    return exitOk;
}

} // namespace

int main (int argc, char** argv)
{
    return run (argc, argv);
}
