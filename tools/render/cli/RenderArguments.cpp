#include "RenderArguments.h"
#include "tools/render/common/FilePath.h"
#include "tools/render/common/RenderMessages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

#include <sched.h>

namespace murlane::render
{

int countAvailableCores()
{
    cpu_set_t cores;

    if (sched_getaffinity (0, sizeof (cores), &cores) == 0)
        return std::max (1, CPU_COUNT (&cores));

    return std::max (1, (int) std::thread::hardware_concurrency());
}

void printUsage (std::FILE* stream)
{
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
        "Any file name the file system allows works, UTF-8 or not.\n"
        "\n"
        "Outputs:\n"
        "The output file's extension selects its format: .wav writes 32-bit float\n"
        "WAV, .flac writes 24-bit FLAC. Sample rate and channel count are kept.\n"
        "The output file appears only when the whole input was rendered; an existing\n"
        "output keeps its permissions, and a symbolic link is written through to the\n"
        "file it points at. An output that is the input itself (by its name, a\n"
        "symbolic or a hard link) is refused.\n"
        "\n"
        "Loudness:\n"
        "Each file gets a line on stdout: its length, the peak and RMS of its\n"
        "samples, and its integrated loudness (LUFS) and loudness range (LU) after\n"
        "ITU-R BS.1770 and EBU R128, measured with libebur128, in and out. The true\n"
        "peak (dBTP: the peak between the samples, seen 4x oversampled) costs more\n"
        "to measure than all the rest, so it is measured only when asked for: with\n"
        "--target, --measure or --report. Without it the line has the sample peak\n"
        "alone (\"peak\", in dBFS).\n"
        "With --target the output is brought to a loudness: the file is rendered once\n"
        "to measure what the processor makes of it (nothing is written), then again\n"
        "through a gain and a look-ahead limiter that holds the true peak at or below\n"
        "the ceiling (--true-peak); where limiting took loudness away, once more with\n"
        "a corrected gain. The loudness and the true peak written are measured on\n"
        "what is written. Where the target cannot be reached (a file that is almost\n"
        "all silence, a ceiling that leaves no room), the output is written all the\n"
        "same, a note on stderr and the report say what was reached and why, and the\n"
        "exit status is 3. Without --target the output is what the processor gives,\n"
        "bit for bit.\n"
        "\n"
        "Batch rendering prints a line for each file (length, peak and RMS in and\n"
        "out, loudness, time) and a total on stdout, goes on past a file that fails,\n"
        "and names the failed files at the end. Each output equals the single-file\n"
        "render. A file already in DIR is replaced only when it is an output of\n"
        "{program} (it carries its software tag) or with --overwrite.\n"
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
        "  --overwrite     batch rendering: also replace files in DIR that are not\n"
        "                  outputs of {program} (its own are replaced anyway)\n"
        "  --target LUFS   bring each output to this integrated loudness: a number\n"
        "                  from -70 to 0, or podcast (-16 stereo, -19 mono), broadcast\n"
        "                  (-23, EBU R128) or streaming (-14)\n"
        "  --true-peak DBTP  with --target: the highest true peak let out, in dBTP,\n"
        "                  from -30 to 0 (default {ceiling})\n"
        "  --album         with --target and --out-dir: one gain for all the files,\n"
        "                  chosen from their loudness taken together, so that they\n"
        "                  keep their levels relative to each other (the segments of\n"
        "                  an episode); each output is limited on its own\n"
        "  --measure       render nothing: measure the inputs, true peak included\n"
        "  --report FILE   write the figures to FILE as JSON Lines, one object per\n"
        "                  file: input, output, mode, target, true_peak_ceiling,\n"
        "                  gain_db, \"in\" and \"out\" (lufs, lra, true_peak_dbtp,\n"
        "                  sample_peak_dbfs, rms_dbfs), reached and note\n"
        "  -q, --quiet     print nothing on stdout (errors and notes still go to\n"
        "                  stderr)\n"
        "  -h, --help      show this help and exit\n"
        "  --version       show the version and exit\n"
        "\n"
        "Exit status:\n"
        "  0  success (notes included)\n"
        "  1  reading, rendering or writing failed (in batch rendering: for any file)\n"
        "  2  bad command line, or outputs that would replace their inputs or files\n"
        "     that are not outputs of {program}\n"
        "  3  a loudness target was not reached (for any file, none failing); the\n"
        "     outputs were written\n"
        "\n"
        "Examples:\n"
        "  {program} --mode Powerful take.wav take-powerful.flac\n"
        "  {program} -j 4 --out-dir rendered takes/*.wav\n"
        "  {program} --target podcast --report levels.jsonl take.wav episode.flac\n"
        "  {program} --target -16 --album --out-dir episode segments/*.wav\n"
        "  {program} --measure takes/*.wav\n");

