#pragma once

// What a measurement of a signal reports (see LoudnessMeter), and the
// conversions between amplitudes, energies and decibels that the loudness code
// shares.

#include <cmath>
#include <limits>

namespace murlane::loudness
{

/** A level that does not exist: the loudness or peak of silence. */
constexpr double minusInfinity = -std::numeric_limits<double>::infinity();

/** A figure that was not measured (e.g. the true peak when it was not asked for). */
constexpr double notMeasured = std::numeric_limits<double>::quiet_NaN();

/** 20 log10 of an amplitude (1.0 = 0 dB); minus infinity for 0. */
inline double amplitudeToDecibels (double amplitude)
{
    return amplitude > 0.0 ? 20.0 * std::log10 (amplitude) : minusInfinity;
}

/** The amplitude of a level in dB (0 dB = 1.0). */
inline double decibelsToAmplitude (double decibels)
{
    return std::pow (10.0, decibels / 20.0);
}

/** The loudness of a mean square of K-weighted samples (ITU-R BS.1770): LUFS. */
inline double energyToLufs (double energy)
{
    return energy > 0.0 ? -0.691 + 10.0 * std::log10 (energy) : minusInfinity;
}

/** The mean square of K-weighted samples that reads a loudness in LUFS. */
inline double lufsToEnergy (double lufs)
{
    return std::pow (10.0, (lufs + 0.691) / 10.0);
}

/** The figures of one signal, as a loudness meter reports them. Each is either
    a number, minus infinity (no level: silence, or nothing above the gates) or
    NaN (not measured). */
struct LoudnessFigures
{
    /** Integrated loudness in LUFS (ITU-R BS.1770-4 / EBU R128: 400 ms blocks,
        75 % overlap, gated at -70 LUFS and 10 LU below the ungated mean). Minus
        infinity when no block passes the gates: silence, or shorter than 400 ms. */
    double integratedLufs = minusInfinity;

    /** Loudness range in LU (EBU Tech 3342): the spread between the 10th and
        95th percentiles of the 3 s short-term loudness. 0 for less than 3 s. */
    double loudnessRangeLu = 0.0;

    /** True peak in dBTP: the highest magnitude of the band-limited signal
        through the samples, over all channels (TruePeakMeter). NaN when not
        measured. */
    double truePeakDbtp = notMeasured;

    /** Highest absolute sample value over all channels, in dBFS. */
    double samplePeakDbfs = minusInfinity;

    /** Root mean square of all samples of all channels, in dBFS (no weighting). */
    double rmsDbfs = minusInfinity;

    /** Frames measured. */
    long long frames = 0;
};

} // namespace murlane::loudness
