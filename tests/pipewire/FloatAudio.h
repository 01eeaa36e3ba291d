// Float WAV files read channel by channel, and a comparison of samples by
// their bits (so that -0 and 0, or two NaNs, are told apart as they are).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace murlane::pwtest
{

/** Audio as one vector of samples per channel, all of the same length. */
using Planar = std::vector<std::vector<float>>;

/** The file's samples as floats; empty when it cannot be read. */
Planar readFloatWav (const std::string& path);

/** The first frame in which some channel is not zero; the length when none. */
std::size_t firstSoundingFrame (const Planar& audio);

struct Mismatch
{
    std::size_t count = 0;           // samples (of all channels) whose bits differ
    std::size_t first = 0, last = 0; // frames of the first and the last of them
};

/** Compares frames [from, to) of each channel of a with the same channel of b. */
Mismatch compareBits (const Planar& a, const Planar& b, std::size_t from, std::size_t to);

} // namespace murlane::pwtest
