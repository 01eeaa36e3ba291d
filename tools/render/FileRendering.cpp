#include "FileRendering.h"
#include "RenderMessages.h"
#include "RenderProgress.h"

#include <memory>

namespace murlane::render
{

namespace
{

    // Frames read, processed and written per file access (rounded to whole blocks).
    constexpr int framesPerChunk = 1 << 16;

} // namespace

juce::Result render (MurlaneAudioProcessor& processor, juce::AudioFormatReader& reader,
                     juce::AudioFormatWriter& writer, int blockSize, const StreamHealth& health,
                     const juce::File& input, const juce::File& output)
{
    const auto numChannels = static_cast<int> (reader.numChannels);
    const auto totalFrames = reader.lengthInSamples;
    const auto sampleRate = reader.sampleRate;

    const auto channelSet = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);

    if (! processor.setBusesLayout (layout))
        return juce::Result::fail ("the processor refused a " + channelSet.getDescription() + " layout");

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.setNonRealtime (true);
    processor.prepareToPlay (sampleRate, blockSize);

    const int chunkFrames = juce::jmax (1, framesPerChunk / blockSize) * blockSize;
    juce::AudioBuffer<float> chunk (numChannels, chunkFrames);
    juce::MidiBuffer midi;
    Progress progress (totalFrames, sampleRate);

    std::unique_ptr<IntegerConverter> integerOutput;

    if (! writer.isFloatingPoint())
        integerOutput = std::make_unique<IntegerConverter> (numChannels, chunkFrames, writer.getBitsPerSample());

    for (juce::int64 position = 0; position < totalFrames;)
    {
        const auto frames = static_cast<int> (juce::jmin (static_cast<juce::int64> (chunkFrames), totalFrames - position));

        if (! reader.read (chunk.getArrayOfWritePointers(), numChannels, position, frames))
        {
            progress.finish();
            return juce::Result::fail ("cannot read input " + quoted (input.getFullPathName())
                                       + " at frame " + juce::String (position));
        }

        for (int start = 0; start < frames; start += blockSize)
        {
            juce::AudioBuffer<float> block (chunk.getArrayOfWritePointers(), numChannels, start,
                                            juce::jmin (blockSize, frames - start));
            processor.processBlock (block, midi);
        }

        const bool written = integerOutput != nullptr ? integerOutput->write (writer, chunk, frames)
                                                      : writer.writeFromAudioSampleBuffer (chunk, 0, frames);

        if (! written || health.failed)
        {
            progress.finish();
            return juce::Result::fail ("cannot write output " + quoted (output.getFullPathName()) + ": "
                                       + (health.failed ? health.message : juce::String ("write error")));
        }

        position += frames;
        progress.update (position);
    }

    progress.finish();
    processor.releaseResources();
    return juce::Result::ok();
}

} // namespace murlane::render
