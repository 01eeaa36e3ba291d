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

        if (arg == "--denoise")
        {
            args.denoise = denoise::Strength::normal;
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
                return juce::Result::fail ("bad loudness target " + quoted (shownText (value)) + " (expected LUFS from " + juce::String ((int) loudness::lowestLoudnessTarget) + " to 0, or "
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
        else if (name == "--denoise")
        {
            if (value != "strong" && value != "normal")
                return juce::Result::fail ("bad noise reduction strength " + quoted (shownText (value)) + " (expected --denoise or --denoise=strong)");

            args.denoise = value == "strong" ? denoise::Strength::strong : denoise::Strength::normal;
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
        return juce::Result::fail ("expected an input and an output file, got " + plural ((juce::int64) positional.size(), "file argument")
                                   + " (see --help)");

    return juce::Result::ok();
}

juce::Result resolveMode (const juce::String& text, const juce::AudioParameterFloatTavrik& parameter, float& value,
                          juce::String& name)
{
    const auto names = parameter.getModeNames();
    const auto lastPosition = static_cast<float> (parameter.getCount() - 1);

    for (size_t k = 0; k < names.size(); ++k)
    {
        if (text.equalsIgnoreCase (juce::String (names[k])))
        {
            value = static_cast<float> (k) / lastPosition;
            name = juce::String (names[k]);
            return juce::Result::ok();
        }
    }

    juce::StringArray nameList;

    for (const auto& modeName : names)
        nameList.add (juce::String (modeName));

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
    name = text;
    return juce::Result::ok();
}

} // namespace murlane::render
