// The signal cells of the voice chain, each on its own.

#include "chain/ReferenceChain.h"
#include "plugin/VoiceCells.h"
#include "support/SameBits.h"
#include "support/TestNoise.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

using murlane::bitsOf;
using murlane::Channel;

// Each sample is amplitude times the next nextSigned() value of a TestNoise seeded with seed; the
// tests give left and right different seeds so the two channels carry different signals.
std::vector<float> noise (int length, float amplitude, std::uint32_t seed)
{
    std::vector<float> v ((size_t) length);
    murlane::test::TestNoise source (seed);

    for (auto& x : v)
        x = amplitude * source.nextSigned();

    return v;
}

//==============================================================================
TEST (StereoPeakFilter, ZeroGainPassesInputForAnyCentreAndBandwidth)
{
    struct Design
    {
        float fs, f0, octaves;
    };
    // Centres run from 30 Hz to 21 kHz and bandwidths from 0.5 to 4 octaves; 21 kHz at 44.1 kHz
    // sits just below half the rate.
    const Design designs[] { { 48000.0f, 120.0f, 2.0f }, { 48000.0f, 15000.0f, 1.8f }, { 44100.0f, 1000.0f, 0.5f }, { 96000.0f, 13000.0f, 2.3f }, { 48000.0f, 30.0f, 4.0f }, { 44100.0f, 21000.0f, 1.0f } };

    const auto left = noise (4000, 0.8f, 1);
    const auto right = noise (4000, 0.3f, 2);

    for (const auto& d : designs)
    {
        SCOPED_TRACE (testing::Message() << "fs " << d.fs << " f0 " << d.f0 << " BW " << d.octaves);

        murlane::StereoPeakFilter filter;
        // At 0 dB, A is 10^0 = 1, so in the reference design b0 equals a0, b2 equals a2 and b1
        // equals a1: the response is exactly 1, and only float rounding separates output from
        // input.
        filter.setPeak (d.fs, 0.0f, d.f0, d.octaves);

        float worst = 0.0f;

        for (size_t i = 0; i < left.size(); ++i)
        {
            float l = left[i], r = right[i];
            filter.process (l, r);
            worst = std::max ({ worst, std::abs (l - left[i]), std::abs (r - right[i]) });
        }

        // Rounding errors ring on in the poles, the longer the nearer they sit
        // to the unit circle: allow a few dozen units of rounding, scaled by that.
        const float poleRadius = std::sqrt (std::abs (filter.a2 / filter.a0));
        // For a conjugate pole pair, a2/a0 is the product of the two pole magnitudes, so its
        // square root is their radius; a radius of 0.99 allows 4e-6 / 0.01 = 4e-4.
        EXPECT_LT (worst, 4.0e-6f / (1.0f - poleRadius));
    }
}

// The assertions below require setPeak to replace alpha with 1.5 for every listed design,
// including the merely large cases above half the rate.
TEST (StereoPeakFilter, DesignAtOrAboveHalfTheRateCapsAlpha)
{
    // At w0 near pi or 2 pi (and at w0 = 0, where the bandwidth term is 0/0)
    // the uncapped alpha is infinite or not a number; above half the rate it
    // may also be merely large.
    struct Design
    {
        float fs, gainDb, f0, octaves;
    };
    // The designs put f0 at half the rate (24000/48000, 22050/44100), at the rate, above it (36000
    // and 96000 at 48 kHz) and at 0 Hz.
    const Design designs[] { { 48000.0f, 0.0f, 24000.0f, 2.0f }, { 44100.0f, 6.0f, 22050.0f, 1.0f }, { 48000.0f, 12.0f, 48000.0f, 1.8f }, { 48000.0f, -6.0f, 36000.0f, 2.0f }, { 96000.0f, 3.0f, 0.0f, 2.3f }, { 48000.0f, 7.0f, 96000.0f, 2.0f } };

    for (const auto& d : designs)
    {
        SCOPED_TRACE (testing::Message() << "fs " << d.fs << " f0 " << d.f0 << " G " << d.gainDb);

        murlane::StereoPeakFilter filter;
        filter.setPeak (d.fs, d.gainDb, d.f0, d.octaves);

        for (float c : { filter.b0, filter.b1, filter.b2, filter.a0, filter.a1, filter.a2 })
            EXPECT_TRUE (std::isfinite (c));

        // A is recomputed with the correctly rounded exp10, so these equalities hold only if
        // setPeak's A and capped alpha match bit for bit; b1 and a1 are -2 cos(w0) and are covered
        // by the finiteness check alone.
        const float A = chainref::roundedExp10 (d.gainDb * 0.025f);
        EXPECT_EQ (filter.b0, 1.0f + 1.5f * A);
        EXPECT_EQ (filter.b2, 1.0f - 1.5f * A);
        EXPECT_EQ (filter.a0, 1.0f + 1.5f / A);
        EXPECT_EQ (filter.a2, 1.0f - 1.5f / A);

        // And the capped filter runs without blowing up into non-numbers.
        float l = 0.5f, r = -0.5f;
        filter.process (l, r);
        EXPECT_TRUE (std::isfinite (l) && std::isfinite (r));
    }
}

