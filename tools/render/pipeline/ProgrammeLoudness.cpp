/*
 * Accumulates a batch's loudness under one mutex. Each add merges a file's gating blocks into one
 * histogram and either adds its frame count or merges its limiting forecast. It keeps the highest
 * true peak, which stays NaN once any file lacks one. figures() reads the gated integrated
 * loudness from the merged blocks.
 */
#include "ProgrammeLoudness.h"

#include <algorithm>
#include <cmath>

namespace murlane::render
{

void ProgrammeLoudness::add (const loudness::LoudnessMeter& meter, const loudness::LoudnessFigures& figures)
{
    const std::lock_guard<std::mutex> guard (lock);
    blocks.merge (meter.gatingBlocks());
    frames += figures.frames;

    // Not measured in one file, not measured for the programme.
    highestTruePeak = std::isnan (highestTruePeak) || std::isnan (figures.truePeakDbtp) ? loudness::notMeasured
                                                                                        : std::max (highestTruePeak, figures.truePeakDbtp);
}

void ProgrammeLoudness::add (const loudness::LimitingForecast& limiting)
{
    const std::lock_guard<std::mutex> guard (lock);
    blocks.merge (limiting.gatingBlocks());
    // A forecast carries no true peak, so the programme's peak is not measured from here on.
    highestTruePeak = loudness::notMeasured;

    // The first forecast is constructed from this one; later ones are merged into it.
    if (! forecast.has_value())
        forecast.emplace (limiting);
    else
        forecast->merge (limiting);
}

double ProgrammeLoudness::limitingChangeDb (double gainDb) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return forecast.has_value() ? forecast->loudnessChangeDb (gainDb) : 0.0;
}

loudness::LoudnessFigures ProgrammeLoudness::figures() const
{
    const std::lock_guard<std::mutex> guard (lock);
    loudness::LoudnessFigures result;
    result.integratedLufs = blocks.integratedLufs();
    result.truePeakDbtp = highestTruePeak;
    result.frames = frames;
    return result;
}

} // namespace murlane::render
