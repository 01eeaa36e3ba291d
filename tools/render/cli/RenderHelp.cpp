/*
 * Prints the usage text and the version line to whatever stream the caller passes. The usage is
 * one literal with {placeholders}. Before printing, they are filled from the program name and from
 * the constants the parser enforces: the block size limit and default, the job limit, the default
 * true-peak ceiling and the lowest loudness target. Filling them keeps the printed ranges in step
 * with the checks in parseArguments.
 */
#include "RenderHelp.h"
#include "RenderArguments.h"
#include "tools/render/common/RenderMessages.h"
#include "tools/render/loudness/LoudnessTarget.h"

#include <juce_core/juce_core.h>

namespace murlane::render
{

void printUsage (std::FILE* stream)
{
    // Adjacent literals join into one string at compile time. The option rules written here mirror
    // checkCombinations, and the exit statuses mirror the ExitCode enum (0, 1, 2, 3), so a change
    // to either belongs here too.
    auto text = juce::String (
        "Usage: {program} [OPTION]... INPUT OUTPUT\n"
        "  or:  {program} [OPTION]... --out-dir DIR INPUT...\n"
        "  or:  {program} --measure [OPTION]... INPUT...\n"
        "Runs mono or stereo audio files through the Murlane voice processor,\n"
        "block by block, the way a host plays the plug-in, and measures their\n"
        "loudness; on request brings the outputs to a loudness target.\n"
        "\n"
        "Inputs:\n"
        "WAV, RF64, Wave64, AIFF, FLAC (also in Ogg), Ogg Vorbis and Opus, MP3,\n"
        "CAF, AU and the other formats libsndfile reads; integer samples of up to 32\n"
        "bits, or 32- or 64-bit floating point. A file is read up to its real end,\n"
        "whatever its header claims: no sample is added and none left out. A file\n"
        "that holds less than its header claims (a recording that was cut short) is\n"
        "rendered as far as it goes, with a note on stderr saying what was claimed\n"
        "and what was found; that counts as success. A file that cannot be decoded\n"
        "(unsupported sample format, contradictory header, damaged data) fails.\n"
        "Any file name the file system allows works, UTF-8 or not; messages show\n"
        "bytes that are not UTF-8, and control characters, as \\xNN.\n"
        "\n"
        "Outputs:\n"
        "The output file's extension selects its format: .wav writes 32-bit float\n"
        "WAV, .flac writes 24-bit FLAC. Sample rate and channel count are kept.\n"
        "The output file appears only when the whole input was rendered; an existing\n"
        "output keeps its permissions, and a symbolic link is written through to the\n"
        "file it points at. A file already there is replaced only when it is an\n"
        "output of {program} (it carries its software tag), or with --overwrite; a\n"
        "report likewise only replaces an earlier report. An output or a report that\n"
        "would be an input of the run (by its name, a symbolic or a hard link, or a\n"
        "linked folder) is refused, as are two files the run would write to one.\n"
        "\n"
        "Loudness:\n"
        "Each file gets a line on stdout: its length, the peak and RMS of its\n"
        "samples, and its integrated loudness (LUFS) and loudness range (LU) after\n"
        "ITU-R BS.1770 and EBU R128, measured with libebur128, in and out. The true\n"
        "peak (dBTP: the peak between the samples, seen 4x oversampled) costs more\n"
        "to measure than all the rest, so it is measured only when asked for: of\n"
        "inputs and outputs with --measure or --report, and of what is written\n"
        "with --target (where the ceiling is checked). Without it the line has the\n"
        "sample peak alone (\"peak\", in dBFS).\n"
        "With --target the output is brought to a loudness: the file is rendered once\n"
        "to measure what the processor makes of it (nothing is written), then again\n"
        "through a gain, chosen to make up for what limiting will take away, and a\n"
        "look-ahead limiter that holds the true peak at or below the ceiling\n"
        "(--true-peak); once more where that render still missed. The output's\n"
        "figures are measured on what is written. Where the target cannot be\n"
        "reached (a file that is almost all silence, a ceiling that leaves no room),\n"
        "the output is written all the same, a note on stderr and the report say\n"
        "what was reached and why, and the exit status is 3. Without --target the\n"
        "output is what the processor gives, bit for bit.\n"
        "\n"
        "Batch rendering prints a line for each file (length, peak and RMS in and\n"
        "out, loudness, time) and a total on stdout, goes on past a file that fails,\n"
        "and names the failed files at the end. Each output equals the single-file\n"
        "render.\n"
        "\n"
        "Options:\n"
        "  --mode MODE     bypass, Gentle, Medium or Powerful (default Medium), or a\n"
        "                  parameter value from 0 to 1; positions without a name\n"
        "                  (e.g. 0.5) run the chain with neutral settings\n"
        "  --block N       frames per processing block, 1 to {maxBlock} (default {defaultBlock})\n"
        "  --out-dir DIR   batch rendering: each input is rendered into DIR (made if\n"
        "                  missing) under its own name; .wav and .flac names are kept,\n"
        "                  other inputs get .wav\n"
        "  -j, --jobs N    files rendered (or measured) at once in batch rendering and\n"
        "                  with --measure, 1 to {maxJobs} (default: one per processor core)\n"
        "  --overwrite     also replace files that are not outputs (or, for --report,\n"
        "                  reports) of {program}; its own are replaced anyway\n"
        "  --target LUFS   bring each output to this integrated loudness: a number\n"
        "                  from {lowestTarget} to 0, or podcast (-16 stereo, -19 mono), broadcast\n"
        "                  (-23, EBU R128) or streaming (-14)\n"
        "  --true-peak DBTP  with --target: the highest true peak let out, in\n"
        "                    dBTP, from -30 to 0 (default {ceiling})\n"
        "  --album         with --target and --out-dir: one gain for all the files,\n"
        "                  chosen from their loudness taken together, so that they\n"
        "                  keep their levels relative to each other (the segments of\n"
        "                  an episode); each output is limited on its own\n"
        "  --measure       render nothing: measure the inputs, true peak included\n"
        "  --report FILE   write the figures to FILE as JSON Lines, one object per\n"
        "                  file: input, output, mode, target, true_peak_ceiling,\n"
        "                  gain_db, \"in\" and \"out\" (lufs, lra, true_peak_dbtp,\n"
        "                  sample_peak_dbfs, rms_dbfs), reached and note; FILE\n"
        "                  appears when the run has a row for it\n"
        "  -q, --quiet     print nothing on stdout (errors and notes still go to\n"
        "                  stderr)\n"
        "  -h, --help      show this help and exit\n"
        "  --version       show the version and exit\n"
        "\n"
        "Exit status:\n"
        "  0  success (notes included)\n"
        "  1  reading, rendering or writing failed (in batch rendering: for any file)\n"
        "  2  bad command line, or outputs that would replace inputs, or files that\n"
        "     are not outputs of {program} without --overwrite\n"
        "  3  a loudness target was not reached (for any file, none failing); the\n"
        "     outputs were written\n"
        "\n"
        "Examples:\n"
        "  $ {program} --mode Powerful take.wav take-powerful.flac\n"
        "  $ {program} -j 4 --out-dir rendered takes/*.wav\n"
        "  $ {program} --target podcast --report levels.jsonl take.wav episode.flac\n"
        "  $ {program} --target -16 --album --out-dir episode segments/*.wav\n"
        "  $ {program} --measure takes/*.wav\n");

    // Each replace returns a new string with every occurrence of its placeholder filled; {program}
    // occurs many times. {ceiling} is printed with one decimal place. {lowestTarget} is cast to
    // int, which drops any fraction toward zero: -70.5 would print -70.
    text = text.replace ("{program}", programName)
               .replace ("{maxBlock}", juce::String (maxBlockSize))
               .replace ("{defaultBlock}", juce::String (defaultBlockSize))
               .replace ("{maxJobs}", juce::String (maxJobs))
               .replace ("{ceiling}", juce::String (loudness::defaultTruePeakCeiling, 1))
               .replace ("{lowestTarget}", juce::String ((int) loudness::lowestLoudnessTarget));
    // fputs adds no newline; the text already ends with one. The bytes are written as UTF-8.
    std::fputs (text.toRawUTF8(), stream);
}

void printVersion (std::FILE* stream)
{
    // The version text gets a newline added here, as it carries none of its own.
    std::fprintf (stream, "%s\n", versionText().toRawUTF8());
}

} // namespace murlane::render
