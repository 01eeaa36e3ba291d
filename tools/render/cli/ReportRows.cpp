/*
 * Reads a JSON Lines report into ReportedRow values. readReport splits the bytes at newlines and
 * parses each non-empty line with readRow. A line that is no row is recorded as a problem, and an
 * unterminated last line is told apart as cut short. inputsThatWentWell reduces the rows to the
 * inputs whose last row has no error.
 */
#include "ReportRows.h"
#include "tools/render/common/FileBytes.h"

#include <unordered_map>

namespace murlane::render
{

namespace
{

    bool readRow (const std::string& line, ReportedRow& result)
    {
        juce::var row;

        // A row must be a JSON object with a string "input"; anything else makes the line a
        // problem. A non-string "error" is read as empty, i.e. as success.
        if (juce::JSON::parse (juce::String::fromUTF8 (line.data(), (int) line.size()), row).failed() || ! row.isObject())
            return false;

        const auto& input = row["input"];

        if (! input.isString())
            return false;

        result.input = input.toString().toStdString();
        result.error = row["error"].isString() ? row["error"].toString() : juce::String();
        result.row = row;
        result.line = line;
        return true;
    }

} // namespace

juce::Result readReport (const std::string& path, ReadReport& report)
{
    std::string bytes;

    if (const auto read = readFileBytes (path, bytes); read.failed())
        return read;

    int number = 0;

    // The line count includes blank lines, so the numbers in messages match the file's own. A
    // trailing newline ends the loop without producing an empty extra line.
    for (size_t start = 0; start < bytes.size();)
    {
        auto end = bytes.find ('\n', start);
        const bool ended = end != std::string::npos;

        if (! ended)
            end = bytes.size();

        const auto line = bytes.substr (start, end - start);
        ++number;
        start = end + 1;

        if (line.empty())
            continue;

        if (ReportedRow row; readRow (line, row))
            report.rows.push_back (std::move (row));
        else
            report.problems.add ("line " + juce::String (number) + (ended ? " is not a report row" : " is cut short"));
    }

    return juce::Result::ok();
}

std::unordered_set<std::string> inputsThatWentWell (const ReadReport& report)
{
    std::unordered_map<std::string, bool> last;

    for (const auto& row : report.rows)
        last[row.input] = row.error.isEmpty();

    std::unordered_set<std::string> well;

    for (const auto& [input, wentWell] : last)
        if (wentWell)
            well.insert (input);

    return well;
}

} // namespace murlane::render
