#include "ProgrammeLoudness.h"

#include <cmath>

namespace murlane::render
{

void ProgrammeLoudness::add (const loudness::LoudnessMeter& meter)
{
    const auto figures = meter.figures();
    const std::lock_guard<std::mutex> guard (lock);
    blocks.merge (meter.gatingBlocks());
    frames += figures.frames;

    // NaN (not measured) stays NaN whatever comes after.
    if (std::isnan (figures.truePeakDbtp) || ! (figures.truePeakDbtp <= highestTruePeak))
        highestTruePeak = std::isnan (highestTruePeak) ? highestTruePeak : figures.truePeakDbtp;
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
