#pragma once

// The independent meter of the loudness tests: ffmpeg's ebur128 filter, run
// on a float WAV file of the signal. It reads the integrated loudness and the
// true peak (ffmpeg resamples to 192 kHz for it; above about 5 kHz its reading
// of a steady sine is up to 0.9 dB high, see docs/loudness.md).

#include "LoudnessSignals.h"

#include <optional>
#include <string>

namespace murlane::loudness::test
{

struct FfmpegReading
{
    double integratedLufs = 0.0; // "I:" of the summary
    double truePeakDbtp = 0.0;   // "Peak:" of the summary's true peak
};

/** Writes the signal to a temporary file and measures it; nothing (and the
    reason in error) when ffmpeg is missing or its output cannot be read. */
std::optional<FfmpegReading> measureWithFfmpeg (const Channels& audio, double rate, std::string& error);

} // namespace murlane::loudness::test
