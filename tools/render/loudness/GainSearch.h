#pragma once

// The gain of the delivery stage (TruePeakLimiter) that brings a signal to a
// target loudness, found over a few renders.
//
// The first gain is the target less the loudness measured before the stage,
// and (with a forecast of the limiting) what limiting is expected to take away.
// Where the limiter has to hold peaks at the ceiling it takes some loudness
// away, so the result can come out below the target: the gain is then raised
// by what was missing, scaled by how much the loudness moved with the gain
// between the last two renders (the secant), and the signal rendered again.
// With a forecast, the first render also says how far the forecast was off:
// the second aims past the forecast shifted to agree with it. It stops when
// the result is within `closeEnough` of the target, or after
// `maxRenders`, or when raising the gain no longer raises the loudness (the
// ceiling leaves no room).
//
// The caller renders once per step until a step is finished; the last render
// is then the result. With one gain for a batch (an album), the loudness is
// that of all the files taken as one programme, measured on each render.

#include "LoudnessFigures.h"

#include <functional>
#include <optional>
#include <string>

namespace murlane::loudness
{

struct GainStep
{
    /** false: render (again) with gainDb. true: the last render stands. */
    bool finished = false;

    /** The gain of the next render, or (finished) of the last one, in dB. */
    double gainDb = 0.0;

    /** (finished) The loudness is within `reachTolerance` of the target and
        the true peak, where measured, at or below the ceiling. */
    bool reached = false;

    /** (finished) Why the target was not reached; empty when it was. */
    std::string note;
};

class GainSearch
{
public:
    /** A result this close to the target (LU) counts as reached. */
    static constexpr double reachTolerance = 0.5;
    /** Closer than this (LU), no further render is made. */
    static constexpr double closeEnough = 0.2;
    /** Renders with a gain at most, the first one included. */
    static constexpr int maxRenders = 4;
    /** The most gain applied: a signal that needs more is mostly noise. */
    static constexpr double maxGainDb = 40.0;

    GainSearch (double targetLufs, double ceilingDbtp);

    /** The change of loudness (LU) that limiting would bring at a gain (dB). */
    using Forecast = std::function<double (double gainDb)>;

    /** The shortest signal the loudness is measured on: one gating block. */
    static constexpr double shortestMeasurableSeconds = 0.4;

    /** The first step, from the integrated loudness of the signal that goes
        into the stage (minus infinity when nothing passed the gates).
        forecast (when given, see LimitingForecast): the first gain aims past
        what limiting is expected to take away, and the first correction
        follows the forecast's slope. seconds: how long the signal is (for
        several files, the longest), which tells a signal too short to be
        measured from one too quiet. */
    GainStep start (double measuredLufs, Forecast forecast = {}, double seconds = shortestMeasurableSeconds);

    /** The next step, from the figures of the render with the last step's gain. */
    GainStep next (const LoudnessFigures& rendered);

private:
    /** The last step; note says why the target was not reached (dropped when it was). */
    GainStep finish (bool reached, std::string note) const;
    double aimPastLimiting (double unlimitedGain, const Forecast& limiting) const;
    std::optional<double> forecastShift (double renderedLufs) const;
    std::string heldAtCeiling (double lufs) const;

    const double target;
    const double ceiling;

    int renders = 0;
    double unlimitedGain = notMeasured; // the gain that reaches the target without limiting
    double gain = 0.0;
    double previousGain = 0.0;
    double previousLufs = 0.0;
    std::string noteFromStart;
    Forecast limiting;
};

} // namespace murlane::loudness
