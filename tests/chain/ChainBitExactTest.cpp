// The whole voice chain behind the block callback, bit for bit, against the
// independent model in ReferenceChain.h.

#include "chain/ReferenceChain.h"
#include "plugin/MurlaneAudioProcessor.h"
#include "support/SameBits.h"
#include "support/TestNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace
{

using murlane::bitsOf;
using murlane::test::TestNoise;

//==============================================================================
TEST (ReferenceModel, HighPassStepMatchesFrameworkFilter)
{
    juce::ScopedNoDenormals noDenormals;

    juce::IIRFilter filter;
    chainref::HighPass model;
    TestNoise noise { 11 };

    auto setBoth = [&] (double rate, double fc, float q) {
        model.c = chainref::designHighPass (rate, chainref::pi * fc, 1.0 / (double) q);
        filter.setCoefficients ({ (double) model.c.b0, (double) model.c.b1, (double) model.c.b2,
                                  1.0, (double) model.c.a1, (double) model.c.a2 });
    };

    setBoth (48000.0, 150.0, 0.707f);

    // Loud noise, then tiny input where outputs get snapped to zero, then silence
    // with decaying state, with redesigns on the way that keep the state.
    for (int i = 0; i < 20000; ++i)
    {
        if (i == 7000)
            setBoth (96000.0, 20.0, 1.0f);

        if (i == 12000)
            setBoth (44100.0, 135.0, 0.85f);

        const float x = i < 5000 ? 0.5f * noise.nextSigned() : i < 10000 ? 2.0e-8f * noise.nextSigned()
                                                                         : 0.0f;
        ASSERT_EQ (bitsOf (filter.processSingleSampleRaw (x)), bitsOf (model.step (x))) << "sample " << i;
    }
}

TEST (ReferenceModel, NarrowingIdentities)
{
    for (float g : { 0.3f, -0.7f, 1.0e-5f, 0.9885f })
    {
        const auto same = chainref::narrow (g, g);
        EXPECT_EQ (same.left, 1.5f * g);
        EXPECT_EQ (same.right, 1.5f * g);

        const auto opposite = chainref::narrow (g, -g);
        EXPECT_EQ (opposite.left, 0.75f * g);
        EXPECT_EQ (opposite.right, -0.75f * g);
    }
}

//==============================================================================
// Streams of test signal, each case a list of segments. At the start of a
// segment the mode value and the host rate may change, between two blocks.

enum class Signal
{
    silence,
    quietNoise, // well below every gate threshold but the neutral one
    speech,     // noise and a voiced tone under a syllable envelope, with pauses
    loudSine,
    fullScale,
    outOfRange // beyond the driver's input limits, infinities and NaN included
};

constexpr float keepMode = -1.0f;
constexpr double keepRate = -1.0;

struct Segment
{
    Signal signal;
    int frames;
    float modeValue = keepMode;
    double hostRate = keepRate;
};

struct ChainCase
{
    std::string name;
    bool mono;
    double startRate; // 0: the host never set one
    std::vector<Segment> segments;
};

void generate (Signal signal, std::int64_t start, int frames, TestNoise& noise,
               std::vector<float>& left, std::vector<float>& right)
{
    left.resize ((size_t) frames);
    right.resize ((size_t) frames);

    static const float wild[] { 25.0f, -25.0f, -35.0f, std::numeric_limits<float>::quiet_NaN(), 19.5f, -20.5f,
                                1.0e30f, -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::infinity(), -29.0f, 20.0f, -20.0f };

    for (int i = 0; i < frames; ++i)
    {
        const double t = (double) (start + i) / 48000.0;
        const double twoPi = 2.0 * chainref::pi;
        float l = 0.0f, r = 0.0f;

        switch (signal)
        {
            case Signal::silence:
                break;

            case Signal::quietNoise:
                l = 2.0e-5f * noise.nextSigned();
                r = 1.5e-5f * noise.nextSigned();
                break;

            case Signal::speech:
            {
                const double syllable = std::max (0.0, std::sin (twoPi * 3.7 * t));
                const double envelope = std::fmod (t, 1.3) < 0.9 ? syllable * syllable : 0.0;
                const double voiced = std::sin (twoPi * 165.0 * t) + 0.5 * std::sin (twoPi * 330.0 * t);
                l = (float) (envelope * (0.25 * noise.nextSigned() + 0.2 * voiced));
                r = (float) (envelope * (0.2 * noise.nextSigned() + 0.15 * voiced));
                break;
            }

            case Signal::loudSine:
                l = (float) (0.5 * std::sin (twoPi * 440.0 * t));
                r = (float) (0.45 * std::sin (twoPi * 330.0 * t + 1.0));
                break;

            case Signal::fullScale:
                l = (i / 40) % 2 == 0 ? 1.0f : -1.0f;
                r = (float) std::sin (twoPi * 220.0 * t);
                break;

            case Signal::outOfRange:
                l = (i % 3 == 0) ? wild[(size_t) (i / 3) % std::size (wild)] : (float) (30.0 * std::sin (twoPi * 50.0 * t));
                r = (i % 5 == 0) ? wild[(size_t) (i / 5 + 4) % std::size (wild)] : (float) (-25.0 * std::sin (twoPi * 70.0 * t));
                break;
        }

        left[(size_t) i] = l;
        right[(size_t) i] = r;
    }
}

// A programme that passes every branch: the gates closing and opening, the
// compressor pulling down and recovering, the filters ringing out into
// silence (where the denormal flush matters), the output stage's ceiling and
// the input limits. 159,000 frames: the refresh counter wraps twice.
std::vector<Segment> programme (float modeValue)
{
    return { { Signal::silence, 2000, modeValue }, { Signal::quietNoise, 20000 }, { Signal::speech, 40000 }, { Signal::loudSine, 30000 }, { Signal::silence, 24000 }, { Signal::fullScale, 10000 }, { Signal::outOfRange, 3000 }, { Signal::speech, 30000 } };
}

const float gentle = 1.0f / 9.0f, medium = 2.0f / 9.0f, powerful = 3.0f / 9.0f;

/** Through every mode with loud and quiet passages; 150,000 frames. */
std::vector<Segment> everyMode()
{
    return { { Signal::speech, 30000, gentle }, { Signal::loudSine, 20000, powerful }, { Signal::speech, 30000, medium }, { Signal::silence, 10000, 0.0f }, { Signal::speech, 20000, 0.5f }, { Signal::fullScale, 10000, gentle }, { Signal::speech, 30000, powerful } };
}

std::vector<ChainCase> chainCases()
{
    return {
        { "MediumByDefault", false, 48000.0, programme (keepMode) },
        { "Gentle", false, 48000.0, programme (gentle) },
        { "Medium", false, 48000.0, programme (medium) },
        { "Powerful", false, 48000.0, programme (powerful) },
        { "NeutralAtHalf", false, 48000.0, programme (0.5f) },
        { "NeutralAtOne", false, 48000.0, programme (1.0f) },

        { "PowerfulToGentleWhileLoud", false, 48000.0, { { Signal::speech, 20000, powerful }, { Signal::loudSine, 25000 }, { Signal::loudSine, 25000, gentle }, { Signal::silence, 8000 }, { Signal::speech, 30000 } } },

        // The chain freezes in "bypass" and resumes from where it stopped.
        { "BypassFreezesAndResumes", false, 48000.0, { { Signal::loudSine, 10000, 0.0f }, { Signal::speech, 30000, gentle }, { Signal::speech, 20000, 0.0f }, { Signal::loudSine, 10000, medium }, { Signal::quietNoise, 5000, 0.0f }, { Signal::speech, 60000, powerful } } },

        // The new host rate reaches the filters at the next forced
        // recalculation (the counter wraps at frame 65,536), not at prepare.
        { "HostRate44k1To96k", false, 44100.0, { { Signal::speech, 50000, medium }, { Signal::speech, 30000, keepMode, 96000.0 }, { Signal::loudSine, 20000 }, { Signal::speech, 40000 } } },

        // No plausible host rate: designs for 96 kHz until one arrives; then a
        // mode change carries the new rate in before the counter would.
        { "NoHostRateThenModeChange", false, 0.0, { { Signal::speech, 30000, gentle }, { Signal::speech, 10000, keepMode, 48000.0 }, { Signal::speech, 20000, powerful }, { Signal::loudSine, 10000, keepMode, 500.0 }, { Signal::speech, 10000 } } },

        { "MonoMediumToPowerful", true, 48000.0, { { Signal::speech, 40000, medium }, { Signal::loudSine, 20000 }, { Signal::loudSine, 20000, powerful }, { Signal::silence, 10000 }, { Signal::outOfRange, 2000 }, { Signal::speech, 40000 } } },

        { "MonoNeutralAtOne", true, 48000.0, programme (1.0f) },

        // Every mode at the other two common rates, with mode changes and two
        // wraps of the refresh counter.
        { "EveryModeAt44k1", false, 44100.0, everyMode() },
        { "EveryModeAt96k", false, 96000.0, everyMode() },
    };
}

void PrintTo (const ChainCase& chainCase, std::ostream* os)
{
    *os << chainCase.name;
}

class ChainBitExact : public testing::TestWithParam<ChainCase>
{};

TEST_P (ChainBitExact, ProcessorMatchesReferenceModel)
{
    const auto& chainCase = GetParam();
    const int channels = chainCase.mono ? 1 : 2;

    MurlaneAudioProcessor processor;

    if (chainCase.mono)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::mono());
        ASSERT_TRUE (processor.setBusesLayout (layout));
        ASSERT_EQ (processor.getTotalNumInputChannels(), 1);
        ASSERT_EQ (processor.getTotalNumOutputChannels(), 1);
    }

    if (chainCase.startRate > 0.0)
        processor.setRateAndBufferSizeDetails (chainCase.startRate, 4096);

    auto& parameter = processor.getModeParameter();

    chainref::Processor reference;
    reference.stereoInput = ! chainCase.mono;
    reference.hostRate = chainCase.startRate;
    ASSERT_EQ (parameter.get(), reference.parameterValue);

    // The block callback flushes denormals; so must the model.
    juce::ScopedNoDenormals noDenormals;

    static const int blockSizes[] { 256, 1, 731, 4096, 97, 2048, 480 };
    size_t nextBlockSize = 0;

    TestNoise noise { 12345 };
    std::vector<float> inLeft, inRight;
    std::int64_t position = 0;
    int segmentIndex = 0;
    bool chainRanAtAll = false;

    for (const auto& segment : chainCase.segments)
    {
        if (segment.modeValue != keepMode)
        {
            parameter.setValueNotifyingHost (segment.modeValue);
            ASSERT_EQ (parameter.get(), segment.modeValue);
            reference.parameterValue = segment.modeValue;
        }

        if (segment.hostRate != keepRate)
        {
            processor.setRateAndBufferSizeDetails (segment.hostRate, 4096);
            processor.prepareToPlay (segment.hostRate, 4096);
            reference.hostRate = segment.hostRate;
        }

        generate (segment.signal, position, segment.frames, noise, inLeft, inRight);

        for (int done = 0; done < segment.frames;)
        {
            const int n = std::min (blockSizes[nextBlockSize++ % std::size (blockSizes)], segment.frames - done);

            juce::AudioBuffer<float> buffer (channels, n);
            juce::MidiBuffer midi;
            buffer.copyFrom (0, 0, inLeft.data() + done, n);

            if (channels > 1)
                buffer.copyFrom (1, 0, inRight.data() + done, n);

            processor.processBlock (buffer, midi);

            for (int i = 0; i < n; ++i)
            {
                bool chainRan = false;
                const auto expected = reference.frame (inLeft[(size_t) (done + i)], inRight[(size_t) (done + i)], chainRan);
                const float actualLeft = buffer.getSample (0, i);
                const float actualRight = channels > 1 ? buffer.getSample (1, i) : expected.right;

                if (bitsOf (actualLeft) != bitsOf (expected.left) || bitsOf (actualRight) != bitsOf (expected.right))
                {
                    FAIL() << "frame " << position + done + i << " (segment " << segmentIndex << ", mode "
                           << reference.modeIndex << "): expected " << expected.left << ", " << expected.right
                           << " got " << actualLeft << ", " << actualRight;
                }

                if (chainRan)
                {
                    chainRanAtAll = true;
                    ASSERT_LE (std::abs (actualLeft), 0.9885f);
                    ASSERT_LE (std::abs (actualRight), 0.9885f);
                }
            }

            done += n;
        }

        position += segment.frames;
        ++segmentIndex;
    }

    EXPECT_TRUE (chainRanAtAll);
    EXPECT_EQ (processor.getModeIndexInForce(), reference.modeIndex);
    EXPECT_EQ (processor.getDesignSampleRate(), reference.sampleRate);
}