    text = text.replace ("{program}", programName)
               .replace ("{maxBlock}", juce::String (maxBlockSize))
               .replace ("{defaultBlock}", juce::String (defaultBlockSize))
               .replace ("{maxJobs}", juce::String (maxJobs))
               .replace ("{ceiling}", juce::String (loudness::defaultTruePeakCeiling, 1));
    std::fputs (text.toRawUTF8(), stream);
}

void printVersion (std::FILE* stream)
{
    std::fprintf (stream, "%s %s\n", programName, MURLANE_RENDER_VERSION);
}

namespace
{

    /** A whole number from 1 to the limit, written as plain digits. */
    bool parseCount (const std::string& text, int limit, int& count)
    {
        if (text.empty() || text.size() > 8 || text.find_first_not_of ("0123456789") != std::string::npos)
            return false;

        const auto value = std::stoi (text);

        if (value < 1 || value > limit)
            return false;

        count = value;
        return true;
    }

    juce::Result badCount (const char* what, const std::string& text, int limit)
    {
        return juce::Result::fail (juce::String ("bad ") + what + " " + quoted (shownText (text))
                                   + " (expected a whole number from 1 to " + juce::String (limit) + ")");
    }

    bool takesValue (const std::string& name)
    {
        return name == "--mode" || name == "--block" || name == "--out-dir" || name == "-j" || name == "--jobs"
            || name == "--target" || name == "--true-peak" || name == "--report";
    }

    /** The options that do not go together, and what each needs. */
    juce::Result checkCombinations (const Arguments& args)
    {
        const auto fail = [] (const juce::String& text) { return juce::Result::fail (text + " (see --help)"); };

        if (args.measure && (args.isBatch() || args.target.has_value() || args.album))
            return fail ("option --measure renders nothing: it takes no --out-dir, --target or --album");

        if (args.truePeakCeiling.has_value() && ! args.target.has_value())
            return fail ("option --true-peak is the ceiling of --target, which is missing");

        if (args.album && ! args.target.has_value())
            return fail ("option --album needs --target");

        if (args.album && ! args.isBatch())
            return fail ("option --album is for batch rendering with --out-dir");

        return juce::Result::ok();
    }

} // namespace

