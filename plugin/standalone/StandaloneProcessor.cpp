/*
 * Puts the noise-reduction stage in front of Murlane's chain for the live program. prepareToPlay
 * makes the stage only for a rate it accepts and 1 to maxChannels input channels. processBlock
 * feeds the block through the stage in chunks, blends each sample between input and stage output
 * by share, then passes the buffer on. Without a stage, or with a channel count unlike the
 * stage's, the input reaches the chain unchanged.
 */
#include "plugin/standalone/StandaloneProcessor.h"

#include <algorithm>

namespace murlane::standalone
{

StandaloneProcessor::StandaloneProcessor() = default;
StandaloneProcessor::~StandaloneProcessor() = default;

void StandaloneProcessor::prepareToPlay (double sampleRateFromHost, int maximumExpectedSamplesPerBlock)
{
    MurlaneAudioProcessor::prepareToPlay (sampleRateFromHost, maximumExpectedSamplesPerBlock);

    const int channels = getTotalNumInputChannels();
    // Dropped first, so a rate or channel count the stage refuses leaves no stage built for the
    // old settings.
    stage.reset();

    if (denoise::NoiseReduction::takesSampleRate (sampleRateFromHost) && channels >= 1 && channels <= denoise::NoiseReduction::maxChannels)
    {
        stage = std::make_unique<denoise::NoiseReduction> (sampleRateFromHost, channels);
        // At least one frame, or the chunk loop in processBlock would never advance.
        reduced.setSize (channels, std::max (1, maximumExpectedSamplesPerBlock));
        // At 48000 Hz a switch spans 480 frames, a step of about 0.00208; the 1.0 floor keeps the
        // step at most 1.
        step = 1.0f / (float) std::max (1.0, switchSeconds * sampleRateFromHost);
    }

    // A new start is no switch: the chain's input is at once what the switch says.
    share = getRoomNoiseReduction() ? 1.0f : 0.0f;
}

void StandaloneProcessor::releaseResources()
{
    MurlaneAudioProcessor::releaseResources();
    stage.reset();
}

void StandaloneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int channels = buffer.getNumChannels();

    if (stage != nullptr && channels == stage->getNumChannels())
    {
        const float target = getRoomNoiseReduction() ? 1.0f : 0.0f;
        float* const* direct = buffer.getArrayOfWritePointers();
        float* const* out = reduced.getArrayOfWritePointers();

        for (int start = 0; start < buffer.getNumSamples();)
        {
            // Chunks never exceed the buffer made in prepareToPlay, so a longer block than
            // announced still fits.
            const int count = std::min (buffer.getNumSamples() - start, reduced.getNumSamples());
            const float* in[denoise::NoiseReduction::maxChannels] = {};

            for (int c = 0; c < channels; ++c)
                in[c] = direct[c] + start;

            stage->process (in, out, count);

            for (int i = 0; i < count; ++i)
            {
                // Moves one step toward the target each frame, clamped so it lands exactly on 0 or
                // 1.
                share = target > share ? std::min (target, share + step) : std::max (target, share - step);

                for (int c = 0; c < channels; ++c)
                {
                    float& sample = direct[c][start + i];
                    // At exactly 0 or 1 the blend is skipped; at share 0.5, input 0.2 and output
                    // 0.6 give 0.4.
                    sample = share == 1.0f ? out[c][i] : (share == 0.0f ? sample : sample + share * (out[c][i] - sample));
                }
            }

            start += count;
        }
    }

    // The chain always runs, on the blended input.
    MurlaneAudioProcessor::processBlock (buffer, midi);
}

} // namespace murlane::standalone