// Changing the design mid-stream must keep the x/y history; chainref::Peak::design also leaves its
// history arrays alone, so both continue from identical state after sample 1000.
TEST (StereoPeakFilter, RedesignContinuesFromStoredHistory)
{
    const auto left = noise (3000, 0.5f, 3);
    const auto right = noise (3000, 0.25f, 4);

    murlane::StereoPeakFilter filter;
    chainref::Peak reference;
    filter.setPeak (48000.0f, 12.0f, 15000.0f, 1.8f);
    reference.design (48000.0f, 12.0f, 15000.0f, 1.8f);

    for (size_t i = 0; i < left.size(); ++i)
    {
        if (i == 1000)
        {
            // All eight history fields are snapshotted so the memcmp below compares bit patterns,
            // catching even a sign change of a zero.
            const float before[] { filter.x1Left, filter.x2Left, filter.y1Left, filter.y2Left,
                                   filter.x1Right, filter.x2Right, filter.y1Right, filter.y2Right };

            filter.setPeak (44100.0f, 1.5f, 120.0f, 2.3f);
            reference.design (44100.0f, 1.5f, 120.0f, 2.3f);

            const float after[] { filter.x1Left, filter.x2Left, filter.y1Left, filter.y2Left,
                                  filter.x1Right, filter.x2Right, filter.y1Right, filter.y2Right };
            ASSERT_EQ (std::memcmp (before, after, sizeof before), 0) << "setPeak touched the history";
        }

        float l = left[i], r = right[i];
        filter.process (l, r);

        // The reference steps channel 0 for left and 1 for right; comparing with bitsOf rather
        // than == also distinguishes -0 from +0.
        ASSERT_EQ (bitsOf (l), bitsOf (reference.step (0, left[i]))) << "left, sample " << i;
        ASSERT_EQ (bitsOf (r), bitsOf (reference.step (1, right[i]))) << "right, sample " << i;
    }
}

TEST (StereoPeakFilter, ChannelsNeverMix)
{
    const auto left = noise (2000, 0.7f, 5);
    const auto right = noise (2000, 0.4f, 6);

    // Three filters share one design; the one-sided ones feed exact zeros to the unused channel,
    // so any leak between channels shows as a difference from the stereo run.
    murlane::StereoPeakFilter both, leftOnly, rightOnly;

    for (auto* f : { &both, &leftOnly, &rightOnly })
        f->setPeak (48000.0f, 3.0f, 120.0f, 2.3f);

    for (size_t i = 0; i < left.size(); ++i)
    {
        float l = left[i], r = right[i];
        both.process (l, r);

        float l1 = left[i], r1 = 0.0f;
        leftOnly.process (l1, r1);

        float l2 = 0.0f, r2 = right[i];
        rightOnly.process (l2, r2);

        ASSERT_EQ (bitsOf (l), bitsOf (l1)) << i;
        ASSERT_EQ (bitsOf (r), bitsOf (r2)) << i;
        // A channel fed only zeros from zero history must stay exactly 0, since every product in
        // its recursion is 0.
        ASSERT_EQ (r1, 0.0f) << i;
        ASSERT_EQ (l2, 0.0f) << i;
    }
}

//==============================================================================
// The four high-pass columns: (fc, Q) of the neutral settings, "Gentle",
// "Medium" and "Powerful", with 1/Q as taken in double precision.
struct HighPassColumn
{
    // Corner frequency in Hz, passed unchanged to every design under test.
    double fc;
    // Q as the single-precision constant; 0.707f is not exactly 0.707, which is why 1/Q is not
    // 1.41442715...
    float q;
    // 1/Q formed in double from the float q, the form the reference design takes.
    double reciprocalQ;
};
// In order these match chainref::columnFor's cutoff and reciprocalQ for mode indices 0 to 3.
const HighPassColumn highPassColumns[] { { 20.0, 1.0f, 1.0 },
                                         { 150.0, 0.707f, 1.4144271226587684 },
                                         { 135.0, 0.85f, 1.1764705552361838 },
                                         { 125.0, 1.0f, 1.0 } };

