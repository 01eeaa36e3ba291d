// Hostile host input: non-numbers, infinities, huge values, denormals, DC and
// loud noise, at odd block sizes and sample rates. Outside bypass the output
// stays finite and within the output stage's bound.
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace
{

using juce::AudioChannelSet;
using murlane::test::sameBits;

// Drives the processor with sample streams of NaN, infinities, ±1e30, denormals, full-scale DC,
// loud noise or a mix, and checks every output sample against outputBound. The first test covers
// each combination of input kind, mode value, channel count, block size and sample rate. It sends
// each run through a freshly made processor and gathers the failing runs into one report. The
// second test holds mode value 0 and compares each output bit for bit with a per-channel table.
// The third feeds buffers with zero and one channel and needs only a bounded result.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float outputBound = 0.9885f;

enum class Input
{
    notANumber,
    plusInfinity,
    minusInfinity,
    plusHuge,
    minusHuge,
    denormals,
    fullScaleDc,
    loudNoise,
    mixed
};

const char* nameOf (Input kind)
{
    switch (kind)
    {
        case Input::notANumber: return "NaN";
        case Input::plusInfinity: return "+inf";
        case Input::minusInfinity: return "-inf";
        case Input::plusHuge: return "+1e30";
        case Input::minusHuge: return "-1e30";
        case Input::denormals: return "denormals";
        case Input::fullScaleDc: return "full-scale DC";
        case Input::loudNoise: return "noise +20 dB";
        case Input::mixed: return "noise with hostile values";
    }

    return "?";
}

float sampleOf (Input kind, int frame, murlane::test::TestNoise& noise)
{
    switch (kind)
    {
        case Input::notANumber: return nan;
        case Input::plusInfinity: return inf;
        case Input::minusInfinity: return -inf;
        case Input::plusHuge: return 1.0e30f;
        case Input::minusHuge: return -1.0e30f;
        // Odd frames give 1e-40 and even frames give -3e-42. Both lie below float's smallest
        // normal value, so the whole stream is subnormal.
        case Input::denormals: return (frame & 1) != 0 ? 1.0e-40f : -3.0e-42f;
        case Input::fullScaleDc: return 1.0f;
        // A factor of 10 is +20 dB, which matches the label in nameOf.
        case Input::loudNoise: return 10.0f * noise.nextUniform();
        case Input::mixed:
        {
            const float hostile[] = { nan, inf, -inf, 1.0e30f, -1.0e30f, 1.0e-40f, 25.0f, -35.0f };
            // Only every fifth frame is hostile, and it steps through the table: frame 0 gives
            // NaN, frame 35 gives (35/5)%8 = 7, so -35, and frame 40 wraps back to NaN. All other
            // frames take noise.
            return frame % 5 == 0 ? hostile[(frame / 5) % 8] : 1.0f * noise.nextUniform();
        }
    }

    return 0.0f;
}

TEST (HostileInput, OutputStaysFiniteAndBoundedOutsideBypass)
{
    const Input inputs[] = { Input::notANumber, Input::plusInfinity, Input::minusInfinity, Input::plusHuge,
                             Input::minusHuge, Input::denormals, Input::fullScaleDc, Input::loudNoise, Input::mixed };
    // Mode value 0 is left out here; BypassPassesTheLimitedInput covers it.
    const float modeValues[] = { 1.0f / 9.0f, 0.22222222f, 3.0f / 9.0f, 0.5f };
    const int blockSizes[] = { 1, 7, 4097 };
    const double sampleRates[] = { 1000.0, 8000.0, 44100.0, 192000.0, 768000.0 };
    // This gives two whole blocks at size 4097. At size 7 the last block starts at 8190 and is
    // still filled, so 8197 frames are processed.
    constexpr int framesPerRun = 2 * 4097;

    int failedRuns = 0;
    std::ostringstream failures;

    for (auto input : inputs)
        for (float modeValue : modeValues)
            for (int channels : { 1, 2 })
                for (int blockSize : blockSizes)
                    for (double rate : sampleRates)
                    {
                        // A new processor for each combination keeps filter and envelope state
                        // from leaking between runs.
                        MurlaneAudioProcessor processor;

                        // Stereo runs keep whatever layout the processor starts with; only mono is
                        // set explicitly.
                        if (channels == 1)
                            murlane::test::setLayout (processor, AudioChannelSet::mono(), AudioChannelSet::mono());

                        processor.setRateAndBufferSizeDetails (rate, blockSize);
                        unittest::setModeValue (processor, modeValue);

                        // A fixed seed makes each run's noise the same, so a failure can be
                        // reproduced.
                        murlane::test::TestNoise noise (12345u);
                        juce::AudioBuffer<float> buffer (channels, blockSize);
                        int badSamples = 0;
                        float worst = 0.0f;

                        // Frame indices carry across blocks through done + i, so the hostile
                        // pattern in mixed doesn't restart at each block.
                        for (int done = 0; done < framesPerRun; done += blockSize)
                        {
                            for (int c = 0; c < channels; ++c)
                                for (int i = 0; i < blockSize; ++i)
                                    buffer.setSample (c, i, sampleOf (input, done + i, noise));

                            unittest::process (processor, buffer);

                            for (int c = 0; c < channels; ++c)
                                for (int i = 0; i < blockSize; ++i)
                                {
                                    const float y = buffer.getSample (c, i);

                                    // The condition is negated so that NaN counts as bad too,
                                    // because every comparison with NaN is false.
                                    if (! (std::abs (y) <= outputBound))
                                    {
                                        ++badSamples;
                                        // This keeps the last bad sample of the run, not the
                                        // largest.
                                        worst = y;
                                    }
                                }
                        }

                        // The post-increment compares the old count. Every failing run is counted,
                        // but only the first ten are described.
                        if (badSamples > 0 && failedRuns++ < 10)
                            failures << nameOf (input) << ", mode value " << modeValue << ", "
                                     << channels << " ch, block " << blockSize << ", " << rate << " Hz: "
                                     << badSamples << " bad samples, e.g. " << worst << "\n";
                    }

    EXPECT_EQ (failedRuns, 0) << failures.str();
}

TEST (HostileInput, BypassPassesTheLimitedInput)
{
    struct Case
    {
        float input, left, right;
    };
    // The same input goes to both channels, yet each channel has its own expected value: NaN
    // should come out as -30 on channel 0 and -20 on channel 1.
    const Case cases[] = {
        { nan, -30.0f, -20.0f },
        { inf, 20.0f, 20.0f },
        { -inf, -30.0f, -20.0f },
        { 1.0e30f, 20.0f, 20.0f },
        { -1.0e30f, -30.0f, -20.0f },
        { -25.0f, -25.0f, -20.0f },
    };

    for (int channels : { 1, 2 })
    {
        MurlaneAudioProcessor processor;

        if (channels == 1)
        {
            // If mono can't be set, the test stops instead of checking stereo expectations against
            // the wrong layout.
            ASSERT_TRUE (murlane::test::setLayout (processor, AudioChannelSet::mono(), AudioChannelSet::mono()));
        }

        unittest::setModeValue (processor, 0.0f);

        const int n = (int) std::size (cases);
        juce::AudioBuffer<float> buffer (channels, n);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, cases[i].input);

        unittest::process (processor, buffer);

        for (int i = 0; i < n; ++i)
        {
            SCOPED_TRACE (std::to_string (channels) + " channel(s), input " + std::to_string (cases[i].input));
            // sameBits needs an exact match, so a value only close to the expected one fails.
            EXPECT_TRUE (sameBits (buffer.getSample (0, i), cases[i].left)) << buffer.getSample (0, i);

            if (channels == 2)
            {
                EXPECT_TRUE (sameBits (buffer.getSample (1, i), cases[i].right)) << buffer.getSample (1, i);
            }
        }
    }
}

TEST (HostileInput, BuffersWithFewerChannelsThanTheLayoutAreHarmless)
{
    MurlaneAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 64);

    juce::AudioBuffer<float> noChannels (0, 64);
    // There is no sample to check; the call only has to return.
    unittest::process (processor, noChannels);

    juce::AudioBuffer<float> oneChannel (1, 64);
    oneChannel.clear();
    // A single NaN at frame 3 among zeros must not push any of the 64 outputs past the bound.
    oneChannel.setSample (0, 3, nan);
    unittest::process (processor, oneChannel);

    for (int i = 0; i < 64; ++i)
        EXPECT_LE (std::abs (oneChannel.getSample (0, i)), outputBound) << i;
}

} // namespace
