/*
 * Runs one pass over an input file. A fresh processor is prepared for the file's channel count and
 * rate when the plan asks for the chain. Chunks of whole blocks are then read, directly or through
 * the noise reduction, and scanned, metered and scaled by the input gain. Each chunk is processed
 * block by block and handed to the plan's output. Both read paths share one observe callback, so
 * the check and meter see the samples as they are in the file.
 */
#include "RenderPass.h"
#include "DenoisedInput.h"
#include "plugin/MurlaneAudioProcessor.h"
#include "tools/render/common/RenderMessages.h"
#include "tools/render/input/ImplausibleSamples.h"

#include <memory>

namespace murlane::render
{

namespace
{

    // Frames read, processed and written per file access (rounded to whole blocks).
    constexpr int framesPerChunk = 1 << 16;

    // The mode is set before the layout and prepareToPlay, so the processor is prepared with it.
    // One channel gets a mono layout and any other count a stereo one; false when the processor
    // rejects it.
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

        // Non-realtime rendering at the block size the chunks will be cut into, set before
        // prepareToPlay.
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
            // A view onto the chunk's channels from start, so the processor's output replaces the
            // chunk in place. The last block is shorter when frames is not a multiple: 1000 frames
            // in blocks of 512 give 512 then 488.
            juce::AudioBuffer<float> block (chunk.getArrayOfWritePointers(), chunk.getNumChannels(), start,
                                            juce::jmin (blockSize, frames - start));
            processor.processBlock (block, midi);
        }
    }

} // namespace

juce::Result runPass (const FilePath& inputFile, AudioFileInput& input, const RenderSettings& settings, const PassPlan& plan,
                      juce::int64& frames)
{
    const int numChannels = input.getNumChannels();
    std::unique_ptr<MurlaneAudioProcessor> processor;

    if (plan.runChain)
    {
        processor = std::make_unique<MurlaneAudioProcessor>();

        if (! prepare (*processor, numChannels, input.getSampleRate(), settings))
            return juce::Result::fail ("the processor refused a bus layout of " + juce::String (numChannels) + " channel(s)");
    }

    // Chunks are whole blocks: a block size of 512 gives 65536 / 512 = 128 blocks, 65536 frames. A
    // block size above 65536 still gives one block per chunk.
    const int chunkFrames = juce::jmax (1, framesPerChunk / settings.blockSize) * settings.blockSize;
    juce::AudioBuffer<float> chunk (numChannels, chunkFrames);
    ImplausibleSamples implausible;
    frames = 0;

    // What is read is checked and measured as it is in the file.
    const auto observe = [&] (const float* const* channels, int count) {
        implausible.scan (channels, numChannels, count);

        if (plan.inputMeter != nullptr)
            plan.inputMeter->addPlanar (channels, count);
    };

    std::unique_ptr<DenoisedInput> denoised;

    if (plan.denoise.has_value())
    {
        try
        {
            // The denoiser calls observe on what it reads and applies inputGain itself, so the
            // loop below must not do either again.
            denoised = std::make_unique<DenoisedInput> (input, *plan.denoise, observe, plan.inputGain);
        }
        catch (const std::exception& e)
        {
            return juce::Result::fail ("cannot reduce the noise of input " + quoted (inputFile.shown()) + ": " + e.what());
        }
    }

    for (;;)
    {
        int read = 0;

        if (const auto result = (denoised != nullptr ? *denoised : input).read (chunk.getArrayOfWritePointers(), chunkFrames, read);
            result.failed())
            return cannotReadInput (inputFile.shown(), result.getErrorMessage());

        // A read of zero frames marks the end of the input.
        if (read == 0)
            break;

        // (The noise reduction levels what it reads itself: before the stage.)
        if (denoised == nullptr)
        {
            observe (chunk.getArrayOfReadPointers(), read);

            // The gain comes after observe, so the meter measures the file's own level.
            if (plan.inputGain != 1.0f)
                chunk.applyGain (0, read, plan.inputGain);
        }

        if (processor != nullptr)
            runChain (*processor, chunk, read, settings.blockSize);

        if (plan.output != nullptr)
            if (const auto taken = plan.output->take (chunk, read); taken.failed())
                return taken;

        // frames is cumulative, so advanced is told the total so far, not the chunk's count.
        frames += read;

        if (plan.advanced)
            plan.advanced (frames);
    }

    if (processor != nullptr)
        processor->releaseResources();

    // The note is told whether the noise reduction was in front of the chain.
    if (const auto note = implausible.note (denoised != nullptr); note.isNotEmpty())
        input.addNote (note);

    // The output's finish result becomes the pass's result.
    if (plan.output != nullptr)
        return plan.output->finish();

    return juce::Result::ok();
}

} // namespace murlane::render