// Three designs must agree after rounding to float: the plug-in's, the reference's built on MPFR
// tan, and JUCE's IIRCoefficients::makeHighPass, whose coefficients array holds b0, b1, b2, a1, a2
// normalised by a0.
TEST (HighPassDesign, MatchesIndependentDesignAndFrameworkHighPass)
{
    // The constants as they enter the design.
    ASSERT_EQ (1.0 / (double) 0.707f, 1.4144271226587684);
    // These pin the literals in highPassColumns and the reference's pi * fc argument to the exact
    // doubles the conversions produce.
    ASSERT_EQ (1.0 / (double) 0.85f, 1.1764705552361838);
    ASSERT_EQ (chainref::pi * 150.0, 471.23889803846896);

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& col : highPassColumns)
        {
            SCOPED_TRACE (testing::Message() << "rate " << rate << " fc " << col.fc << " Q " << col.q);

            // The plug-in takes fc and Q, while the reference takes pi * fc and a precomputed 1/Q;
            // both paths must round identically.
            const auto design = murlane::designHighPass (rate, col.fc, (double) col.q);
            const float actual[] { (float) design.b0, (float) design.b1, (float) design.b2,
                                   (float) design.a1, (float) design.a2 };

            const auto independent = chainref::designHighPass (rate, chainref::pi * col.fc, col.reciprocalQ);
            const float expected[] { independent.b0, independent.b1, independent.b2, independent.a1, independent.a2 };

            const auto framework = juce::IIRCoefficients::makeHighPass (rate, col.fc, (double) col.q);

            for (int k = 0; k < 5; ++k)
            {
                EXPECT_EQ (bitsOf (actual[k]), bitsOf (expected[k])) << "coefficient " << k;
                EXPECT_EQ (bitsOf (actual[k]), bitsOf (framework.coefficients[k])) << "coefficient " << k;
            }
        }
    }
}

TEST (HighPassDesign, GentleAt48kHzHasItsCornerAt150Hz)
{
    // A second-order high-pass has gain Q at its corner, 0 at DC and 1 at half the rate.
    const auto d = murlane::designHighPass (48000.0, 150.0, (double) 0.707f);

    // Evaluates |H(e^jw)| with z1 = e^-jw, using the coefficients rounded to float and widened
    // back, as the filter runs them.
    auto gainAt = [&] (double hz) {
        const auto z1 = std::polar (1.0, -2.0 * chainref::pi * hz / 48000.0);
        const auto num = (double) (float) d.b0 + (double) (float) d.b1 * z1 + (double) (float) d.b2 * z1 * z1;
        const auto den = 1.0 + (double) (float) d.a1 * z1 + (double) (float) d.a2 * z1 * z1;
        return std::abs (num / den);
    };

    // At the corner the gain equals Q, here 0.707, about -3 dB.
    EXPECT_NEAR (gainAt (150.0), 0.707, 1.0e-4);
    // At DC z1 = 1 and b0 + b1 + b2 = n - 2n + n = 0, so only float rounding leaves any gain.
    EXPECT_NEAR (gainAt (0.0), 0.0, 1.0e-6);
    // At half the rate z1 = -1: the numerator is 4n and the denominator 1 - a1 + a2 also reduces
    // to 4n, giving gain 1.
    EXPECT_NEAR (gainAt (24000.0), 1.0, 1.0e-5);
    EXPECT_LT (gainAt (135.0), 0.707);
    EXPECT_GT (gainAt (165.0), 0.707);
}

