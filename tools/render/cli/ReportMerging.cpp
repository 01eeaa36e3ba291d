/*
 * Implements --merge-reports. It first checks that the files to be written coincide neither with a
 * report being read nor with each other. It then reads every report and keys the rows by input
 * name in a std::map, so a later row replaces an earlier one and output follows the byte order of
 * the names. Names from --files-from can be added to that map. Finally the TSV table goes to
 * stdout, failures and the total go to stderr, and the merged report and the failed list are
 * written through OutputReplacement. Entries hold pointers into the ReadReport vector, which must
 * outlive them.
 */
#include "ReportMerging.h"
#include "BatchInputs.h"
#include "ReportRows.h"
#include "tools/render/common/FilePath.h"
#include "tools/render/common/RenderMessages.h"
#include "tools/render/common/ResolvedPath.h"
#include "tools/render/loudness/LoudnessReport.h"
#include "tools/render/loudness/NumberText.h"
#include "tools/render/output/OutputReplacement.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <map>

#include <unistd.h>

namespace murlane::render
{

namespace
{

    struct Entry
    {
        // Points into the reports vector. That vector is sized once before any reading and never
        // resized, so the pointer stays valid for the whole merge.
        const ReportedRow* row = nullptr;  // none: missing from every report
        // Set only from the --files-from list. It lets the failed list repeat the list's exact
        // bytes instead of the report's UTF-8 form.
        std::optional<std::string> listed; // the name as the list gives it, byte for byte
    };

    // The backslash itself is escaped so that escapes stay unambiguous: a real tab becomes \t,
    // while a literal backslash followed by t becomes \\t.
    std::string tsvCell (const std::string& text)
    {
        std::string cell;

        for (const char c : text)
        {
            if (c == '\t')
                cell += "\\t";
            else if (c == '\n')
                cell += "\\n";
            else if (c == '\r')
                cell += "\\r";
            else if (c == '\\')
                cell += "\\\\";
            else
                cell += c;
        }

        return cell;
    }

    std::string valueCell (const juce::var& value)
    {
        // A key the row lacks, or a figure stored as null, becomes an empty cell.
        if (value.isVoid() || value.isUndefined())
            return {};

        if (value.isBool())
            return (bool) value ? "true" : "false";

        // Any JSON number, integer or not, goes through loudness::fixedText with two decimals, so
        // every numeric column is formatted alike.
        if (value.isDouble() || value.isInt() || value.isInt64())
            return loudness::fixedText ((double) value, 2);

        return tsvCell (value.toString().toStdString());
    }

    // Shared by tableHeader and tableLine, so the header and the rows always list the figures in
    // the same order.
    const char* const figureNames[] = { "lufs", "lra", "true_peak_dbtp", "sample_peak_dbfs", "rms_dbfs" };

    std::string tableHeader()
    {
        // Six leading columns, ten figure columns (five each for in and out), then reached and
        // note: eighteen in all.
        std::string header = "input\tstatus\toutput\tmode\ttarget\tgain_db";

        for (const auto* side : { "in", "out" })
            for (const auto* figure : figureNames)
                header += std::string ("\t") + side + "_" + figure;

        return header + "\treached\tnote\n";
    }

    std::string tableLine (const std::string& input, const Entry& entry)
    {
        const auto* row = entry.row;
        // No row means missing, and an error means failed. Otherwise a string output marks a
        // rendered file; a row without one was only measured.
        const auto status = row == nullptr ? "missing" : row->error.isNotEmpty() ? "failed"
            : row->row["output"].isString()                                      ? "rendered"
                                                                                 : "measured";
        std::string line = tsvCell (input) + "\t" + status;

        // Every call appends a tab. For a missing input the cell is left empty, so each line keeps
        // the header's column count.
        const auto cell = [&] (const juce::var& value) { line += "\t" + (row == nullptr ? std::string() : valueCell (value)); };
        const juce::var none;

        for (const auto* key : { "output", "mode", "target", "gain_db" })
            cell (row != nullptr ? row->row[key] : none);

        for (const auto* side : { "in", "out" })
            for (const auto* figure : figureNames)
                cell (row != nullptr ? row->row[side][figure] : none);

        cell (row != nullptr ? row->row["reached"] : none);
        // The last column holds the error for a failed row, the note otherwise, and "in no report"
        // for a missing input.
        line += "\t" + (row == nullptr ? std::string ("in no report") : tsvCell ((row->error.isNotEmpty() ? row->error : row->row["note"].toString()).toStdString()));
        return line + "\n";
    }

