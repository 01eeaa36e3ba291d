#include "GainSearch.h"
#include "NumberText.h"

#include <algorithm>
#include <cmath>

namespace murlane::loudness
{

namespace
{

    // A true peak this far above the ceiling is still at it (the meters'
    // rounding; the limiter aims below the ceiling).
    constexpr double peakTolerance = 0.005;

    // Raising the gain by 1 dB raises the loudness by this much at least, or
    // the ceiling leaves no room.
    constexpr double smallestSlope = 0.1;

    // The most a first gain is raised past the loudness limiting is forecast
    // to take away, and the step of the forecast's slope.
    constexpr double maxForecastDb = 24.0;
    constexpr double slopeStepDb = 0.25;

    // The most the forecast is shifted along the gains after the first render.
    constexpr double maxShiftDb = 12.0;

} // namespace

GainSearch::GainSearch (double targetLufs, double ceilingDbtp)
    : target (targetLufs), ceiling (ceilingDbtp)
{
}

double GainSearch::aimPastLimiting (double unlimitedGain, const Forecast& limiting) const
{
    // The loudness after limiting rises with the gain: bisect for the gain
    // whose forecast loudness is the target, within a bounded reach above.
    double low = unlimitedGain, high = std::min (unlimitedGain + maxForecastDb, maxGainDb);

    if (high <= low || high + limiting (high) <= unlimitedGain)
        return std::max (low, high);

    for (int i = 0; i < 40 && high - low > 0.001; ++i)
    {
        const double middle = 0.5 * (low + high);
        (middle + limiting (middle) < unlimitedGain ? low : high) = middle;
    }

    return high;
}

GainStep GainSearch::finish (bool reached, std::string note) const
{
    GainStep step;
    step.finished = true;
    step.gainDb = gain;
    step.reached = reached;
    step.note = reached ? std::string() : std::move (note);
    return step;
}

std::string GainSearch::heldAtCeiling (double lufs) const
{
    return "the true-peak ceiling of " + fixedText (ceiling, 1) + " dBTP leaves no room: limiting holds the loudness at "
        + fixedText (lufs, 1) + " LUFS";
}

GainStep GainSearch::start (double measuredLufs, Forecast forecast, double seconds)
{
    renders = 1;
    gain = 0.0;
    limiting = std::move (forecast);

    // One render all the same: the file is written, only without a gain.
    if (! std::isfinite (measuredLufs) && seconds < shortestMeasurableSeconds)
        noteFromStart = "too short to measure: the loudness is measured over blocks of 400 ms, and it lasts " + fixedText (seconds, 3)
            + " s; left at its level";
    else if (! std::isfinite (measuredLufs))
        noteFromStart = "too quiet to measure: no 400 ms of it is louder than -70 LUFS; left at its level";
    else if (target - measuredLufs > maxGainDb)
        noteFromStart = "too quiet: reaching " + fixedText (target, 1) + " LUFS from " + fixedText (measuredLufs, 1)
            + " LUFS would take " + signedText (target - measuredLufs, 1) + " dB, more than "
            + signedText (maxGainDb, 0) + " dB; left at its level";
    else
    {
        unlimitedGain = target - measuredLufs;
        gain = limiting ? aimPastLimiting (unlimitedGain, limiting) : unlimitedGain;
    }

    GainStep step;
    step.gainDb = gain;
    return step;
}

std::optional<double> GainSearch::forecastShift (double renderedLufs) const
{
    // The change limiting brought at the gain, and the shift of the gains at
    // which the forecast says so (it falls with the gain): bisected.
    const double change = renderedLufs - (target - unlimitedGain) - gain;
    const auto foreseen = [this] (double shift) { return limiting (gain + shift); };

    if (! (foreseen (-maxShiftDb) > change && change > foreseen (maxShiftDb)))
        return std::nullopt; // out of its reach (or no limiting at all)

    double low = -maxShiftDb, high = maxShiftDb;

    for (int i = 0; i < 40 && high - low > 0.001; ++i)
    {
        const double middle = 0.5 * (low + high);
        (foreseen (middle) > change ? low : high) = middle;
    }

    return 0.5 * (low + high);
}

GainStep GainSearch::next (const LoudnessFigures& rendered)
{
    if (! noteFromStart.empty())
        return finish (false, noteFromStart);

    const double lufs = rendered.integratedLufs;

    if (! std::isfinite (lufs))
        return finish (false, "the output is too quiet to measure");

    const double missing = target - lufs;
    const bool peakAbove = rendered.truePeakDbtp > ceiling + peakTolerance; // false when not measured

    if (peakAbove)
        return finish (false, "the true peak came out at " + fixedText (rendered.truePeakDbtp, 2) + " dBTP, above the ceiling");

    if (std::abs (missing) <= closeEnough)
        return finish (true, {});

    // How much the loudness moves per dB of gain: 1 without limiting; less
    // when the limiter takes some of it away.
    double slope = 1.0;

    if (renders > 1 && gain != previousGain)
        slope = (lufs - previousLufs) / (gain - previousGain);
    else if (limiting)
        slope = 1.0 + (limiting (gain + slopeStepDb) - limiting (gain - slopeStepDb)) / (2.0 * slopeStepDb);

    const bool reachedAnyway = std::abs (missing) <= reachTolerance;

    if (missing > 0.0 && slope < smallestSlope)
        return finish (reachedAnyway, heldAtCeiling (lufs));

    if (renders >= maxRenders)
        return finish (reachedAnyway, missing > 0.0 ? heldAtCeiling (lufs) : "the loudness came out at " + fixedText (lufs, 1) + " LUFS");

    double nextGain = std::min (gain + missing / std::clamp (slope, smallestSlope, 1.0), maxGainDb);

    // After the first render the forecast is put right: what limiting took
    // there against what it foresaw says how far along the gains the
    // forecast lies (its peaks read low where the signal's energy is near the
    // Nyquist frequency: by a factor, which is a shift along the gains), and
    // the next gain aims past the shifted forecast.
    if (renders == 1 && limiting && std::isfinite (unlimitedGain))
        if (const auto shift = forecastShift (lufs); shift.has_value())
            nextGain = std::min (aimPastLimiting (unlimitedGain, [this, &shift] (double g) { return limiting (g + *shift); }), maxGainDb);

    if (nextGain <= gain && missing > 0.0)
        return finish (reachedAnyway, "too quiet: reaching " + fixedText (target, 1) + " LUFS would take more than " + signedText (maxGainDb, 0) + " dB");

    previousGain = gain;
    previousLufs = lufs;
    gain = nextGain;
    ++renders;

    GainStep step;
    step.gainDb = gain;
    return step;
}

} // namespace murlane::loudness
