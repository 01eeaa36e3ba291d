#pragma once

// The independent meter of the loudness tests: ffmpeg's ebur128 filter, run
// on a float WAV file of the signal. It reads the integrated loudness, the
// loudness range and the true peak (ffmpeg resamples to 192 kHz for it; above about 5 kHz its reading
// of a steady sine is up to 0.9 dB high, see docs/loudness.md).

#include "LoudnessSignals.h"

#include <optional>
#include <string>

namespace murlane::loudness::test
{

struct FfmpegReading
{
    double integratedLufs = 0.0;  // lavfi.r128.I at the end (3 decimals)
    double truePeakDbtp = 0.0;    // lavfi.r128.true_peak at the end, in dB
    double loudnessRangeLu = 0.0; // lavfi.r128.LRA at the end
};

/** Measures an audio file; nothing (and the reason in error) when ffmpeg is
    missing or its output cannot be read. The path must hold no single quote. */
std::optional<FfmpegReading> measureFileWithFfmpeg (const std::string& path, std::string& error);

/** Writes the signal to a temporary file and measures it, the same way. */
std::optional<FfmpegReading> measureWithFfmpeg (const Channels& audio, double rate, std::string& error);

} // namespace murlane::loudness::test
