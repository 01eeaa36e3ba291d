#pragma once

// The output file (or the report) appears only when everything succeeded:
// it is written to a temporary file in the target's folder (a short name of
// its own, so any output name the file system allows works, see
// TemporaryFolder.h), which is flushed to the disk and renamed onto the
// target at the end. The temporary is removed when the render fails, when the
// object goes without a commit, and when a signal ends the program (see
// SignalCleanup.h). What is replaced has been checked before (see
// OutputCheck.h).
//
// An output name that is a symbolic link is written through to the file the
// link points at, and the link stays; an existing file keeps its permission
// bits (and its owner and group where the user may set them). Only regular
// files are replaced: a device or a pipe at the target is refused.

#include "tools/render/common/FilePath.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

namespace murlane::render
{

class OutputReplacement
{
public:
    /** Creates the temporary file for the output path. what names the file
        in messages: "cannot write <what> '<file>': <reason>". */
    static juce::Result begin (const FilePath& output, std::unique_ptr<OutputReplacement>& result,
                               const juce::String& what = "output");

    ~OutputReplacement();

    /** The temporary file's descriptor, open for writing and reading (a
        writer may read back what it wrote, and a lossy output is decoded
        to check it). */
    int getFileDescriptor() const noexcept { return descriptor; }

    /** Empties the temporary file for another render of the output (reopening
        it after release()); the descriptor then writes from its start. */
    juce::Result restart();

    /** Closes the temporary file's descriptor until restart() or commit(), so
        that many outputs can wait for their commit (one gain for a batch)
        without holding a descriptor each. The file stays, and is removed as
        before when there is no commit. */
    void release();

    /** Flushes the temporary file to the disk and renames it onto the target. */
    juce::Result commit();

    OutputReplacement (const OutputReplacement&) = delete;
    OutputReplacement& operator= (const OutputReplacement&) = delete;

private:
    OutputReplacement() = default;
    juce::Result failure (const juce::String& reason) const;
    juce::Result reopen();

    juce::String shownName;                // the output as the user named it
    juce::String what;                     // "output", "the report"
    std::string targetPath, temporaryPath; // the file replaced, and the one written
    int descriptor = -1;
    int signalSlot = -1;
    bool keepMode = false; // the target existed: its mode, owner and group carry over
    unsigned int mode = 0;
    unsigned int owner = 0, group = 0;
    bool committed = false;
};

} // namespace murlane::render
