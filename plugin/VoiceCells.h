#pragma once

// Signal cells of the voice chain. Plain single-precision records with small
// member operations; no allocation, no locks, no dependency on the framework.

#include "CorrectlyRoundedPairs.h"

#include <cmath>

namespace murlane
{

enum class Channel
{
    left,
    right
};

/** Two-channel peaking equaliser, Direct Form I, coefficients kept as designed. */
struct StereoPeakFilter
{
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a0 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float x1Left = 0.0f, x2Left = 0.0f, y1Left = 0.0f, y2Left = 0.0f;
    float x1Right = 0.0f, x2Right = 0.0f, y1Right = 0.0f, y2Right = 0.0f;

    /** b0, b1, b2, a1 and a2 times n = 1 / a0, each a single-precision product,
        formed once per design (setPeak and makePassThrough call normalise)
        rather than on every call of process: the same products, so the same
        output. Whoever sets the six coefficients directly calls normalise
        after. NaN until the first design, as the products with 1 / 0 are. */
    float normalised[5] { NAN, NAN, NAN, NAN, NAN };

    /** Designs the filter for rate fs (Hz), centre gain G (dB), centre f0 (Hz)
        and bandwidth BW (octaves). Leaves the history untouched. */
    void setPeak (float fs, float gainDb, float centre, float bandwidthOctaves) noexcept;

    /** Filters one sample of each channel in place, left first. */
    void process (float& left, float& right) noexcept;

    /** True when a pole, with the coefficients normalised as process()
        normalises them, lies outside the unit circle. */
    bool hasPoleOutsideUnitCircle() const noexcept;

    /** Sets the coefficients of a filter that passes its input unchanged. */
    void makePassThrough() noexcept;

    /** Forms `normalised` from the six coefficients; the designs call it. */
    void normalise() noexcept;
};

/** Two-channel gain cell run by the gate rule or by the compressor rule. */
struct StereoGainCell
{
    float threshold = 1.0f;
    float attack = 1.0f;
    float gainLeft = 0.5f;
    float gainRight = 0.5f;
    float release = 1.0f;
    float gainScale = 0.75f;
    float gainBias = 0.5f;
    float outputGain = 1.0f;

    float gateStep (Channel channel, float x) noexcept;
    float compressStep (Channel channel, float x) noexcept;

    static constexpr float gateFall = 0.9998f;
    static constexpr float gateFloor = 0.2f;
};

/** True when a root of z^2 + a1 z + a2, a pole of a second-order filter with
    these normalised coefficients, lies outside the unit circle (on it does
    not count), or when a coefficient is not a number. Decided exactly for
    every pair of single-precision values. */
bool hasPoleOutsideUnitCircle (float a1, float a2) noexcept;

/** Soft limiter for the treble lift's added signal: atan(50 d) * 0.02. */
inline float atanLimit (float d) noexcept;

/** Output stage: sine of the input clamped to +-pi/2, scaled to 0.9885. */
inline float sineShape (float z) noexcept;

/** atanLimit and sineShape of the two channels at once, in place: the same
    results as two single calls, computed side by side (cheaper per frame). */
inline void atanLimitPair (float& left, float& right) noexcept;
inline void sineShapePair (float& left, float& right) noexcept;

/** Second-order high-pass coefficients, designed in double precision and
    normalised so that a0 = 1. */
struct HighPassDesign
{
    double b0, b1, b2, a1, a2;
};

HighPassDesign designHighPass (double rate, double cutoff, double q) noexcept;

//==============================================================================
// The per-sample operations, inline so that the chain compiles into one body.

inline void StereoPeakFilter::process (float& left, float& right) noexcept
{
    const float nb0 = normalised[0], nb1 = normalised[1], nb2 = normalised[2];
    const float na1 = normalised[3], na2 = normalised[4];

    const float xl = left;
    const float yl = ((nb0 * xl + nb1 * x1Left) + nb2 * x2Left) - na1 * y1Left - na2 * y2Left;
    x2Left = x1Left;
    x1Left = xl;
    y2Left = y1Left;
    y1Left = yl;
    left = yl;

    const float xr = right;
    const float yr = ((nb0 * xr + nb1 * x1Right) + nb2 * x2Right) - na1 * y1Right - na2 * y2Right;
    x2Right = x1Right;
    x1Right = xr;
    y2Right = y1Right;
    y1Right = yr;
    right = yr;
}

inline float StereoGainCell::gateStep (Channel channel, float x) noexcept
{
    float& gain = channel == Channel::left ? gainLeft : gainRight;
    float g = gain;

    if (std::fabs (g * x) > threshold)
    {
        g = (1.0f + attack * std::fabs (x / threshold)) * g;
    }
    else
    {
        g = g * gateFall;

        if (! (g >= gateFloor))
            g = gateFloor;
    }

    if (g > 1.0f)
        g = 1.0f;

    gain = g;
    return ((g * gainScale + gainBias) * x) * outputGain;
}

inline float StereoGainCell::compressStep (Channel channel, float x) noexcept
{
    float& gain = channel == Channel::left ? gainLeft : gainRight;
    float g = gain;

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

    gain = g;
    return ((g * gainScale + gainBias) * x) * outputGain;
}

inline float atanLimit (float d) noexcept
{
    return crmath::atan (50.0f * d) * 0.02f;
}

inline float sineShape (float z) noexcept
{
    constexpr float halfPi = 1.5707964f;

    if (z < -halfPi)
        z = -halfPi;

    if (halfPi < z)
        z = halfPi;

    return crmath::sin (z) * 0.9885f;
}

inline void atanLimitPair (float& left, float& right) noexcept
{
    left = 50.0f * left;
    right = 50.0f * right;
    crmath::atanPair (left, right);
    left = left * 0.02f;
    right = right * 0.02f;
}

inline void sineShapePair (float& left, float& right) noexcept
{
    constexpr float halfPi = 1.5707964f;
    left = left < -halfPi ? -halfPi : (halfPi < left ? halfPi : left);
    right = right < -halfPi ? -halfPi : (halfPi < right ? halfPi : right);
    crmath::sinPairWithinHalfPi (left, right);
    left = left * 0.9885f;
    right = right * 0.9885f;
}

} // namespace murlane
