/*
 * Renders one audio file offline through the plugin's processor. It chooses the output format,
 * opens the input, begins replacing the output file and creates the writer on the descriptor the
 * replacement gives. It then reads, processes and writes in chunks made of whole blocks, and
 * finally finishes the writer and commits the replacement. The report is reset first and filled as
 * the data passes. Each failure returns a message naming the file concerned, and once progress has
 * started it is always closed as failed before returning.
 */
#include "FileRendering.h"
#include "AudioFileInput.h"
#include "AudioFileOutput.h"
#include "OutputReplacement.h"
#include "RenderMessages.h"
#include "RenderProgress.h"
#include "plugin/MurlaneAudioProcessor.h"

#include <chrono>
#include <memory>

namespace murlane::render
{

namespace
{

    // Frames read, processed and written per file access (rounded to whole blocks).
    constexpr int framesPerChunk = 1 << 16;

    // Returns an empty string when the header gives no count or the right one. Example: a claim of
    // 1000 with 900 found gives "its header claims 1000 frames, but it holds 900: the 900 frames
    // there are rendered".
    juce::String describeLength (const std::optional<juce::int64>& claimed, juce::int64 found)
    {
        if (! claimed.has_value() || *claimed == found)
            return {};

        return "its header claims " + juce::String (*claimed) + " frames, but it holds " + juce::String (found)
            + (found < *claimed ? ": the " + juce::String (found) + " frames there are rendered"
                                : ": all " + juce::String (found) + " are rendered");
    }

    // Sets the mode, the bus layout (mono for one channel, stereo otherwise), then the rate and
    // block size, with prepareToPlay last. It returns false only when the layout is refused.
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

} // namespace

juce::Result renderFile (const juce::File& inputFile, const juce::File& outputFile, const RenderSettings& settings,
                         FileRenderReport& report)
{
    const auto started = std::chrono::steady_clock::now();
    // The report is reset so that a failed call leaves no values from an earlier file.
    report = {};

    OutputFormat format;

    // The output name is checked before any file is opened, so a wrong extension fails without
    // touching the disk.
    if (const auto chosen = chooseOutputFormat (outputFile, format); chosen.failed())
        return chosen;

    std::unique_ptr<AudioFileInput> input;

    if (const auto opened = openAudioFileInput (inputFile, input); opened.failed())
        return opened;

    const auto cannotRead = [&inputFile] (const juce::String& reason) {
        return juce::Result::fail ("cannot read input " + quoted (inputFile.getFullPathName()) + ": " + reason);
    };
    const auto cannotWrite = [&outputFile] (const juce::String& reason) {
        return juce::Result::fail ("cannot write output " + quoted (outputFile.getFullPathName()) + ": " + reason);
    };

    const int numChannels = input->getNumChannels();
    const double sampleRate = input->getSampleRate();
    report.numChannels = numChannels;
    report.sampleRate = sampleRate;

    std::unique_ptr<OutputReplacement> replacement;

    if (const auto begun = OutputReplacement::begin (outputFile, replacement); begun.failed())
        return begun;

    std::unique_ptr<AudioFileOutput> output;

    // The writer works on the replacement's descriptor, and commit comes only after the writer has
    // finished.
    if (const auto created = AudioFileOutput::create (replacement->getFileDescriptor(), format, sampleRate, numChannels,
                                                      input->getExpectedFrames(), output);
        created.failed())
        return cannotWrite (created.getErrorMessage());

    MurlaneAudioProcessor processor;

    if (! prepare (processor, numChannels, sampleRate, settings))
        return juce::Result::fail ("the processor refused a bus layout of " + juce::String (numChannels) + " channel(s)");

    // The chunk is a whole number of blocks, at least one. A block size of 512 gives 65536 frames,
    // 1000 gives 65000, and 100000 gives a single block of 100000 frames.
    const int chunkFrames = juce::jmax (1, framesPerChunk / settings.blockSize) * settings.blockSize;
    juce::AudioBuffer<float> chunk (numChannels, chunkFrames);
    juce::MidiBuffer midi;
    // An input that gives no expected length starts progress at 0.
    Progress progress (input->getExpectedFrames().value_or (0), sampleRate, settings.showProgress);

    for (;;)
    {
        int frames = 0;

        if (const auto read = input->read (chunk.getArrayOfWritePointers(), chunkFrames, frames); read.failed())
        {
            progress.finish (false);
            return cannotRead (read.getErrorMessage());
        }

        // Zero frames read marks the end of the input.
        if (frames == 0)
            break;

        // The input is recorded before processing, because processing overwrites the chunk in
        // place.
        report.input.add (chunk, frames);

        for (int start = 0; start < frames; start += settings.blockSize)
        {
            // This buffer points into the chunk's memory without copying it, so processBlock
            // writes its result back into the chunk. The last block may be shorter: 1000 frames
            // with blocks of 512 give 512 and then 488.
            juce::AudioBuffer<float> block (chunk.getArrayOfWritePointers(), numChannels, start,
                                            juce::jmin (settings.blockSize, frames - start));
            processor.processBlock (block, midi);
        }

        report.output.add (chunk, frames);

        if (const auto written = output->write (chunk, frames); written.failed())
        {
            progress.finish (false);
            return cannotWrite (written.getErrorMessage());
        }

        report.frames += frames;
        progress.update (report.frames);
    }

    processor.releaseResources();

    // The writer is finished before the commit, so the commit is reached only when every write,
    // including the last, succeeded.
    if (const auto finished = output->finish(); finished.failed())
    {
        progress.finish (false);
        return cannotWrite (finished.getErrorMessage());
    }

    if (const auto committed = replacement->commit(); committed.failed())
    {
        progress.finish (false);
        return committed;
    }

    progress.finish (true);

    // Notes from the input, and the length note, are added only once the render has succeeded.
    report.notes = input->getNotes();

    if (const auto length = describeLength (input->getClaimedFrames(), report.frames); length.isNotEmpty())
        report.notes.add (length);

    report.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    return juce::Result::ok();
}

} // namespace murlane::render
