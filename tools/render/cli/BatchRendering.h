#pragma once

// Batch rendering: many input files into one output folder, several at once
// (each on a thread with a processor of its own), a summary line per file as
// it finishes and a total at the end. A file that fails is reported and the
// others go on; each output equals what the single-file form writes (with one
// gain for all files, --album, see AlbumRendering.h). --measure goes the same
// way, without outputs.
//
// What the outputs would replace has been checked before (see
// output/OutputCheck.h).

#include "RunReporting.h"
#include "tools/render/common/FilePath.h"
#include "tools/render/pipeline/FileRendering.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace murlane::render
{

struct BatchSettings
{
    RenderSettings render;
    FilePath outputFolder;
    int jobs = 1;
    bool album = false; // one gain for all files (with a loudness target)
};

/** The output's name for an input: .wav and .flac names are kept, any other
    gets .wav in place of its extension. */
std::string outputNameFor (const FilePath& input);

/** Renders (or measures) the inputs, named as on the command line; returns
    the exit status. */
int renderBatch (const std::vector<std::string>& inputNames, const BatchSettings& settings, RunReporting& reporting);

} // namespace murlane::render
