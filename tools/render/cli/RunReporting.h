#pragma once

// What a run tells its user about each file, from any thread: the summary
// line on stdout (unless quiet), the notes and failures on stderr, and the
// row of the JSON Lines report (--report).

#include "tools/render/loudness/LoudnessReport.h"
#include "tools/render/pipeline/FileRendering.h"

#include <juce_core/juce_core.h>

#include <mutex>
#include <optional>
#include <string>

namespace murlane::render
{

/** How a file is named in what is told about it. */
struct FileNames
{
    std::string input;                 // as given, byte for byte (the report)
    std::optional<std::string> output; // as written to, when rendered
    juce::String line;                 // the summary line's name
    juce::String inputPrefix;          // before a note about the input, e.g. "input '/a/b.wav': "
    juce::String outputPrefix;         // before a note about the output
};

class RunReporting
{
public:
    /** modeName: the effect's mode as the report names it. report: none, or
        the file the rows go to. */
    RunReporting (const RenderSettings& settings, const juce::String& modeName, bool quiet, loudness::ReportFile* report);

    /** A file that failed: its message, on stderr, and its report row. */
    void failed (const FileNames& names, const juce::String& message);

    /** A file rendered (or measured): its notes, its line and its report row. */
    void finished (const FileNames& names, const FileRenderReport& report);

    /** Prints a line on stdout unless quiet (the batch's total). */
    void print (const juce::String& line);

    /** The report could not be written (said once on stderr). */
    bool reportFailed() const;

private:
    loudness::ReportRow rowFor (const FileNames& names, const FileRenderReport& report) const;
    void writeRow (const std::optional<loudness::ReportRow>& row); // under the lock

    const RenderSettings settings;
    const std::string modeName;
    const bool quiet;
    loudness::ReportFile* const report;

    mutable std::mutex lock;
    bool reportError = false;
};

} // namespace murlane::render
