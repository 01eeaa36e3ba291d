// The chain at every plausible host rate. Rounded to single precision, some
// filter designs get a pole outside the unit circle (the high-pass and the
// low peak at rates of megahertz, the treble peak where its centre falls
// exactly on a multiple of half the rate); run as designed, their output
// grows until it is not a number. The processor passes the signal through
// such a filter instead, and runs every other design exactly as the
// reference model, which has no such rule, runs it.

#include "chain/ReferenceChain.h"
#include "plugin/MurlaneAudioProcessor.h"
#include "support/SameBits.h"
#include "support/TestNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using murlane::test::sameBits;

/** Largest magnitude of the roots of z^2 + a1 z + a2. */
double largestPole (float a1, float a2)
{
    const double b = a1, c = a2;
    const double discriminant = b * b - 4.0 * c; // exact for single-precision inputs of these sizes

    if (discriminant < 0.0)
        return std::sqrt (c);

    const double root = std::sqrt (discriminant);
    return std::max (std::fabs ((-b + root) * 0.5), std::fabs ((-b - root) * 0.5));
}

/** The largest pole over the chain's three filters, designed by the
    reference model for this rate and mode, normalised as they run. */
double largestPoleOfChain (double rate, float modeValue)
{
    chainref::Chain chain;
    chain.load (chainref::columnFor ((int) std::round (9.0f * modeValue)), rate, (float) rate);

    double largest = largestPole (chain.highPass[0].c.a1, chain.highPass[0].c.a2);

    for (const auto* peak : { &chain.highPeak, &chain.lowPeak })
    {
        const float n = 1.0f / peak->a0;
        largest = std::max (largest, largestPole (peak->a1 * n, peak->a2 * n));
    }

    return largest;
}

/** True when none of the chain's three filters, designed by the reference
    model and normalised as they run, has a pole outside the unit circle:
    P(1) = 1 + a1 + a2 >= 0, P(-1) = 1 - a1 + a2 >= 0 and |a2| <= 1, the sums
    formed exactly in extended precision. */
bool noPoleOutsideTheUnitCircle (double rate, float modeValue)
{
    chainref::Chain chain;
    chain.load (chainref::columnFor ((int) std::round (9.0f * modeValue)), rate, (float) rate);

    auto within = [] (float a1, float a2) {
        const long double one = 1.0L;
        return std::fabs (a2) <= 1.0f && one + a1 + a2 >= 0.0L && one - a1 + a2 >= 0.0L;
    };

    bool result = within (chain.highPass[0].c.a1, chain.highPass[0].c.a2);

    for (const auto* peak : { &chain.highPeak, &chain.lowPeak })
    {
        const float n = 1.0f / peak->a0;
        result = result && within (peak->a1 * n, peak->a2 * n);
    }

    return result;
}

using Stereo = std::vector<chainref::Pair>;

Stereo noiseInput (int frames)
{
    Stereo input ((size_t) frames);
    murlane::test::TestNoise noise (2024);

    for (auto& frame : input)
    {
        const float left = 0.1f * noise.nextSigned();
        frame = { left, 0.1f * noise.nextSigned() };
    }

    return input;
}

Stereo sineInput (double rate, int frames)
{
    Stereo input ((size_t) frames);

    for (int i = 0; i < frames; ++i)
    {
        const auto x = (float) (0.1 * std::sin (2.0 * chainref::pi * 1000.0 * i / rate));
        input[(size_t) i] = { x, x };
    }

    return input;
}

Stereo renderProcessor (double rate, float modeValue, const Stereo& input)
{
    constexpr int blockSize = 512;
    MurlaneAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.getModeParameter().setValueNotifyingHost (modeValue);

    Stereo output;
    output.reserve (input.size());
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (size_t start = 0; start < input.size(); start += blockSize)
    {
        const auto n = (int) std::min ((size_t) blockSize, input.size() - start);
        buffer.setSize (2, n, false, false, true);

        for (int i = 0; i < n; ++i)
        {
            buffer.setSample (0, i, input[start + (size_t) i].left);
            buffer.setSample (1, i, input[start + (size_t) i].right);
        }

        processor.processBlock (buffer, midi);

        for (int i = 0; i < n; ++i)
            output.push_back ({ buffer.getSample (0, i), buffer.getSample (1, i) });
    }

    return output;
}

