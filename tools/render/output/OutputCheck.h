#pragma once

// The check every file a run writes goes through, before anything is opened
// for writing: the outputs of the single-file form and of a batch, the report
// and (through the inputs they keep, see TemporaryFolder.h) the temporary
// files. Names are compared once symbolic links are followed and folders
// resolved (see ResolvedPath.h), by device and inode where the file exists,
// so that a link, a hard link, a linked folder or "./" hides nothing, also
// for files yet to be written.
//
// Refused, with a sentence saying why:
// - an output that would replace an input of the run (its own or another's);
// - two outputs that would be the same file;
// - a report that would replace an input, an output or the output folder;
// - an existing file that is not the run's own kind (an output of
//   murlane-render for an output, a report of murlane-render for the
//   report), unless --overwrite was given: a recording is never replaced
//   without it.

#include "tools/render/common/FilePath.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace murlane::render
{

struct RunFiles
{
    std::vector<FilePath> inputs;

    /** None (--measure), or the output of each input, in their order. */
    std::vector<FilePath> outputs;

    std::optional<FilePath> report;

    /** Batch rendering: the folder the outputs go to (messages then speak of it). */
    std::optional<FilePath> outputFolder;

    /** --overwrite: files that are not the run's own kind may be replaced. */
    bool overwrite = false;
};

/** Checks the run's files as above; on success, the inputs are also kept
    from the removal of leftover temporary files. */
juce::Result checkRunFiles (const RunFiles& files);

} // namespace murlane::render
