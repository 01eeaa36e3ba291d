#pragma once

// The lines that tell the user what was rendered: one per file (its length,
// levels and time) and the batch's total. Each line is a list of parts
// joined by "; ", so that further figures join as parts of their own.

#include "tools/render/pipeline/FileRendering.h"

#include <juce_core/juce_core.h>

namespace murlane::render
{

/** "name: 1.46 s stereo at 44100 Hz; peak ... -> ..., RMS ... -> ...; 0.05 s (29x real time)" */
juce::String fileSummary (const juce::String& name, const FileRenderReport& report);

struct BatchTotal
{
    int files = 0, failed = 0;
    double audioSeconds = 0.0; // of the files rendered
    double wallSeconds = 0.0;
    int jobs = 1;
};

/** "4 files: 3 rendered, 1 failed; 5.2 s of audio in 0.31 s with 3 jobs (17x real time)" */
juce::String batchSummary (const BatchTotal& total);

} // namespace murlane::render
