#pragma once

// Batch rendering: many input files into one output folder, several at once
// (each on a thread with a processor of its own), a summary line per file as
// it finishes and a total at the end. A file that fails is reported and the
// others go on; each output equals what the single-file form writes (with one
// gain for all files, --album, see AlbumRendering.h). --measure goes the same
// way, without outputs.
//
// What the outputs would replace has been checked before (see
// output/OutputCheck.h); with paths kept below the output folder, an output
// that is a folder another output needs is refused too (checkKeptPaths).
// With --skip-done an output that an earlier run finished from the same
// input and settings is left as it is (see DoneRecord.h).

#include "BatchInputs.h"
#include "RunReporting.h"
#include "tools/render/common/FilePath.h"
#include "tools/render/pipeline/FileRendering.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace murlane::render
{

struct BatchSettings
{
    RenderSettings render;
    FilePath outputFolder;
    int jobs = 1;
    bool album = false; // one gain for all files (with a loudness target)

    /** The outputs keep the inputs' paths below the base (see BatchInputs.h). */
    bool keepPaths = false;

    /** --skip-done: the digest of the settings (see DoneRecord.h); empty without. */
    std::string skipDoneSettings;

    /** With --skip-done and a report: the inputs whose last row in the report
        went well, as the report names them (an output with no such row is
        rendered again, so that the report covers every file). Without a
        report, none is needed. */
    std::optional<std::unordered_set<std::string>> reportedInputs;
};

/** The output's name for an input: .wav and .flac names are kept, any other
    gets .wav in place of its extension. */
std::string outputNameFor (const FilePath& input);

/** Refuses (with paths kept) an output that is a folder another output needs. */
juce::Result checkKeptPaths (const std::vector<BatchInput>& inputs, const BatchSettings& settings);

/** The output an input is rendered to. */
FilePath outputPathFor (const BatchInput& input, const BatchSettings& settings);

/** Renders (or measures) the inputs; returns the exit status. */
int renderBatch (const std::vector<BatchInput>& inputs, const BatchSettings& settings, RunReporting& reporting);

} // namespace murlane::render