INSTANTIATE_TEST_SUITE_P (EveryMode, ChainBitExact, testing::ValuesIn (chainCases()),
                          [] (const testing::TestParamInfo<ChainCase>& caseInfo) { return caseInfo.param.name; });

//==============================================================================
// Identities of the chain as seen from outside: the channels meet only in the
// mid/side narrowing, which keeps equal channels equal and opposite ones
// opposite, and scales them by 1.5 and 0.75.

std::vector<float> runStereo (float modeValue, const std::vector<float>& left, const std::vector<float>& right,
                              std::vector<float>& outRight)
{
    MurlaneAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 1024);
    processor.getModeParameter().setValueNotifyingHost (modeValue);

    juce::AudioBuffer<float> buffer (2, (int) left.size());
    buffer.copyFrom (0, 0, left.data(), (int) left.size());
    buffer.copyFrom (1, 0, right.data(), (int) right.size());

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    outRight.assign (buffer.getReadPointer (1), buffer.getReadPointer (1) + left.size());
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + left.size() };
}

TEST (ChainIdentities, EqualAndOppositeChannels)
{
    TestNoise noise { 99 };
    std::vector<float> left, unused;
    generate (Signal::speech, 0, 24000, noise, left, unused);

    std::vector<float> negated (left.size());

    for (size_t i = 0; i < left.size(); ++i)
        negated[i] = -left[i];

    for (float mode : { gentle, medium, powerful, 0.5f })
    {
        SCOPED_TRACE (testing::Message() << "mode value " << mode);

        std::vector<float> sameRight, oppositeRight;
        const auto sameLeft = runStereo (mode, left, left, sameRight);
        const auto oppositeLeft = runStereo (mode, left, negated, oppositeRight);

        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_EQ (bitsOf (sameLeft[i]), bitsOf (sameRight[i])) << i;
            ASSERT_EQ (oppositeLeft[i], -oppositeRight[i]) << i; // silence may give 0 and -0
        }
    }
}

TEST (ChainIdentities, NeutralChainScalesMidByOnePointFiveAndSideByThreeQuarters)
{
    // With the neutral settings and a small 1 kHz tone, everything after the
    // narrowing is close to linear and both runs see the same gains, so the
    // equal-channel output is twice the opposite-channel output.
    std::vector<float> tone (9600), negated (9600);

    for (size_t i = 0; i < tone.size(); ++i)
    {
        tone[i] = (float) (0.01 * std::sin (2.0 * chainref::pi * 1000.0 * (double) i / 48000.0));
        negated[i] = -tone[i];
    }

    std::vector<float> right;
    const auto same = runStereo (1.0f, tone, tone, right);
    const auto opposite = runStereo (1.0f, tone, negated, right);

    double energySame = 0.0, energyOpposite = 0.0;

    for (size_t i = 4800; i < tone.size(); ++i)
    {
        energySame += (double) same[i] * same[i];
        energyOpposite += (double) opposite[i] * opposite[i];
    }

    EXPECT_NEAR (std::sqrt (energySame / energyOpposite), 2.0, 1.0e-3);
}

} // namespace
