// The live program's processor: with the switch off it is Murlane's, bit for
// bit; on, the chain gets the noise reduction's output; a switch moves from
// the one to the other along a straight line over 10 ms.
#include "plugin/standalone/StandaloneProcessor.h"
#include "support/BusLayouts.h"
#include "support/TestNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{

using murlane::denoise::NoiseReduction;
using murlane::standalone::StandaloneProcessor;

constexpr double rate = 48000.0;
constexpr int blockSize = 480;

juce::AudioBuffer<float> voiceOverNoise (int channels, int frames)
{
    juce::AudioBuffer<float> audio (channels, frames);
    murlane::test::TestNoise noise (3u);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
        {
            const double t = i / rate;
            const double voice = std::fmod (t, 0.5) < 0.25 ? 0.2 * std::sin (2.0 * 3.14159265358979 * (180.0 + 40.0 * c) * t) : 0.0;
            audio.setSample (c, i, (float) voice + 0.003f * noise.nextUniform());
        }

    return audio;
}

void prepare (MurlaneAudioProcessor& processor, int channels, float mode)
{
    if (channels == 1)
        ASSERT_TRUE (murlane::test::setLayout (processor, juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono()));

    processor.getModeParameter().setValueNotifyingHost (mode);
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
}

/** The processor over the input in blocks; before(start) is called before each. */
juce::AudioBuffer<float> run (
    juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input,
    const std::function<void (int)>& before = [] (int) {})
{
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;

    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        before (start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start,
                                        std::min (blockSize, output.getNumSamples() - start));
        processor.processBlock (block, midi);
    }

    return output;
}

TEST (StandaloneProcessor, OffItIsMurlaneBitForBit)
{
    for (const int channels : { 1, 2 })
    {
        const auto input = voiceOverNoise (channels, 48000);
        MurlaneAudioProcessor murlane;
        StandaloneProcessor live;
        prepare (murlane, channels, 2.0f / 9.0f);
        prepare (live, channels, 2.0f / 9.0f);

        const auto expected = run (murlane, input), got = run (live, input);

        for (int c = 0; c < channels; ++c)
            EXPECT_EQ (std::memcmp (expected.getReadPointer (c), got.getReadPointer (c), sizeof (float) * (size_t) input.getNumSamples()), 0);
    }
}

TEST (StandaloneProcessor, OnTheChainGetsTheReducedInputAndASwitchFadesOver10Milliseconds)
{
    // On from the start, off after a second.
    const int channels = 2, frames = 96000, switchAt = 48000;
    const auto input = voiceOverNoise (channels, frames);
    StandaloneProcessor live;
    live.setRoomNoiseReduction (true);
    prepare (live, channels, 2.0f / 9.0f);
    const auto got = run (live, input, [&] (int start) { live.setRoomNoiseReduction (start < switchAt); });

    // What the chain should have got: the stage's output (the stage run on
    // its own, all along, as the processor runs it), then moving to the
    // input itself in equal steps over 10 ms.
    NoiseReduction stage (rate, channels);
    juce::AudioBuffer<float> reduced (input), chainInput (input);
    stage.process (reduced.getArrayOfReadPointers(), reduced.getArrayOfWritePointers(), frames);
    const float step = 1.0f / (float) (StandaloneProcessor::switchSeconds * rate);
    float share = 1.0f;

    for (int i = 0; i < frames; ++i)
    {
        if (i >= switchAt)
            share = std::max (0.0f, share - step);

        for (int c = 0; c < channels; ++c)
        {
            const float direct = input.getSample (c, i), denoised = reduced.getSample (c, i);
            chainInput.setSample (c, i, share == 1.0f ? denoised : share == 0.0f ? direct
                                                                                 : direct + share * (denoised - direct));
        }
    }

    EXPECT_EQ (share, 0.0f);
    MurlaneAudioProcessor murlane;
    prepare (murlane, channels, 2.0f / 9.0f);
    const auto expected = run (murlane, chainInput);

    for (int c = 0; c < channels; ++c)
        EXPECT_EQ (std::memcmp (expected.getReadPointer (c), got.getReadPointer (c), sizeof (float) * (size_t) frames), 0) << "channel " << c;
}

} // namespace
