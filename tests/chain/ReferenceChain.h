#pragma once

// A second, independent model of the voice chain and of the sample driver
// around it, written from the documented arithmetic rather than from the
// plug-in's sources. The tests compare the real processor against it bit for
// bit, so it must not call anything in murlane:: or MurlaneAudioProcessor.
//
// Everything per sample is single precision in the documented order; only the
// high-pass design is double precision. Run it under juce::ScopedNoDenormals,
// as the processor's block callback does. The transcendental functions are
// MPFR's correctly rounded values (not the C library's, not the plug-in's own),
// with the flushing of denormals made explicit: a subnormal argument reads as
// a signed zero and a subnormal result becomes one.

#include "support/MpfrReference.h"

#include <juce_core/juce_core.h> // JUCE_INTEL

#include <cmath>
#include <cstdint>

namespace chainref
{

//==============================================================================
// Correctly rounded functions under the driver's flushing of denormals.

inline float flushed (float x)
{
    return std::fabs (x) < 1.17549435e-38f ? std::copysign (0.0f, x) : x;
}

template <typename Function>
float flushedCall (Function f, float x)
{
    return flushed (f (flushed (x)));
}

inline float roundedAtan (float x) { return flushedCall (murlane::test::mpfrref::atan, x); }
inline float roundedSin (float x) { return flushedCall (murlane::test::mpfrref::sin, x); }
inline float roundedCos (float x) { return flushedCall (murlane::test::mpfrref::cos, x); }
inline float roundedSinh (float x) { return flushedCall (murlane::test::mpfrref::sinh, x); }
inline float roundedExp10 (float x) { return flushedCall (murlane::test::mpfrref::exp10, x); }

//==============================================================================
// Per-mode constants, one column per mode.

struct PeakColumn
{
    float gainDb, centre, octaves;
};

struct Column
{
    double cutoff;      // high-pass fc in Hz
    double reciprocalQ; // 1/Q, taken in double from the single-precision Q

    float gateThreshold, gateAttack, gateScale, gateBias, gateOutput;

    PeakColumn high, low;

    float compThreshold, compAttack, compRelease, compScale, compBias, compOutput;
};

inline const Column& columnFor (int modeIndex)
{
    static const Column neutral { 20.0, 1.0, 1e-6f, 0.000123319987f, 0.707106769f, 0.292893231f, 1.0f, { 0.0f, 10000.0f, 2.0f }, { 0.0f, 120.0f, 2.0f }, 1.0f, 4.13278855e-07f, 1.26970932e-07f, 0.5f, 0.5f, 1.0f };

    static const Column gentle { 150.0, 1.4144271226587684, 0.000100000005f, 8.56584302e-06f, 0.866025388f, 0.133974612f, 1.0f, { 7.0f, 13000.0f, 2.0f }, { 1.0f, 150.0f, 2.3f }, 0.015f, 0.000133602312f, 5.41131556e-07f, 1.0f, 0.0f, 25.0f };

    static const Column medium { 135.0, 1.1764705552361838, 0.000200000009f, 8.56584302e-06f, 0.948683262f, 0.0513167381f, 1.0f, { 12.0f, 15000.0f, 1.8f }, { 1.5f, 120.0f, 2.3f }, 0.015f, 0.000208380865f, 1.59355532e-05f, 1.0f, 0.0f, 12.0f };

    static const Column powerful { 125.0, 1.0, 0.00025f, 8.56584302e-06f, 1.0f, 0.0f, 1.0f, { 12.0f, 15000.0f, 1.8f }, { 3.0f, 120.0f, 2.3f }, 0.015f, 0.000325013738f, 6.79150326e-05f, 1.0f, 0.0f, 9.0f };

    switch (modeIndex)
    {
        case 1: return gentle;
        case 2: return medium;
        case 3: return powerful;
        default: return neutral;
    }
}

//==============================================================================
// Second-order high-pass: double-precision design, then a transposed direct
// form II step with the outputs within +-1e-8 snapped to zero (x86 builds of
// the framework's IIR filter do that snap; others do not).

constexpr double pi = 3.141592653589793;

struct HighPassCoefficients
{
    float b0, b1, b2, a1, a2;
};

inline HighPassCoefficients designHighPass (double rate, double piTimesCutoff, double reciprocalQ)
{
    const double K = murlane::test::mpfrref::tan (piTimesCutoff / rate);
    const double D = reciprocalQ;
    const double n = 1.0 / ((1.0 + K * D) + K * K);

    return { (float) n, (float) (-2.0 * n), (float) n,
             (float) (2.0 * n * (K * K - 1.0)), (float) (n * (1.0 - K * D + K * K)) };
}

struct HighPass
{
    HighPassCoefficients c {};
    float v1 = 0.0f, v2 = 0.0f;

