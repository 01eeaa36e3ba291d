#pragma once

// The loudness tests' ways of running a signal through the meter and through
// the true-peak limiter.

#include "LoudnessSignals.h"
#include "tools/render/loudness/LoudnessMeter.h"
#include "tools/render/loudness/TruePeakLimiter.h"

#include <algorithm>
#include <vector>

namespace murlane::loudness::test
{

/** The meter's figures for the signal, fed to it in one block. */
inline LoudnessFigures measure (const Channels& audio, double rate, bool truePeak = true)
{
    LoudnessMeter meter ((int) audio.size(), rate, truePeak);
    meter.addPlanar (pointers (audio).data(), (int) audio.front().size());
    return meter.figures();
}

/** Runs the signal through a limiter in blocks; in place when asked. Its
    deepest reduction and the true peak it measured of its output, when asked. */
inline Channels limit (const Channels& input, double rate, double gainDb, double ceilingDbtp, int blockFrames = 512,
                       bool inPlace = false, double* reductionDb = nullptr, double* truePeakDbtp = nullptr)
{
    TruePeakLimiter limiter ((int) input.size(), rate, gainDb, ceilingDbtp);
    Channels work = input;
    Channels output (input.size());
    Channels scratch (input.size(), std::vector<float> ((size_t) std::max (blockFrames, limiter.latencyFrames())));
    const int frames = (int) input.front().size();

    const auto keep = [&] (const Channels& from, int count) {
        for (size_t c = 0; c < from.size(); ++c)
            output[c].insert (output[c].end(), from[c].begin(), from[c].begin() + count);
    };

    for (int start = 0; start < frames; start += blockFrames)
    {
        const int n = std::min (blockFrames, frames - start);
        std::vector<const float*> in;
        std::vector<float*> out;

        for (size_t c = 0; c < input.size(); ++c)
        {
            in.push_back (work[c].data() + start);
            out.push_back (inPlace ? work[c].data() + start : scratch[c].data());
        }

        const int written = limiter.process (in.data(), out.data(), n);

        if (inPlace)
            for (size_t c = 0; c < input.size(); ++c)
                output[c].insert (output[c].end(), work[c].begin() + start, work[c].begin() + start + written);
        else
            keep (scratch, written);
    }

    std::vector<float*> tail;

    for (auto& channel : scratch)
        tail.push_back (channel.data());

    keep (scratch, limiter.finish (tail.data()));

    if (reductionDb != nullptr)
        *reductionDb = limiter.deepestReductionDb();

    if (truePeakDbtp != nullptr)
        *truePeakDbtp = limiter.truePeakDbtp();

    return output;
}

} // namespace murlane::loudness::test