    /** Writes the file through a temporary one that replaces it when whole
        (see OutputReplacement.h); what names it in messages. */
    juce::Result writeFile (const std::string& path, const std::string& bytes, const juce::String& what)
    {
        std::unique_ptr<OutputReplacement> replacement;

        if (const auto begun = OutputReplacement::begin (FilePath (path), replacement, what); begun.failed())
            return begun;

        // Loops until every byte is written, because write may accept only part of the buffer. An
        // EINTR result of -1 adds zero via the max below and retries.
        for (size_t done = 0; done < bytes.size();)
        {
            const auto written = ::write (replacement->getFileDescriptor(), bytes.data() + done, bytes.size() - done);

            if (written < 0 && errno != EINTR)
                return juce::Result::fail ("cannot write " + what + " " + quoted (FilePath (path).shown()) + ": " + juce::String (std::strerror (errno)));

            done += (size_t) std::max<ssize_t> (0, written);
        }

        // The target is replaced only here, after all the bytes are in the temporary file.
        return replacement->commit();
    }

    /** Where a name leads (nothing when the system cannot say: writing it fails then). */
    std::optional<ResolvedPath> placeOf (const std::string& name)
    {
        ResolvedPath path;
        // A name that cannot be resolved yields nullopt, and every comparison involving it is then
        // skipped.
        return resolvePath (name, path).wasOk() ? std::optional<ResolvedPath> (path) : std::nullopt;
    }