    float step (float in)
    {
        float out = c.b0 * in + v1;

#if JUCE_INTEL
        if (! (out < -1.0e-8f || out > 1.0e-8f))
            out = 0.0f;
#endif

        v1 = c.b1 * in - c.a1 * out + v2;
        v2 = c.b2 * in - c.a2 * out;
        return out;
    }
};

//==============================================================================
// Peaking equaliser: coefficients kept unnormalised, Direct Form I per channel.

struct Peak
{
    float b0 = 0, b1 = 0, b2 = 0, a0 = 0, a1 = 0, a2 = 0;
    float x1[2] {}, x2[2] {}, y1[2] {}, y2[2] {};

    void design (float fs, float gainDb, float f0, float octaves)
    {
        const float A = roundedExp10 (gainDb * 0.025f);
        const float w0 = f0 * 6.283186f / fs;
        const float s = roundedSin (w0);
        const float c = roundedCos (w0);

        float alpha = roundedSinh (octaves * 0.3465736f * w0 / s) * s;

        if (std::isnan (alpha) || alpha > 1.5f)
            alpha = 1.5f;

        b0 = 1.0f + alpha * A;
        b1 = -2.0f * c;
        b2 = 1.0f - alpha * A;
        a0 = 1.0f + alpha / A;
        a1 = -2.0f * c;
        a2 = 1.0f - alpha / A;
    }

    float step (int channel, float x)
    {
        const float n = 1.0f / a0;
        const float nb0 = b0 * n, nb1 = b1 * n, nb2 = b2 * n, na1 = a1 * n, na2 = a2 * n;

        const float y = ((nb0 * x + nb1 * x1[channel]) + nb2 * x2[channel]) - na1 * y1[channel] - na2 * y2[channel];

        x2[channel] = x1[channel];
        x1[channel] = x;
        y2[channel] = y1[channel];
        y1[channel] = y;
        return y;
    }
};

//==============================================================================
// Gain rules and shapers.

struct GainCell
{
    float threshold = 1.0f, attack = 1.0f, release = 1.0f;
    float scale = 0.75f, bias = 0.5f, output = 1.0f;
    float gain[2] { 0.5f, 0.5f };

    float gate (int channel, float x)
    {
        float g = gain[channel];

        if (std::fabs (g * x) > threshold)
        {
            g = (1.0f + attack * std::fabs (x / threshold)) * g;
        }
        else
        {
            g = g * 0.9998f;

            if (! (g >= 0.2f))
                g = 0.2f;
        }

        if (g > 1.0f)
            g = 1.0f;

        gain[channel] = g;
        return ((g * scale + bias) * x) * output;
    }

    float compress (int channel, float x)
    {
        float g = gain[channel];

        if (std::fabs (g * x) > threshold)
        {
            g = g / (1.0f + attack * std::fabs (x / threshold));
        }
        else
        {
            g = (1.0f - g) * release + g;

            if (g > 1.0f)
                g = 1.0f;
        }

        gain[channel] = g;
        return ((g * scale + bias) * x) * output;
    }
};

inline float bandLimit (float d)
{
    return roundedAtan (50.0f * d) * 0.02f;
}

inline float shapeOutput (float z)
{
    if (z < -1.5707964f)
        z = -1.5707964f;

    if (1.5707964f < z)
        z = 1.5707964f;

    return roundedSin (z) * 0.9885f;
}

struct Pair
{
    float left, right;
};

/** Mid/side narrowing of the two gate outputs. */
inline Pair narrow (float gL, float gR)
{
    const float S = (gL - gR) * 0.5f;
    const float T = gR + gL;
    return { (S + T) * 0.75f, (T - S) * 0.75f };
}

//==============================================================================
// The chain with its cells.

struct Chain
{
    HighPass highPass[2];
    GainCell gateCell, compressorCell;
    Peak highPeak, lowPeak;

