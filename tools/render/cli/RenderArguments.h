#pragma once

// The command line of murlane-render: options, file arguments and the
// translation of a mode name or value into the parameter's value (the usage
// text is in RenderHelp.h).

#include "OutputArguments.h"
#include "denoise/NoiseReduction.h"
#include "framework/AudioParameterFloatTavrik.h"
#include "tools/render/loudness/LoudnessTarget.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace murlane::render
{

constexpr int defaultBlockSize = 512;
constexpr int maxBlockSize = 1 << 20;

// Files rendered at once in batch rendering, at most.
constexpr int maxJobs = 256;

enum ExitCode
{
    exitOk = 0,
    exitFailure = 1,     // input, output or rendering failed
    exitUsage = 2,       // bad command line
    exitTargetMissed = 3 // a loudness target was not reached (the output was written)
};

/** --shard K/N: the part K (0 to N - 1) of N (see ArchiveShards.h). */
struct Shard
{
    std::uint32_t index = 0, count = 1;
};

// Shards an archive is split into, at most.
constexpr std::uint32_t maxShards = 1u << 20;

/** An option as given: its name ("--mode", "-j") and its value as given (empty for a flag). */
struct GivenOption
{
    std::string name, value;
};

struct Arguments
{
    juce::String modeText { "Medium" };
    int blockSize = defaultBlockSize;

    /** Single-file rendering: the input and the output. Batch rendering: the
        inputs. Byte for byte as given (see FilePath). */
    std::vector<std::string> files;

    /** Set for batch rendering: where the outputs go. */
    std::string outputFolder;

    /** Files rendered at once in batch rendering (0: one per processor core). */
    int jobs = 0;

    /** Batch rendering replaces existing files that are not outputs of ours. */
    bool overwrite = false;

    /** --target: the loudness of the outputs; --true-peak: its ceiling. */
    std::optional<loudness::LoudnessTarget> target;
    std::optional<double> truePeakCeiling;

    /** --album: one gain for all the files of a batch. */
    bool album = false;

    /** --no-prelevel: with --target, the input goes into the chain at its own level. */
    bool noPrelevel = false;

    /** --denoise[=strong]: the noise reduction in front of the chain. */
    std::optional<denoise::Strength> denoise;

    /** --measure: the inputs measured, nothing rendered. */
    bool measure = false;

    /** --report: the JSON Lines report's file, byte for byte (empty: none). */
    std::string reportFile;

    /** -q: no lines on stdout. */
    bool quiet = false;

    /** The output's format and tags. */
    OutputArguments output;

    /** --files-from: a list of inputs, one a line or NUL-separated (--null);
        "-" is standard input. Byte for byte as given (empty: none). */
    std::string filesFrom;
    bool nullSeparated = false;

    /** --base: the folder relative input names are taken in (empty: the
        working folder). */
    std::string baseFolder;

    /** --shard K/N: only the inputs of this part are rendered. */
    std::optional<Shard> shard;

    /** --skip-done: outputs already rendered from the same input with the
        same settings are left as they are (see DoneRecord.h). */
    bool skipDone = false;

    /** --merge-reports: the file arguments are reports of earlier runs, merged
        into one table; --failed-list: where the failed inputs are listed. */
    bool mergeReports = false;
    std::string failedList;

    /** Every option given, in order (what the outputs' record of their
        settings is made from, see DoneRecord.h). */
    std::vector<GivenOption> options;

    bool showHelp = false;
    bool showVersion = false;

    bool isBatch() const noexcept { return ! outputFolder.empty(); }

    /** The outputs keep the inputs' paths below the base (with --files-from
        or --base); otherwise each goes into the output folder by its name alone. */
    bool keepsPaths() const noexcept { return ! filesFrom.empty() || ! baseFolder.empty(); }

    /** The true peak is measured only when asked for: of inputs and outputs
        with --measure or --report; with --target of what is written (where
        the ceiling is checked), see RenderSettings. */
    bool asksForTruePeaks() const noexcept { return measure || ! reportFile.empty(); }
};

/** Reads the command line; on failure the result says what is wrong with it. */
juce::Result parseArguments (int argc, char** argv, Arguments& args);

/** A mode name selects the mode's position k / (count - 1) in single
    precision; a number from 0 to 1 is taken as the normalised value itself.
    name is set to the mode as reports name it: the mode's own name (in its
    own case), or the number as given. */
juce::Result resolveMode (const juce::String& text, const juce::AudioParameterFloatTavrik& parameter, float& value,
                          juce::String& name);

} // namespace murlane::render
