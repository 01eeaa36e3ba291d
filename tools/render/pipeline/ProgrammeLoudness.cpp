#include "ProgrammeLoudness.h"

#include <cmath>

namespace murlane::render
{

void ProgrammeLoudness::add (const loudness::LoudnessMeter& meter, const loudness::LimitingForecast* limiting)
{
    const auto figures = meter.figures();
    const std::lock_guard<std::mutex> guard (lock);
    blocks.merge (meter.gatingBlocks());
    frames += figures.frames;

    if (limiting != nullptr && ! forecast.has_value())
        forecast.emplace (*limiting);
    else if (limiting != nullptr)
        forecast->merge (*limiting);

    // NaN (not measured) stays NaN whatever comes after.
    if (std::isnan (figures.truePeakDbtp) || ! (figures.truePeakDbtp <= highestTruePeak))
        highestTruePeak = std::isnan (highestTruePeak) ? highestTruePeak : figures.truePeakDbtp;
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