    void load (const Column& col, double fsP, float fsPf)
    {
        compressorCell.threshold = col.compThreshold;
        compressorCell.attack = col.compAttack;
        compressorCell.release = col.compRelease;
        compressorCell.scale = col.compScale;
        compressorCell.bias = col.compBias;
        compressorCell.output = col.compOutput;

        gateCell.threshold = col.gateThreshold;
        gateCell.attack = col.gateAttack;
        gateCell.scale = col.gateScale;
        gateCell.bias = col.gateBias;
        gateCell.output = col.gateOutput;

        highPeak.design (fsPf, col.high.gainDb, col.high.centre, col.high.octaves);
        lowPeak.design (fsPf, col.low.gainDb, col.low.centre, col.low.octaves);

        const auto hp = designHighPass (fsP, pi * col.cutoff, col.reciprocalQ);
        highPass[0].c = hp;
        highPass[1].c = hp;
    }

    Pair run (float L, float R)
    {
        const float hL = highPass[0].step (L);
        const float hR = highPass[1].step (R);

        const float gL = gateCell.gate (0, hL);
        const float gR = gateCell.gate (1, hR);

        const auto m = narrow (gL, gR);

        const float aL = highPeak.step (0, m.left);
        const float aR = highPeak.step (1, m.right);
        const float bL = lowPeak.step (0, m.left);
        const float bR = lowPeak.step (1, m.right);

        const float yL = bandLimit (aL - m.left) + bL;
        const float yR = bandLimit (aR - m.right) + bR;

        const float zL = compressorCell.compress (0, yL);
        const float zR = compressorCell.compress (1, yR);

        return { shapeOutput (zL), shapeOutput (zR) };
    }
};

//==============================================================================
// The sample driver and the processor's two hooks around the chain.

struct Processor
{
    // What the host sets.
    double hostRate = 0.0;
    float parameterValue = 0.22222222f;
    bool stereoInput = true;

    // Driver and hook state.
    double sampleRate = 96000.0;
    int refreshCounter = 0;
    bool needsRecalculation = true;
    float lastSeenValue = -1.0e20f;
    int modeIndex = 2;
    int recalculations = 0;
    Chain chain;

    static float limitLeft (float x)
    {
        if (std::isnan (x) || x < -30.0f)
            return -30.0f;

        return x > 20.0f ? 20.0f : x;
    }

    static float limitRight (float x)
    {
        if (std::isnan (x) || x < -20.0f)
            return -20.0f;

        return x > 20.0f ? 20.0f : x;
    }

    void recalculate()
    {
        ++recalculations;

        if (hostRate > 999.0 && hostRate < 10000000001.0)
            sampleRate = hostRate;

        const double fsP = 1.0 * sampleRate;
        modeIndex = (int) std::round (9.0f * parameterValue);
        chain.load (columnFor (modeIndex), fsP, (float) fsP);
    }

    /** One frame; `chainRan` tells whether the voice chain produced it. */
    Pair frame (float inLeft, float inRight, bool& chainRan)
    {
        const float L = limitLeft (inLeft);
        const float R = stereoInput ? limitRight (inRight) : L;

        refreshCounter = (refreshCounter + 1) % 65536;

        if (needsRecalculation || refreshCounter == 0)
        {
            needsRecalculation = false;
            recalculate();
        }

        const float value = parameterValue;

        if (value < lastSeenValue || value > lastSeenValue)
        {
            lastSeenValue = value;
            needsRecalculation = true;
        }

        chainRan = modeIndex != 0;
        return chainRan ? chain.run (L, R) : Pair { L, R };
    }
};

} // namespace chainref
