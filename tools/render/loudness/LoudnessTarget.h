#pragma once

// The loudness a file is brought to: a number in LUFS, or a name for a common
// delivery standard, each with its figure for mono and for stereo files.

#include <optional>
#include <string>
#include <string_view>

namespace murlane::loudness
{

/** The ceiling of the true peak when none is given, in dBTP: what EBU R128
    and the podcast and streaming platforms ask for. */
constexpr double defaultTruePeakCeiling = -1.0;

struct LoudnessTarget
{
    /** "podcast", "broadcast", "streaming"; empty for a number given as such. */
    std::string name;
    double stereoLufs = 0.0;
    double monoLufs = 0.0;

    /** The figure for a file of numChannels channels (1 = mono). */
    double lufsFor (int numChannels) const noexcept { return numChannels == 1 ? monoLufs : stereoLufs; }
};

/** The lowest loudness a target may ask for, in LUFS. The measurement
    leaves out every 400 ms block below -70 LUFS (the absolute gate), and of
    the rest every block more than 10 LU below their mean (the relative
    gate). From -60 LUFS up the relative gate sits about at or above the absolute
    one, so the absolute gate takes nothing away that the measurement would
    count; further down it cuts into the signal itself, and a target near
    -70 would be searched for where nothing can be measured at all. */
constexpr double lowestLoudnessTarget = -60.0;

/** A number of LUFS from -60 to 0 (e.g. "-16" or "-16.5"), the same for mono
    and stereo, or one of the names:
      podcast    -16 LUFS stereo, -19 mono (a mono file plays on both speakers
                 and sounds 3 dB louder; the platforms' recommendation);
      broadcast  -23 LUFS (EBU R128);
      streaming  -14 LUFS (the level the music streaming services play at).
    Nothing for anything else. */
std::optional<LoudnessTarget> parseLoudnessTarget (std::string_view text);

/** A true-peak ceiling from -30 to 0 dBTP; nothing for anything else. */
std::optional<double> parseTruePeakCeiling (std::string_view text);

/** The names accepted by parseLoudnessTarget, for help texts: "podcast, broadcast, streaming". */
std::string loudnessTargetNames();

} // namespace murlane::loudness