//==============================================================================
TEST (GateStep, QuietInputClosesByFixedFactorToTheFloor)
{
    murlane::StereoGainCell cell;
    cell.threshold = 1.0e-4f;
    cell.attack = 8.56584302e-06f;
    // Scale 1, bias 0 and output 1 make the cell's output exactly gain times input.
    cell.gainScale = 1.0f;
    cell.gainBias = 0.0f;
    cell.outputGain = 1.0f;
    cell.gainLeft = 1.0f;

    // At or below the threshold on every sample; the first one (|-1e-4| at gain 1) is exactly at it.
    const float inputs[] { 1.0e-4f, -1.0e-4f, 0.5e-4f, 0.0f, -3.0e-5f };

    float expected = 1.0f;

    for (int k = 1; k <= 9000; ++k)
    {
        const float x = inputs[k % 5];
        const float out = cell.gateStep (Channel::left, x);

        // In exact arithmetic 0.9998^k drops below 0.2 after about ln 0.2 / ln 0.9998 ≈ 8046
        // steps; the float product, repeated as the cell repeats it, stays above through sample
        // 8047, and the ASSERT_GT guards that count.
        if (k < 8048)
        {
            expected = expected * 0.9998f;
            ASSERT_GT (expected, 0.2f) << k;
        }
        else
        {
            expected = 0.2f;
        }

        ASSERT_EQ (cell.gainLeft, expected) << "sample " << k;
        // With scale 1 and bias 0 the output is (g * 1 + 0) * x * 1, exactly g * x.
        ASSERT_EQ (out, expected * x) << "sample " << k;
    }

    // The right gain keeps its default 0.5 while only the left channel steps.
    EXPECT_EQ (cell.gainRight, 0.5f) << "the right gain moved";
}

TEST (GateStep, LoudInputOpensByItsLevelAndStopsAtOne)
{
    murlane::StereoGainCell cell;
    cell.threshold = 1.0e-4f;
    cell.attack = 8.56584302e-06f;
    // The right gain starts at the gate's floor of 0.2.
    cell.gainRight = 0.2f;

    const float x = -0.5f;
    // Each loud sample multiplies the gain by 1 + attack * |x / threshold| = 1 + 8.566e-6 * 5000 ≈
    // 1.0428.
    const float factor = 1.0f + 8.56584302e-06f * (0.5f / 1.0e-4f);

    float expected = 0.2f;
    int samplesToOpen = 0;

    for (int k = 1; k <= 100; ++k)
    {
        cell.gateStep (Channel::right, x);
        // Capped at 1 as the gate caps it.
        expected = std::min (1.0f, factor * expected);
        ASSERT_EQ (cell.gainRight, expected) << "sample " << k;

        if (samplesToOpen == 0 && expected == 1.0f)
            samplesToOpen = k;
    }

    EXPECT_EQ (samplesToOpen, 39); // 0.2 * 1.0428...^39 first reaches 1
    EXPECT_EQ (cell.gainLeft, 0.5f) << "the left gain moved";
}

// Both cells enter their first branch only when |g * x| is strictly greater than the threshold.
TEST (GainCell, LevelEqualToThresholdTakesTheSecondBranch)
{
    // Gain 0.5 times input 2 * threshold is the threshold exactly.
    murlane::StereoGainCell gate;
    gate.threshold = 0.015f;
    gate.attack = 0.5f;
    gate.gainLeft = 0.5f;
    gate.gateStep (Channel::left, 0.03f);
    // Not above the threshold, so the gate closes by the fixed factor.
    EXPECT_EQ (gate.gainLeft, 0.5f * 0.9998f);

    murlane::StereoGainCell compressor;
    compressor.threshold = 0.015f;
    compressor.attack = 0.5f;
    compressor.release = 0.25f;
    compressor.gainLeft = 0.5f;
    compressor.compressStep (Channel::left, 0.03f);
    // Release step: (1 - 0.5) * 0.25 + 0.5 = 0.625.
    EXPECT_EQ (compressor.gainLeft, 0.625f);

    // One step above and both take the first branch.
    gate.gainLeft = compressor.gainLeft = 0.5f;
    // The next float above 0.03 pushes 0.5 * x just past the threshold, so the gate opens and the
    // compressor divides its gain down.
    const float louder = std::nextafter (0.03f, 1.0f);
    gate.gateStep (Channel::left, louder);
    compressor.compressStep (Channel::left, louder);
    EXPECT_GT (gate.gainLeft, 0.5f);
    EXPECT_LT (compressor.gainLeft, 0.5f);
}

