#pragma once

// The loudness of several files taken as one programme, for one gain over a
// whole batch (an album, the segments of an episode): the files' gating
// blocks merged into one gated mean, and their highest true peak. Files may
// be added from several threads at once.

#include "tools/render/loudness/GatingHistogram.h"
#include "tools/render/loudness/LimitingForecast.h"
#include "tools/render/loudness/LoudnessFigures.h"
#include "tools/render/loudness/LoudnessMeter.h"

#include <mutex>
#include <optional>

namespace murlane::render
{

class ProgrammeLoudness
{
public:
    /** Adds the gating blocks the meter measured and the true peak of
        figures (the meter's or another's). */
    void add (const loudness::LoudnessMeter& meter, const loudness::LoudnessFigures& figures);

    /** Adds the chain's output as the forecast measured it: its gating
        blocks and the forecast of limiting it (its true peak is not measured). */
    void add (const loudness::LimitingForecast& forecast);

    /** How limiting would change the loudness of all files added with a
        forecast, at a gain (0 without one). */
    double limitingChangeDb (double gainDb) const;

    /** The integrated loudness of all files added, and their highest true
        peak (NaN when a file's was not measured); the other figures are
        left at their defaults. */
    loudness::LoudnessFigures figures() const;

private:
    mutable std::mutex lock;
    loudness::GatingHistogram blocks;
    double highestTruePeak = loudness::minusInfinity;
    long long frames = 0;
    std::optional<loudness::LimitingForecast> forecast;
};

} // namespace murlane::render
