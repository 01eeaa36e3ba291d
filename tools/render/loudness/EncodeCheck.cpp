#include "EncodeCheck.h"
#include "NumberText.h"

#include <algorithm>
#include <cmath>

namespace murlane::loudness
{

namespace
{

    // Raising the gain by 1 dB must raise the loudness by this much, or the
    // ceiling leaves no room (as in GainSearch).
    constexpr double smallestSlope = 0.1;
    constexpr double slopeStepDb = 0.25;

    // How far below the last gain the search for a new one reaches.
    constexpr double largestCutDb = 40.0;

    // How much a decoded peak falls per dB the limiter's ceiling is lowered:
    // assumed for the first correction (0.6 to 0.85 measured with MP3, AAC
    // and Opus on speech), and the least believed from two encodes.
    constexpr double firstPeakSlope = 0.7;
    constexpr double smallestPeakSlope = 0.3;

    // A decoded peak this far under the aim, with the loudness short, gives
    // some of the lowered ceiling back.
    constexpr double peakRoomDb = 0.5;

} // namespace

EncodeCheck::EncodeCheck (double targetLufs, double ceilingDbtp, std::string codecName, EncoderTendency tendencyToUse)
    : target (targetLufs), ceiling (ceilingDbtp), codec (std::move (codecName)), tendency (tendencyToUse), search (targetLufs, ceilingDbtp)
{
}

EncodeStep EncodeCheck::start (double chainLufs, GainSearch::Forecast forecast)
{
    chain = chainLufs;
    limiting = forecast;
    shift = firstShiftDb + std::max (0.0, tendency.peakRiseDb);
    const auto first = search.start (chainLufs, std::move (forecast));
    gain = first.gainDb;
    encodesDone = 1;

    // A file too quiet to bring up is encoded at its level (GainSearch says
    // why, whatever the render it is asked about).
    if (! std::isfinite (chainLufs) || target - chainLufs > GainSearch::maxGainDb)
        tooQuiet = search.next (LoudnessFigures()).note;
    else if (limiting)
        gain = gainFor (target - tendency.loudnessChangeLu, shift);

    EncodeStep step;
    step.gainDb = gain;
    step.limiterCeilingDbtp = ceiling - shift;
    return step;
}

EncodeStep EncodeCheck::finish (bool reached, std::string note) const
{
    EncodeStep step;
    step.finished = true;
    step.gainDb = gain;
    step.limiterCeilingDbtp = ceiling - shift;
    step.reached = reached;
    step.note = reached ? std::string() : std::move (note);
    step.standingEncode = encodesDone;
    return step;
}

double EncodeCheck::missOf (const LoudnessFigures& decoded) const
{
    const double missing = std::abs (target - decoded.integratedLufs);
    const double peakOver = decoded.truePeakDbtp - ceiling + peakAllowanceDb;
    return (std::isfinite (missing) ? std::max (0.0, missing - closeEnough) : GainSearch::maxGainDb)
        + (peakOver > 0.0 ? peakOver : 0.0);
}

EncodeStep EncodeCheck::finishWithTheBest() const
{
    const auto& decoded = bestDecoded;
    const bool peakHeld = ! (decoded.truePeakDbtp - ceiling > -peakAllowanceDb);
    const bool withinReach = std::abs (target - decoded.integratedLufs) <= reachTolerance;
    const auto after = "after " + std::to_string (encodesDone) + " encodes the decoded " + codec;

    auto step = finish (peakHeld && withinReach && tooQuiet.empty(),
                        ! tooQuiet.empty() ? tooQuiet
                            : ! peakHeld   ? after + " peaks at " + fixedText (decoded.truePeakDbtp, 2) + " dBTP, above the ceiling"
                                           : after + " is at " + fixedText (decoded.integratedLufs, 1) + " LUFS");
    step.gainDb = bestGain;
    step.limiterCeilingDbtp = ceiling - bestShift;
    step.standingEncode = bestEncode;
    return step;
}

double EncodeCheck::forecastLufs (double gainDb, double shiftDb) const
{
    // Lowering the ceiling by X dB limits as raising the gain by X does.
    return chain + gainDb + (limiting ? limiting (gainDb + shiftDb) : 0.0);
}

double EncodeCheck::gainFor (double wantedLufs, double shiftDb) const
{
    const auto slopeAt = [this, shiftDb] (double g) {
        return (forecastLufs (g + slopeStepDb, shiftDb) - forecastLufs (g - slopeStepDb, shiftDb)) / (2.0 * slopeStepDb);
    };

    double low = gain - largestCutDb, high = GainSearch::maxGainDb;

    // Past where the slope flattens, more gain only limits harder.
    for (double g = low; g < high; g += 1.0)
        if (slopeAt (g) < smallestSlope)
            high = std::max (low, g);

    if (forecastLufs (high, shiftDb) <= wantedLufs)
        return high;

    for (int i = 0; i < 60 && high - low > 0.001; ++i)
    {
        const double middle = 0.5 * (low + high);
        (forecastLufs (middle, shiftDb) < wantedLufs ? low : high) = middle;
    }

    return high;
}

EncodeStep EncodeCheck::next (const LoudnessFigures& master, const LoudnessFigures& decoded)
{
    const double missing = target - decoded.integratedLufs;
    const double peakOver = decoded.truePeakDbtp - ceiling; // NaN (never over) when not measured
    const bool peakHeld = ! (peakOver > -peakAllowanceDb);
    const bool close = std::isfinite (missing) && std::abs (missing) <= closeEnough;

    checkedEncode = encodesDone;

    if (const double miss = missOf (decoded); bestEncode == 0 || miss < bestMiss)
    {
        bestEncode = encodesDone;
        bestMiss = miss;
        bestGain = gain;
        bestShift = shift;
        bestDecoded = decoded;
    }

    if (! tooQuiet.empty() && peakHeld)
        return finish (false, tooQuiet);

    if (peakHeld && close && tooQuiet.empty())
        return finish (true, {});

    if (encodesDone >= maxEncodes)
        return finishWithTheBest();

    const double lastShift = shift;

    // The decoded peak falls by less than the ceiling is lowered (the harder
    // the limiting, the more the codec puts back): by the slope between the
    // last two encodes, or an assumed one after the first. The ceiling is
    // lowered to bring the peak over to just under the ceiling, and raised
    // again where it was lowered so far that the loudness falls short.
    if (std::isfinite (decoded.truePeakDbtp))
    {
        double slope = firstPeakSlope;

        if (std::isfinite (lastPeak) && shift != lastPeakShift)
            slope = std::clamp ((lastPeak - decoded.truePeakDbtp) / (shift - lastPeakShift), smallestPeakSlope, 1.0);

        const double aim = ceiling - (encodesDone + 1 >= maxEncodes ? lastPeakAimDb : secondPeakAimDb);
        const double aboveAim = decoded.truePeakDbtp - aim;
        const bool roomWasted = std::isfinite (missing) && missing > closeEnough && shift > firstShiftDb && aboveAim < -peakRoomDb;
        lastPeak = decoded.truePeakDbtp;
        lastPeakShift = shift;

        if (! peakHeld || roomWasted)
            shift = std::max (firstShiftDb, shift + aboveAim / slope);
    }

    if (tooQuiet.empty() && std::isfinite (master.integratedLufs) && std::isfinite (decoded.integratedLufs))
    {
        // What the last encode showed: where the master came out against
        // the forecast, and what the codec did to the loudness.
        const double forecastError = master.integratedLufs - forecastLufs (gain, lastShift);
        const double codecChange = decoded.integratedLufs - master.integratedLufs;
        gain = gainFor (target - codecChange - forecastError, shift);
    }

    ++encodesDone;
    EncodeStep step;
    step.gainDb = gain;
    step.limiterCeilingDbtp = ceiling - shift;
    return step;
}

} // namespace murlane::loudness
