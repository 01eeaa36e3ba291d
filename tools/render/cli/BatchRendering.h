#pragma once

// Batch rendering: many input files into one output folder, several at once
// (each on a thread with a processor of its own), a summary line per file as
// it finishes and a total at the end. A file that fails is reported and the
// others go on; each output equals what the single-file form writes.

#include "tools/render/pipeline/FileRendering.h"

#include <juce_core/juce_core.h>

namespace murlane::render
{

struct BatchSettings
{
    RenderSettings render;
    juce::File outputFolder;
    int jobs = 1;
};

/** The output's name for an input: .wav and .flac names are kept, any other
    gets .wav in place of its extension. */
juce::String outputNameFor (const juce::File& input);

/** Renders the inputs (named as on the command line); returns the exit status. */
int renderBatch (const juce::StringArray& inputNames, const BatchSettings& settings);

} // namespace murlane::render
