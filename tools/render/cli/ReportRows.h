#pragma once

// Reading back the rows of reports (--report's JSON Lines): for the ledger
// of --skip-done and for --merge-reports. A line that is no row (the last
// line of a run that was stopped while writing it, or anything else) is
// named, and the rest are read.

#include <juce_core/juce_core.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace murlane::render
{

struct ReportedRow
{
    std::string input;  // as the report holds it (see loudness::reportedText)
    juce::var row;      // the whole object
    juce::String error; // why the file failed; empty for a file that went well
    std::string line;   // as written, without its line end
};

struct ReadReport
{
    std::vector<ReportedRow> rows; // in the order written
    juce::StringArray problems;    // the lines that are no row: "line 7 is not a report row"
};

/** Reads a report; fails (with the system's reason) only when the file
    cannot be read at all. */
juce::Result readReport (const std::string& path, ReadReport& report);

/** The inputs whose last row in the report went well. */
std::unordered_set<std::string> inputsThatWentWell (const ReadReport& report);

} // namespace murlane::render
