#pragma once

// Signal cells of the voice chain. Plain single-precision records with small
// member operations; no allocation, no locks, no dependency on the framework.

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
float atanLimit (float d) noexcept;

/** Output stage: sine of the input clamped to +-pi/2, scaled to 0.9885. */
float sineShape (float z) noexcept;

/** atanLimit and sineShape of the two channels at once, in place: the same
    results as two single calls, computed side by side (cheaper per frame). */
void atanLimitPair (float& left, float& right) noexcept;
void sineShapePair (float& left, float& right) noexcept;

/** Second-order high-pass coefficients, designed in double precision and
    normalised so that a0 = 1. */
struct HighPassDesign
{
    double b0, b1, b2, a1, a2;
};

HighPassDesign designHighPass (double rate, double cutoff, double q) noexcept;

} // namespace murlane
