#pragma once

// The machine-readable report of a run: JSON Lines, one object per file, in
// the order written. Each object has the same keys; a figure that does not
// exist or was not measured (the loudness of silence, a true peak not asked
// for, the output of a measure-only run) is null. File names are written as
// given: bytes that are not UTF-8 become U+FFFD (the replacement character),
// so the report stays valid JSON, and control characters (C0, DEL, C1) are
// escaped (\u001b), so that a report shown on a terminal cannot drive it.
//
//   {"input":"take 1.wav","output":"out/take 1.wav","mode":"Medium","denoise":false,"denoise_strength":null,
//    "target":-16.0,"target_name":"podcast","true_peak_ceiling":-1.0,"gain_db":3.52,"prelevel_db":-0.4,
//    "in":{"lufs":-27.01,"lra":12.0,"true_peak_dbtp":-5.98,"sample_peak_dbfs":-6.02,"rms_dbfs":-31.2},
//    "out":{...},"decoded":null,"encodes":null,"reached":true,"note":"","error":null}
//
// A file that failed has a row too: its figures null, and "error" the
// message that was printed (null in every other row).

#include "LoudnessFigures.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace murlane::loudness
{

struct ReportRow
{
    std::string input;
    std::optional<std::string> output;          // none when nothing was rendered
    std::optional<std::string> mode;            // the effect's mode, when rendered
    std::optional<bool> denoise;                // whether the noise reduction ran, when rendered
    std::optional<std::string> denoiseStrength; // "normal" or "strong", when it ran
    std::optional<double> targetLufs;           // none without a target
    std::optional<std::string> targetName;      // "podcast", ... when named
    std::optional<double> truePeakCeiling;      // with a target
    std::optional<double> gainDb;               // the delivery stage's gain
    std::optional<double> prelevelDb;           // the levelling before the chain, when the input was levelled
    LoudnessFigures in;
    std::optional<LoudnessFigures> out;
    std::optional<LoudnessFigures> decoded; // a lossy output with a target: the decoded file
    std::optional<int> encodes;             // and the encodes it took
    std::optional<bool> reached;            // with a target
    std::string note;
    std::optional<std::string> error; // why the file failed
};

/** The row as one line of JSON, ending in '\n'. Figures with 2 decimals. */
std::string reportLine (const ReportRow& row);

/** The bytes as a JSON string, quotes included. */
std::string jsonString (std::string_view bytes);

/** The text a report's JSON string of the bytes reads back as: valid UTF-8
    as it is, U+FFFD for each byte that starts no valid sequence. */
std::string reportedText (std::string_view bytes);

/** True for a file that a report could replace without loss: empty, or
    starting as every row of a report starts ({"input":). */
bool isReportFile (const std::string& path);

/** A report file that rows are appended to, from any thread; each row is
    written whole and flushed, so a run that stops leaves complete lines. */
class ReportFile
{
public:
    /** Creates or empties the file; nothing and a reason when it cannot. */
    static std::unique_ptr<ReportFile> create (const std::string& path, std::string& error);

    /** Creates the file, or opens it to add rows after those it holds (a
        last line left without its end by a run that was stopped is ended
        first, so that each row stays on a line of its own). */
    static std::unique_ptr<ReportFile> append (const std::string& path, std::string& error);

    /** Writes to an open descriptor, which the report closes (the caller
        may pass a duplicate of its own); nothing and a reason when it cannot. */
    static std::unique_ptr<ReportFile> adopt (int descriptor, std::string& error);

    ~ReportFile();

    /** false (and the reason) when the row could not be written. */
    bool write (const ReportRow& row, std::string& error);

    /** Closes the file; false (and the reason) when its end could not be written. */
    bool close (std::string& error);

    /** The rows written so far. */
    int rowsWritten();

private:
    explicit ReportFile (std::FILE* openFile) : file (openFile) {}

    std::mutex lock;
    std::FILE* file;
    int rows = 0;
};

} // namespace murlane::loudness
