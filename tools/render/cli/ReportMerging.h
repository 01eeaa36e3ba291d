#pragma once

// --merge-reports A.jsonl B.jsonl ...: the reports of an archive's shards
// (and of their runs again) made into the archive's table. Each input's last
// row counts (the reports in the order given, each in its order: a shard
// run again with --skip-done adds its rows after the earlier ones).
//
//   stdout          the table, tab-separated, a header line and a row per
//                   input in the byte order of the names: input, status
//                   (rendered, measured, failed, missing), the output, mode,
//                   target and gain, the figures in and out, reached, and the
//                   note or the error; a tab, newline or backslash in a cell
//                   is written \t, \n, \\; nothing that was not measured
//                   is an empty cell
//   stderr          each failure with its message, each input of the list
//                   that no report has ("missing"), the lines that are no
//                   rows, and the total
//   --report FILE   the rows that count, as JSON Lines (one per input)
//   --failed-list FILE  the failed and missing inputs, one a line (--null:
//                   NUL-separated), for --files-from
//   --files-from LIST (--null, --base)  the archive's list: its inputs that
//                   no report has are missing, and the failed list gives
//                   each name byte for byte as the list does (a report
//                   holds names as UTF-8, see loudness::reportedText)
//
// Exit status: 0 when every input went well, 1 when any failed, is missing
// or a report cannot be read, 2 for a bad command line.

#include "RenderArguments.h"

namespace murlane::render
{

/** Runs --merge-reports; returns the exit status. */
int mergeReports (const Arguments& args);

} // namespace murlane::render