juce::Result parseArguments (int argc, char** argv, Arguments& args)
{
    std::vector<std::string> positional;
    bool optionsEnded = false;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg (argv[i]);

        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-")
        {
            positional.push_back (arg);
            continue;
        }

        if (arg == "--")
        {
            optionsEnded = true;
            continue;
        }

        if (arg == "-q" || arg == "--quiet")
        {
            args.quiet = true;
            continue;
        }

        if (arg == "--album" || arg == "--measure")
        {
            (arg == "--album" ? args.album : args.measure) = true;
            continue;
        }

        if (arg == "-h" || arg == "--help")
        {
            args.showHelp = true;
            return juce::Result::ok();
        }

        if (arg == "--version")
        {
            args.showVersion = true;
            return juce::Result::ok();
        }

        // --name value, --name=value, -j value or -jvalue
        const auto equals = arg.find ('=');
        auto name = arg.substr (0, equals);
        std::string value;

        if (arg.rfind ("-j", 0) == 0 && arg.size() > 2)
        {
            name = "-j";
            value = arg.substr (2);
        }
        else if (equals != std::string::npos)
        {
            value = arg.substr (equals + 1);
        }
        else if (takesValue (name))
        {
            if (i + 1 >= argc)
                return juce::Result::fail ("option " + shownText (name) + " needs a value");

            value = argv[++i];
        }

        if (name == "--mode")
        {
            args.modeText = shownText (value);
        }
        else if (name == "--block")
        {
            if (! parseCount (value, maxBlockSize, args.blockSize))
                return badCount ("block size", value, maxBlockSize);
        }
        else if (name == "--out-dir")
        {
            if (value.empty())
                return juce::Result::fail ("option --out-dir needs a folder");

            args.outputFolder = value;
        }
        else if (name == "-j" || name == "--jobs")
        {
            if (! parseCount (value, maxJobs, args.jobs))
                return badCount ("number of jobs", value, maxJobs);
        }
        else if (name == "--target")
        {
            args.target = loudness::parseLoudnessTarget (value);

            if (! args.target.has_value())
                return juce::Result::fail ("bad loudness target " + quoted (shownText (value)) + " (expected LUFS from -70 to 0, or "
                                           + juce::String (loudness::loudnessTargetNames()) + ")");
        }
        else if (name == "--true-peak")
        {
            args.truePeakCeiling = loudness::parseTruePeakCeiling (value);

            if (! args.truePeakCeiling.has_value())
                return juce::Result::fail ("bad true-peak ceiling " + quoted (shownText (value)) + " (expected dBTP from -30 to 0)");
        }
        else if (name == "--report")
        {
            if (value.empty())
                return juce::Result::fail ("option --report needs a file name");

            args.reportFile = value;
        }
        else if (arg == "--overwrite")
        {
            args.overwrite = true;
        }
        else
        {
            return juce::Result::fail ("unknown option " + quoted (shownText (arg)) + " (see --help)");
        }
    }

    args.files = positional;

    if (const auto combined = checkCombinations (args); combined.failed())
        return combined;

    if (args.measure)
    {
        if (positional.empty())
            return juce::Result::fail ("expected input files to measure (see --help)");

        return juce::Result::ok();
    }

    if (args.isBatch())
    {
        if (positional.empty())
            return juce::Result::fail ("expected input files to render into " + quoted (shownText (args.outputFolder))
                                       + " (see --help)");

        return juce::Result::ok();
    }

    if (args.jobs != 0)
        return juce::Result::fail ("option -j is for batch rendering with --out-dir, or --measure (see --help)");

    if (positional.size() != 2)
        return juce::Result::fail ("expected an input and an output file, got " + juce::String ((int) positional.size())
                                   + " file argument" + (positional.size() == 1 ? "" : "s") + " (see --help)");

    return juce::Result::ok();
}

juce::Result resolveMode (const juce::String& text, const juce::AudioParameterFloatTavrik& parameter, float& value)
{
    const auto names = parameter.getModeNames();
    const auto lastPosition = static_cast<float> (parameter.getCount() - 1);

    for (size_t k = 0; k < names.size(); ++k)
    {
        if (text.equalsIgnoreCase (juce::String (names[k])))
        {
            value = static_cast<float> (k) / lastPosition;
            return juce::Result::ok();
        }
    }

    juce::StringArray nameList;

    for (const auto& name : names)
        nameList.add (juce::String (name));

    const auto help = " (use " + nameList.joinIntoString (", ") + " or a value from 0 to 1)";

    const auto utf8 = text.toStdString();
    const char* begin = utf8.c_str();
    char* end = nullptr;
    const float number = std::strtof (begin, &end);

    const bool looksNumeric = text.isNotEmpty() && end != begin;

    if (! looksNumeric)
        return juce::Result::fail ("unknown mode " + quoted (text) + help);

    if (*end != '\0' || ! std::isfinite (number) || number < 0.0f || number > 1.0f)
        return juce::Result::fail ("bad mode value " + quoted (text) + help);

    value = number == 0.0f ? 0.0f : number; // "-0" is 0
    return juce::Result::ok();
}

} // namespace murlane::render