// Each quiet step sets g to g + (1 - g) * release, so 1 - g shrinks by the factor (1 - release);
// from 0.5 the gain is 1 - 0.5 (1 - release)^k.
TEST (CompressStep, RecoversTowardsOneWithoutOvershoot)
{
    for (float release : { 0.01f, 0.05f, 0.2f, 0.9f, 1.0f })
    {
        SCOPED_TRACE (testing::Message() << "release " << release);

        murlane::StereoGainCell cell;
        cell.threshold = 0.015f;
        cell.attack = 0.01f;
        cell.release = release;
        cell.gainScale = 1.0f;
        cell.gainBias = 0.0f;
        cell.outputGain = 9.0f;
        cell.gainLeft = 0.5f;

        for (int k = 1; k <= 3000; ++k)
        {
            // With gain at most 1, |g x| is at most 0.01, below 0.015, so every sample takes the
            // release branch.
            const float x = (k % 3 == 0) ? 0.01f : 0.0f; // quiet: |g x| stays below the threshold
            const float out = cell.compressStep (Channel::left, x);

            const double expected = 1.0 - 0.5 * std::pow (1.0 - (double) release, k);
            // The tolerance absorbs float rounding accumulated over 3000 steps; at release 1.0 the
            // gain reaches 1 on the first step.
            ASSERT_NEAR (cell.gainLeft, expected, 1.0e-5) << "sample " << k;
            ASSERT_LE (cell.gainLeft, 1.0f) << "sample " << k;
            // Scale 1 and bias 0 leave the output as gain times x times the output gain of 9.
            ASSERT_EQ (out, (cell.gainLeft * x) * 9.0f) << "sample " << k;
        }
    }

    // A release above 1 would overshoot; the gain is held at 1.
    murlane::StereoGainCell cell;
    cell.release = 1.5f;
    cell.gainRight = 0.5f;
    // (1 - 0.5) * 1.5 + 0.5 = 1.25 before the cap; input 0 keeps the release branch whatever the
    // threshold.
    cell.compressStep (Channel::right, 0.0f);
    EXPECT_EQ (cell.gainRight, 1.0f);
}

//==============================================================================
TEST (Shapers, BandLimiterAndOutputShaper)
{
    EXPECT_EQ (bitsOf (murlane::atanLimit (0.0f)), bitsOf (0.0f));
    // atan approaches pi/2 for large arguments, so the limiter's bound is 0.02 * pi/2 ≈ 0.0314159.
    EXPECT_NEAR (murlane::atanLimit (1.0e30f), 0.0314159265, 1.0e-7);
    EXPECT_NEAR (murlane::atanLimit (-1.0e30f), -0.0314159265, 1.0e-7);
    EXPECT_LE (std::abs (murlane::atanLimit (std::numeric_limits<float>::infinity())), 0.0314160f);

    // For small d, atan(50 d) ≈ 50 d, so the limiter passes d almost unchanged.
    for (float d : { 1.0e-7f, -3.0e-6f, 1.0e-4f })
        EXPECT_NEAR (murlane::atanLimit (d) / d, 1.0f, 1.0e-5f) << d;

    EXPECT_EQ (bitsOf (murlane::sineShape (0.0f)), bitsOf (0.0f));
    // Inputs at or beyond the clamp read as ±1.5707964, whose float sine rounds to 1, giving
    // exactly ±0.9885.
    EXPECT_EQ (murlane::sineShape (1.5707964f), 0.9885f);
    EXPECT_EQ (murlane::sineShape (10.0f), 0.9885f);
    EXPECT_EQ (murlane::sineShape (1.0e30f), 0.9885f);
    EXPECT_EQ (murlane::sineShape (-10.0f), -0.9885f);
    EXPECT_EQ (murlane::sineShape (-1.5707964f), -0.9885f);
    // Inside the clamp the shape must equal the correctly rounded sine times 0.9885.
    EXPECT_EQ (murlane::sineShape (0.5f), chainref::roundedSin (0.5f) * 0.9885f);
}

//==============================================================================
TEST (BandJoin, ZeroDecibelHighPeakLeavesTheLowPeakOutput)
{
    // A 0 dB high peak passes its input up to rounding, so aL - left is tiny, the limiter returns
    // it nearly unchanged and the sum stays close to the low peak's output.
    murlane::StereoPeakFilter highPeak, lowPeak;
    highPeak.setPeak (48000.0f, 0.0f, 10000.0f, 2.0f);
    lowPeak.setPeak (48000.0f, 1.5f, 120.0f, 2.3f);

    const auto left = noise (3000, 0.6f, 7);
    const auto right = noise (3000, 0.2f, 8);

    for (size_t i = 0; i < left.size(); ++i)
    {
        float aL = left[i], aR = right[i];
        highPeak.process (aL, aR);

        float bL = left[i], bR = right[i];
        lowPeak.process (bL, bR);

        const float yL = murlane::atanLimit (aL - left[i]) + bL;
        const float yR = murlane::atanLimit (aR - right[i]) + bR;

        // 2e-6 bounds the high peak's rounding residue at these amplitudes.
        ASSERT_NEAR (yL, bL, 2.0e-6f) << i;
        ASSERT_NEAR (yR, bR, 2.0e-6f) << i;
    }
}

} // namespace
