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
        "Runs mono or stereo audio files through the Murlane voice processor,\n"
        "block by block, the way a host plays the plug-in.\n"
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
        "Batch rendering prints a line for each file (length, peak and RMS in and\n"
        "out, time) and a total on stdout, goes on past a file that fails, and names\n"
        "the failed files at the end. Each output equals the single-file render.\n"
        "A file already in DIR is replaced only when it is an output of {program}\n"
        "(it carries its software tag) or with --overwrite.\n"
        "\n"
        "Options:\n"
        "  --mode MODE     bypass, Gentle, Medium or Powerful (default Medium), or a\n"
        "                  parameter value from 0 to 1; positions without a name\n"
        "                  (e.g. 0.5) run the chain with neutral settings\n"
        "  --block N       frames per processing block, 1 to {maxBlock} (default {defaultBlock})\n"
        "  --out-dir DIR   batch rendering: each input is rendered into DIR (made if\n"
        "                  missing) under its own name; .wav and .flac names are kept,\n"
        "                  other inputs get .wav\n"
        "  -j, --jobs N    files rendered at once in batch rendering, 1 to {maxJobs}\n"
        "                  (default: one per processor core)\n"
        "  --overwrite     batch rendering: also replace files in DIR that are not\n"
        "                  outputs of {program} (its own are replaced anyway)\n"
        "  -h, --help      show this help and exit\n"
        "  --version       show the version and exit\n"
        "\n"
        "Exit status:\n"
        "  0  success (notes included)\n"
        "  1  reading, rendering or writing failed (in batch rendering: for any file)\n"
        "  2  bad command line, or outputs that would replace their inputs or files\n"
        "     that are not outputs of {program}\n"
        "\n"
        "Examples:\n"
        "  {program} --mode Powerful take.wav take-powerful.flac\n"
        "  {program} -j 4 --out-dir rendered takes/*.wav\n");

    text = text.replace ("{program}", programName)
               .replace ("{maxBlock}", juce::String (maxBlockSize))
               .replace ("{defaultBlock}", juce::String (defaultBlockSize))
               .replace ("{maxJobs}", juce::String (maxJobs));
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
        return name == "--mode" || name == "--block" || name == "--out-dir" || name == "-j" || name == "--jobs";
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

    if (args.isBatch())
    {
        if (positional.empty())
            return juce::Result::fail ("expected input files to render into " + quoted (shownText (args.outputFolder))
                                       + " (see --help)");

        return juce::Result::ok();
    }

    if (args.jobs != 0)
        return juce::Result::fail ("option -j is for batch rendering with --out-dir (see --help)");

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
