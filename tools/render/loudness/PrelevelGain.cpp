/*
 * Computes the gain as the chain's level minus the input loudness.
 */
#include "PrelevelGain.h"

#include <algorithm>
#include <cmath>

namespace murlane::loudness
{

double prelevelGainDb (double inputLufs, int numChannels)
{
    if (! std::isfinite (inputLufs))
        return 0.0;

    const double level = numChannels == 1 ? chainInputMonoLufs : chainInputStereoLufs;
    // For example, stereo at -47 LUFS gives +20 dB, while -80 LUFS would need +53 dB and is
    // clamped to +40.
    return std::clamp (level - inputLufs, -maxPrelevelDb, maxPrelevelDb);
}

} // namespace murlane::loudness
