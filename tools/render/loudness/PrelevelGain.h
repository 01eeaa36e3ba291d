#pragma once

// The gain that brings a take to the level the voice chain is made for,
// before it, with a loudness target (docs/loudness.md, "Levelling before the
// chain"). The chain's gate and compressor work from fixed levels: a take
// recorded 20 dB too quiet passes the compressor almost untouched, one
// recorded hot is squeezed flat, and the gain after the chain sets the
// loudness, not the levelling. Bringing every take to the same loudness
// first makes the same performance come out the same whatever its recording
// level.

namespace murlane::loudness
{

/** The integrated loudness the chain is made for: that of the project's
    demo take, where its compressor works as designed. A mono file is
    measured as one channel, 3 dB below the same voice on two. */
constexpr double chainInputStereoLufs = -27.0;
constexpr double chainInputMonoLufs = -30.0;

/** The most the levelling raises or lowers a take, in dB. */
constexpr double maxPrelevelDb = 40.0;

/** The gain in dB that brings a take of inputLufs (minus infinity: too
    quiet to measure, which is left alone) to the chain's level, within
    maxPrelevelDb. */
double prelevelGainDb (double inputLufs, int numChannels);

} // namespace murlane::loudness