    /** The merged report and the failed list must replace neither a report
        read nor each other (links and folders resolved). */
    juce::Result checkOwnFiles (const Arguments& args)
    {
        std::vector<std::pair<const std::string*, std::optional<ResolvedPath>>> own;

        for (const auto* name : { &args.reportFile, &args.failedList })
            if (! name->empty())
                own.emplace_back (name, placeOf (*name));

        for (const auto& [name, place] : own)
        {
            // Resolved places are compared, so a link or a differently spelled path to a report
            // being read is still caught.
            for (const auto& report : args.files)
                if (const auto read = placeOf (report); place.has_value() && read.has_value() && place->isSamePlace (*read))
                    return juce::Result::fail (quoted (FilePath (*name).shown()) + " would replace the report " + quoted (shownText (report))
                                               + " read; choose another name");
        }

        if (own.size() == 2 && own[0].second.has_value() && own[1].second.has_value() && own[0].second->isSamePlace (*own[1].second))
            return juce::Result::fail ("--report and --failed-list name the same file");

        return juce::Result::ok();
    }

} // namespace

int mergeReports (const Arguments& args)
{
    // Runs before anything is read or written. A clash is a command-line error, giving exit status
    // 2.
    if (const auto checked = checkOwnFiles (args); checked.failed())
    {
        printError (checked.getErrorMessage());
        return exitUsage;
    }

    // Sized up front, because entries keeps pointers into these elements; growing the vector later
    // would invalidate them.
    std::vector<ReadReport> reports (args.files.size());
    std::map<std::string, Entry> entries; // by the name as the reports hold it
    bool unreadable = false;

    for (size_t i = 0; i < args.files.size(); ++i)
    {
        const FilePath name (args.files[i]);

        if (const auto read = readReport (args.files[i], reports[i]); read.failed())
        {
            printError ("cannot read the report " + quoted (name.shown()) + ": " + read.getErrorMessage());
            // An unreadable report does not stop the merge, but it makes the exit status a
            // failure.
            unreadable = true;
            continue;
        }

        for (const auto& problem : reports[i].problems)
            printError ("report " + quoted (name.shown()) + ": " + problem + "; left out");

        for (const auto& row : reports[i].rows)
            entries[row.input].row = &row;
    }

    if (! args.filesFrom.empty())
    {
        GatheredInputs listed;
        int status = exitOk;
        // A copy without the file arguments, so gatherInputs reads only the --files-from list
        // (with its --null and --base) and not the report names.
        auto listOnly = args; // the file arguments are the reports
        listOnly.files.clear();

        if (const auto gathered = gatherInputs (listOnly, listed, status); gathered.failed())
        {
            printError (gathered.getErrorMessage());
            return status;
        }

        for (const auto& input : listed.inputs)
            entries[loudness::reportedText (input.name)].listed = input.name;
    }

    std::string table = tableHeader(), merged, failedList;
    int failed = 0, missing = 0;
    bool unsure = false;
    const char separator = args.nullSeparated ? '\0' : '\n';
    juce::String unlistable;

    for (const auto& [input, entry] : entries)
    {
        table += tableLine (input, entry);

        if (entry.row != nullptr)
            merged += entry.row->line + "\n";

        const bool wentWrong = entry.row == nullptr || entry.row->error.isNotEmpty();

        if (! wentWrong)
            continue;

        if (entry.row == nullptr)
        {
            ++missing;
            printError (shownText (input) + ": in no report");
        }
        else
        {
            ++failed;
            printError (shownText (input) + ": " + entry.row->error);
        }

        // The list's own bytes are preferred; without a list, the report's name is used.
        const auto name = entry.listed.value_or (input);
        // A replacement character in a name not taken from the list may stand for bytes that were
        // not UTF-8. The listed name may then not match the real file, and a warning follows after
        // writing.
        unsure = unsure || (! entry.listed.has_value() && input.find ("\xEF\xBF\xBD") != std::string::npos);

        if (! args.nullSeparated && name.find ('\n') != std::string::npos)
            unlistable = shownText (name);

        failedList += name + separator;
    }

    if (! args.quiet)
    {
        std::fwrite (table.data(), 1, table.size(), stdout);
        std::fflush (stdout);
    }

    const int files = (int) entries.size();
    // The missing count is shown only with --files-from, since only then can an entry lack a row.
    printError (plural (files, "file") + " in " + plural ((juce::int64) args.files.size(), "report") + ": "
                + juce::String (files - failed - missing) + " went well, " + juce::String (failed) + " failed"
                + (args.filesFrom.empty() ? juce::String() : ", " + juce::String (missing) + " in no report"));

    bool written = true;

    if (! args.reportFile.empty())
    {
        if (const auto wrote = writeFile (args.reportFile, merged, "the report"); wrote.failed())
        {
            printError (wrote.getErrorMessage());
            written = false;
        }
    }

    if (! args.failedList.empty())
    {
        // Refusing here keeps a newline in a name from splitting it into two bogus entries of the
        // list.
        if (unlistable.isNotEmpty())
        {
            printError ("cannot list " + quoted (unlistable) + " one name a line: its name holds a newline; give --null");
            written = false;
        }
        else if (const auto wrote = writeFile (args.failedList, failedList, "the failed list"); wrote.failed())
        {
            printError (wrote.getErrorMessage());
            written = false;
        }
        else if (unsure)
        {
            printError ("some failed inputs have names that are not UTF-8, which a report holds only approximately (U+FFFD); "
                        "give the archive's list with --files-from to list them byte for byte");
        }
    }

    // Exit 1 for an unreadable report, any failed or missing input, or an output that was not
    // written; otherwise 0.
    return unreadable || failed > 0 || missing > 0 || ! written ? exitFailure : exitOk;
}

} // namespace murlane::render
