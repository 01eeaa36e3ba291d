#pragma once

// The lines that tell the user what was rendered: one per file (its length,
// levels, loudness and time) and the batch's total. Each line is a list of
// parts joined by "; ", so that further figures join as parts of their own.

#include "tools/render/pipeline/FileRendering.h"

#include <juce_core/juce_core.h>

namespace murlane::render
{

/** A rendered file:
      "name: 1.46 s stereo at 44100 Hz; peak -6.0 dBFS -> -0.1 dBFS, RMS -31.2 dBFS -> -20.3 dBFS;
       loudness -27.0 LUFS -> -19.5 LUFS, LRA 12.0 LU -> 3.4 LU; 0.05 s (29x real time)"
    with ", true peak -5.9 dBTP -> -1.0 dBTP" in the loudness part where it
    was measured (", true peak out -1.0 dBTP" where only the output's was:
    a loudness target's, on what was written), and a part for the loudness target where there was one
    ("gain +7.6 dB to -16.0 LUFS", or "-16.0 LUFS not reached, gain +0.0 dB").
    A file measured alone (--measure) has its figures without arrows. A lossy
    output has a part for its codec ("MP3 128 kbps", with the rate where the
    encoder takes another: "Opus 64 kbps at 48000 Hz (libsoxr, very high
    quality)"), and with a target one for the decoded file ("decoded -16.0
    LUFS, true peak -1.2 dBTP (2 encodes)"). A file
    rendered through the noise reduction (--denoise) has the part "room noise
    reduced" (or "room noise reduced (strong)") after its length. */
juce::String fileSummary (const juce::String& name, const FileRenderReport& report);

/** "-3.1 dBFS", or "-inf dBFS" for silence (with any unit). */
juce::String formatDecibels (double decibels, const char* unit = "dBFS");

struct BatchTotal
{
    int files = 0, failed = 0;
    int done = 0;              // left as they were, finished by an earlier run (--skip-done)
    double audioSeconds = 0.0; // of the files rendered
    double wallSeconds = 0.0;
    int jobs = 1;
    const char* what = "rendered"; // or "measured"
};

/** "4 files: 3 rendered, 1 failed; 5.2 s of audio in 0.31 s with 3 jobs (17x real time)",
    with ", 7 done before" after the failed where files were left as they were. */
juce::String batchSummary (const BatchTotal& total);

} // namespace murlane::render
