#include "FileRendering.h"
#include "plugin/MurlaneAudioProcessor.h"
#include "tools/render/common/RenderMessages.h"
#include "tools/render/input/AudioFileInput.h"
#include "tools/render/output/OutputReplacement.h"
#include "tools/render/output/SndfileWriter.h"

#include <chrono>
#include <memory>

namespace murlane::render
{

namespace
{

    // Frames read, processed and written per file access (rounded to whole blocks).
    constexpr int framesPerChunk = 1 << 16;

    juce::String describeLength (const std::optional<juce::int64>& claimed, juce::int64 found)
    {
        if (! claimed.has_value() || *claimed == found)
            return {};

        return "its header claims " + juce::String (*claimed) + " frames, but it holds " + juce::String (found)
            + (found < *claimed ? ": the " + juce::String (found) + " frames there are rendered"
                                : ": all " + juce::String (found) + " are rendered");
    }

    bool prepare (MurlaneAudioProcessor& processor, int numChannels, double sampleRate, const RenderSettings& settings)
    {
        // The host sets the parameter (e.g. from the project) before playback starts.
        processor.getModeParameter().setValueNotifyingHost (settings.modeValue);

        const auto channelSet = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (channelSet);
        layout.outputBuses.add (channelSet);
        if (! processor.setBusesLayout (layout))
            return false;

        processor.setRateAndBufferSizeDetails (sampleRate, settings.blockSize);
        processor.setNonRealtime (true);
        processor.prepareToPlay (sampleRate, settings.blockSize);
        return true;
    }

    /** The processor over a chunk, in consecutive blocks of the block size. */
    void runChain (MurlaneAudioProcessor& processor, juce::AudioBuffer<float>& chunk, int frames, int blockSize)
    {
        juce::MidiBuffer midi;

        for (int start = 0; start < frames; start += blockSize)
        {
            juce::AudioBuffer<float> block (chunk.getArrayOfWritePointers(), chunk.getNumChannels(), start,
                                            juce::jmin (blockSize, frames - start));
            processor.processBlock (block, midi);
        }
    }

    /** The processed chunk on its way to the output file. Whatever acts on
        the rendered audio or measures it comes here, in order; today that is
        the output's level statistics alone. */
    void afterChain (const juce::AudioBuffer<float>& chunk, int frames, FileRenderReport& report)
    {
        report.output.add (chunk, frames);
    }

    /** Tells the observer (if any) how the render ended, once. */
    struct Ending
    {
        RenderObserver* observer;
        bool completed = false;

        ~Ending()
        {
            if (observer != nullptr)
                observer->finished (completed);
        }
    };

} // namespace

juce::Result renderFile (const FilePath& inputFile, const FilePath& outputFile, const RenderSettings& settings,
                         FileRenderReport& report, RenderObserver* observer)
{
    const auto started = std::chrono::steady_clock::now();
    report = {};

    OutputFormat format;

    if (const auto chosen = chooseOutputFormat (outputFile, format); chosen.failed())
        return chosen;

    std::unique_ptr<AudioFileInput> input;

    if (const auto opened = openAudioFileInput (inputFile, input); opened.failed())
        return opened;

    const auto cannotRead = [&inputFile] (const juce::String& reason) {
        return juce::Result::fail ("cannot read input " + quoted (inputFile.shown()) + ": " + reason);
    };
    const auto cannotWrite = [&outputFile] (const juce::String& reason) {
        return juce::Result::fail ("cannot write output " + quoted (outputFile.shown()) + ": " + reason);
    };

    const int numChannels = input->getNumChannels();
    const double sampleRate = input->getSampleRate();
    report.numChannels = numChannels;
    report.sampleRate = sampleRate;

    std::unique_ptr<OutputReplacement> replacement;

    if (const auto begun = OutputReplacement::begin (outputFile, replacement); begun.failed())
        return begun;

    std::unique_ptr<SndfileWriter> output;

    if (const auto created = SndfileWriter::create (replacement->getFileDescriptor(), format, sampleRate, numChannels,
                                                    input->getExpectedFrames(), output);
        created.failed())
        return cannotWrite (created.getErrorMessage());

    MurlaneAudioProcessor processor;

    if (! prepare (processor, numChannels, sampleRate, settings))
        return juce::Result::fail ("the processor refused a bus layout of " + juce::String (numChannels) + " channel(s)");

    const int chunkFrames = juce::jmax (1, framesPerChunk / settings.blockSize) * settings.blockSize;
    juce::AudioBuffer<float> chunk (numChannels, chunkFrames);

    if (observer != nullptr)
        observer->started (input->getExpectedFrames(), sampleRate);

    Ending ending { observer };

    for (;;)
    {
        int frames = 0;

        if (const auto read = input->read (chunk.getArrayOfWritePointers(), chunkFrames, frames); read.failed())
            return cannotRead (read.getErrorMessage());

        if (frames == 0)
            break;

        report.input.add (chunk, frames);
        runChain (processor, chunk, frames, settings.blockSize);
        afterChain (chunk, frames, report);

        if (const auto written = output->write (chunk, frames); written.failed())
            return cannotWrite (written.getErrorMessage());

        report.frames += frames;

        if (observer != nullptr)
            observer->advanced (report.frames);
    }

    processor.releaseResources();

    if (const auto finished = output->finish(); finished.failed())
        return cannotWrite (finished.getErrorMessage());

    if (const auto committed = replacement->commit(); committed.failed())
        return committed;

    ending.completed = true;
    report.notes = input->getNotes();

    if (const auto length = describeLength (input->getClaimedFrames(), report.frames); length.isNotEmpty())
        report.notes.add (length);

    report.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    return juce::Result::ok();
}

} // namespace murlane::render