Stereo renderReference (double rate, float modeValue, const Stereo& input)
{
    juce::ScopedNoDenormals noDenormals;
    chainref::Processor reference;
    reference.hostRate = rate;
    reference.parameterValue = modeValue;

    Stereo output;
    output.reserve (input.size());
    bool chainRan = false;

    for (const auto& frame : input)
        output.push_back (reference.frame (frame.left, frame.right, chainRan));

    return output;
}

bool finiteAndWithinTheCeiling (const Stereo& output)
{
    for (const auto& frame : output)
        for (float x : { frame.left, frame.right })
            if (! (std::fabs (x) <= 0.9885f))
                return false;

    return true;
}

const float neutral = 0.5f, gentle = 1.0f / 9.0f, medium = 2.0f / 9.0f, powerful = 3.0f / 9.0f;

/** Common rates, the ones that put a treble peak's centre at half the rate,
    and a geometric sweep from just above 999 Hz to 10 GHz. */
std::vector<double> ratesToSweep()
{
    std::vector<double> rates { 8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400,
                                192000, 352800, 384000, 705600, 768000, 20000, 26000, 30000, 15000 };
    constexpr int steps = 240;

    for (int i = 0; i <= steps; ++i)
        rates.push_back (std::round (1000.0 * std::pow (1.0e7, (double) i / steps)));

    return rates;
}
} // namespace

TEST (ChainStability, DesignsRunBitForBitAsDesignedUnlessAPoleIsOutsideTheUnitCircle)
{
    const auto input = noiseInput (2048);
    int keptCount = 0, replacedCount = 0;

    for (double rate : ratesToSweep())
    {
        for (float mode : { gentle, medium, powerful, neutral })
        {
            SCOPED_TRACE (testing::Message() << "rate " << rate << ", mode value " << mode);
            const auto output = renderProcessor (rate, mode, input);
            ASSERT_TRUE (finiteAndWithinTheCeiling (output));

            if (! noPoleOutsideTheUnitCircle (rate, mode))
            {
                ++replacedCount;
                continue;
            }

            ++keptCount;
            const auto expected = renderReference (rate, mode, input);

            for (size_t i = 0; i < input.size(); ++i)
                if (! sameBits (output[i].left, expected[i].left) || ! sameBits (output[i].right, expected[i].right))
                    FAIL() << "frame " << i << ": expected " << expected[i].left << ", " << expected[i].right << " got "
                           << output[i].left << ", " << output[i].right;
        }
    }

    // The sweep meets both kinds of design.
    EXPECT_GT (keptCount, 100);
    EXPECT_GT (replacedCount, 100);
}

TEST (ChainStability, WhereTheDesignDivergesTheOutputStaysFinite)
{
    // For the neutral and the "Powerful" settings, the rate between 1 and
    // 10 MHz whose designs grow fastest: run as designed (the reference
    // model), a 1 kHz tone at 0.1 turns into non-numbers within a second.
    constexpr int frames = 1000000;

    for (float mode : { neutral, powerful })
    {
        double worstRate = 0.0, worstPole = 1.0;

        for (double rate = 1.0e6; rate < 1.0e7; rate += 4999.0)
        {
            const auto pole = largestPoleOfChain (rate, mode);

            if (pole > worstPole)
            {
                worstPole = pole;
                worstRate = rate;
            }
        }

        SCOPED_TRACE (testing::Message() << "mode value " << mode << ", rate " << worstRate << ", pole " << worstPole);
        ASSERT_GT (worstRate, 0.0) << "no design between 1 and 10 MHz has a pole outside the unit circle";

        const auto input = sineInput (worstRate, frames);
        EXPECT_FALSE (finiteAndWithinTheCeiling (renderReference (worstRate, mode, input)))
            << "the design as it is does not diverge";
        EXPECT_TRUE (finiteAndWithinTheCeiling (renderProcessor (worstRate, mode, input)));
    }
}
