/*
 * Turns argv into an Arguments value in one pass, then checks that the options go together.
 * parseArguments splits each argument into a name and a value, records it in options, and
 * dispatches on the name: counts, shards and loudness values are checked by helpers here, and the
 * output options go to parseOutputOption. File arguments are collected and only stored once every
 * option is read. --merge-reports then gets its own checks; anything else goes through
 * checkCombinations and the input count of its mode. resolveMode is separate and turns the --mode
 * text into a parameter value once the parameter is known.
 */
#include "RenderArguments.h"
#include "tools/render/common/FilePath.h"
#include "tools/render/common/RenderMessages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace murlane::render
{

namespace
{

    /** A whole number from 1 to the limit, written as plain digits. */
    bool parseCount (const std::string& text, int limit, int& count)
    {
        // The 8-digit cap keeps std::stoi within int range (at most 99,999,999), so it cannot
        // throw. Signs are refused by the digit test, and leading zeros pass: "007" gives 7.
        if (text.empty() || text.size() > 8 || text.find_first_not_of ("0123456789") != std::string::npos)
            return false;

        const auto value = std::stoi (text);

        // "0" ends here. On any failure count keeps its previous value.
        if (value < 1 || value > limit)
            return false;

        count = value;
        return true;
    }

    juce::Result badCount (const char* what, const std::string& text, int limit)
    {
        // For -j 0 the message names the range 1 to maxJobs, that is 1 to 256.
        return juce::Result::fail (juce::String ("bad ") + what + " " + quoted (shownText (text))
                                   + " (expected a whole number from 1 to " + juce::String (limit) + ")");
    }

    bool takesValue (const std::string& name)
    {
        // Used only for the "--name value" form, where the next argv entry is taken as the value.
        // --denoise is not listed, so it never takes the next argument.
        return name == "--mode" || name == "--block" || name == "--out-dir" || name == "-j" || name == "--jobs"
            || name == "--target" || name == "--true-peak" || name == "--report" || name == "--files-from"
            || name == "--base" || name == "--shard" || name == "--failed-list" || isOutputOptionWithValue (name);
    }

    bool isFlag (const std::string& name)
    {
        // Flags are matched against the whole argument before '=' is looked at, so "--quiet" never
        // takes a value and "--quiet=1" is refused.
        return name == "-q" || name == "--quiet" || name == "--album" || name == "--measure" || name == "--overwrite"
            || name == "--null" || name == "--skip-done" || name == "--merge-reports" || name == "-h" || name == "--help"
            || name == "--version" || name == "--mono" || name == "--no-tags" || name == "--id3v2.4" || name == "--no-prelevel";
    }

    /** "K/N" with N from 1 to maxShards and K from 0 to N - 1, as plain digits. */
    std::optional<Shard> parseShard (const std::string& text)
    {
        // Traces: "3/8" gives index 3 of 8; "8/8" fails index < count; "/4" fails on the empty
        // index; "1/2/3" fails because "2/3" holds a '/'.
        const auto slash = text.find ('/');

        if (slash == std::string::npos)
            return std::nullopt;

        const auto index = text.substr (0, slash), count = text.substr (slash + 1);
        const auto digits = [] (const std::string& part) {
            return ! part.empty() && part.size() <= 8 && part.find_first_not_of ("0123456789") == std::string::npos;
        };

        if (! digits (index) || ! digits (count))
            return std::nullopt;

        // At most 8 digits fit std::uint32_t, so these casts cannot wrap.
        Shard shard { (std::uint32_t) std::stoul (index), (std::uint32_t) std::stoul (count) };

        if (shard.count < 1 || shard.count > maxShards || shard.index >= shard.count)
            return std::nullopt;

        return shard;
    }

    /** --merge-reports reads reports and writes a table: of the other options
        it takes only those about its input list and its own outputs. */
    juce::Result checkMergeOptions (const Arguments& args)
    {
        // Any other option, even a flag such as --overwrite, fails, and the message names the
        // first one in the order given.
        for (const auto& option : args.options)
            if (option.name != "--merge-reports" && option.name != "--report" && option.name != "--failed-list"
                && option.name != "--files-from" && option.name != "--null" && option.name != "--base" && option.name != "-q"
                && option.name != "--quiet")
                return juce::Result::fail ("option --merge-reports takes no " + shownText (option.name) + " (see --help)");

        // Only file arguments count here, not a --files-from list.
        if (args.files.empty())
            return juce::Result::fail ("expected the reports to merge (see --help)");

        return juce::Result::ok();
    }

    /** The options that do not go together, and what each needs. */
    juce::Result checkCombinations (const Arguments& args)
    {
        // The checks run in order and the first rule broken is the one reported: "--measure
        // --album" fails on the --measure rule, not on the one saying --album needs --target.
        const auto fail = [] (const juce::String& text) { return juce::Result::fail (text + " (see --help)"); };

        if (args.measure && (args.isBatch() || args.target.has_value() || args.album))
            return fail ("option --measure renders nothing: it takes no --out-dir, --target or --album");

        if (args.truePeakCeiling.has_value() && ! args.target.has_value())
            return fail ("option --true-peak is the ceiling of --target, which is missing");

        if (args.album && ! args.target.has_value())
            return fail ("option --album needs --target");

        if (args.noPrelevel && ! args.target.has_value())
            return fail ("option --no-prelevel is about --target, which is missing");

        if (args.album && ! args.isBatch())
            return fail ("option --album is for batch rendering with --out-dir");

        if (! args.failedList.empty() && ! args.mergeReports)
            return fail ("option --failed-list is for --merge-reports");

        if (args.nullSeparated && args.filesFrom.empty() && args.failedList.empty())
            return fail ("option --null is about the list of --files-from (or --failed-list), which is missing");

        // Only these modes read several inputs, so only they take an input list, a base folder or
        // a shard.
        const bool manyFiles = args.isBatch() || args.measure || args.mergeReports;

        if (! manyFiles && (! args.filesFrom.empty() || ! args.baseFolder.empty() || args.shard.has_value()))
            return fail ("options --files-from, --base and --shard are for batch rendering with --out-dir, or --measure");

        if (args.shard.has_value() && args.album)
            return fail ("option --album needs every file of the album in one run: it takes no --shard");

        if (args.skipDone && ! args.isBatch())
            return fail ("option --skip-done is for batch rendering with --out-dir");

        if (args.skipDone && args.album)
            return fail ("option --album renders all its files together: it takes no --skip-done");

        if (args.measure && args.output.any())
            return fail ("option --measure renders nothing: it takes no --bits, --bitrate, --mono, --id3v2.4, --tag, "
                         "--cover, --chapters or --no-tags");

        // Of the output options only these two are refused in batch rendering; --bits, --mono and
        // the tag options pass.
        if (args.isBatch() && (args.output.format.bitrateKbps.has_value() || args.output.format.id3v24))
            return fail ("options --bitrate and --id3v2.4 are for .mp3, .m4a, .opus and .ogg outputs; batch rendering "
                         "writes .wav and .flac");

        // "-" as any file argument counts, wherever it stands.
        const bool readsStandardInput = std::find (args.files.begin(), args.files.end(), "-") != args.files.end();

        if (args.isBatch() && readsStandardInput)
            return fail ("'-' (the standard input) is for rendering one file or --measure, not --out-dir");

        if (readsStandardInput && (! args.filesFrom.empty() || ! args.baseFolder.empty()))
            return fail ("'-' (the standard input) takes no --files-from or --base");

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

        // A lone "-", anything not starting with '-', and every argument after "--" are file
        // arguments; "--" is how a file named "-x" gets through.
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

        // --flag, --name value, --name=value, -j value or -jvalue
        const auto equals = arg.find ('=');
        auto name = arg.substr (0, equals);
        std::string value;

        // Checked before the flag and '=' forms: "-j8" gives name "-j" and value "8". A bare "-j"
        // takes its value from the next argument.
        if (arg.rfind ("-j", 0) == 0 && arg.size() > 2)
        {
            name = "-j";
            value = arg.substr (2);
        }
        else if (isFlag (arg))
        {
            name = arg;
        }
        else if (equals != std::string::npos)
        {
            if (isFlag (name))
                return juce::Result::fail ("option " + shownText (name) + " takes no value (see --help)");

            value = arg.substr (equals + 1);
        }
        else if (takesValue (name))
        {
            // A value-taking option as the last argument fails here rather than reading past argv.
            if (i + 1 >= argc)
                return juce::Result::fail ("option " + shownText (name) + " needs a value");

            value = argv[++i];
        }

        // Every option is recorded as given, repeats included, before its value is checked. A
        // later repeat overwrites the field, so "--block 256 --block 1024" ends with 1024.
        args.options.push_back ({ name, value });

        // Returns at once: later arguments are not read and no combination is checked, so "--help
        // --bogus" still shows the help.
        if (name == "-h" || name == "--help")
        {
            args.showHelp = true;
            return juce::Result::ok();
        }

        if (name == "--version")
        {
            args.showVersion = true;
            return juce::Result::ok();
        }

        if (name == "-q" || name == "--quiet")
        {
            args.quiet = true;
        }
        else if (name == "--album" || name == "--measure" || name == "--overwrite" || name == "--null" || name == "--skip-done"
                 || name == "--merge-reports" || name == "--no-prelevel")
        {
            (name == "--album"             ? args.album
                 : name == "--measure"     ? args.measure
                 : name == "--overwrite"   ? args.overwrite
                 : name == "--null"        ? args.nullSeparated
                 : name == "--skip-done"   ? args.skipDone
                 : name == "--no-prelevel" ? args.noPrelevel
                                           : args.mergeReports) = true;
        }
        else if (name == "--mode")
        {
            // Only stored here; resolveMode turns it into a value later, against the parameter.
            args.modeText = shownText (value);
        }
        else if (name == "--block")
        {
            if (! parseCount (value, maxBlockSize, args.blockSize))
                return badCount ("block size", value, maxBlockSize);
        }
        else if (name == "--out-dir")
        {
            // An empty folder (as from "--out-dir=") would leave isBatch false, so it is refused.
            if (value.empty())
                return juce::Result::fail ("option --out-dir needs a folder");

            args.outputFolder = value;
        }
        else if (name == "-j" || name == "--jobs")
        {
            // parseCount never yields 0, so jobs stays 0 only when -j was not given; the
            // single-file check below relies on that.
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
        else if (name == "--report" || name == "--files-from" || name == "--base" || name == "--failed-list")
        {
            if (value.empty())
                return juce::Result::fail ("option " + shownText (name) + " needs a file name");

            (name == "--report"           ? args.reportFile
                 : name == "--files-from" ? args.filesFrom
                 : name == "--base"       ? args.baseFolder
                                          : args.failedList) = value;
        }
        else if (name == "--denoise")
        {
            // --denoise alone, or --denoise=strong (or =normal).
            if (arg != "--denoise" && value != "strong" && value != "normal")
                return juce::Result::fail ("bad noise reduction strength " + quoted (shownText (value)) + " (expected --denoise or --denoise=strong)");

            // A bare --denoise and --denoise=normal both give normal.
            args.denoise = value == "strong" ? denoise::Strength::strong : denoise::Strength::normal;
        }
        else if (name == "--shard")
        {
            args.shard = parseShard (value);

            if (! args.shard.has_value())
                return juce::Result::fail ("bad shard " + quoted (shownText (value)) + " (expected K/N: the part K, from 0 to N - 1, of N parts, N from 1 to "
                                           + juce::String ((juce::int64) maxShards) + ")");
        }
        else if (const auto taken = parseOutputOption (name, value, args.output); taken.has_value())
        {
            // parseOutputOption returns nothing for a name it does not know, which falls through
            // to the unknown-option error below.
            if (taken->failed())
                return *taken;
        }
        else
        {
            // Also reached by a flag-like name that no branch takes, since its value is empty and
            // it passes the splitting above.
            return juce::Result::fail ("unknown option " + quoted (shownText (arg)) + " (see --help)");
        }
    }

    // Stored only after the loop, so checkCombinations sees every file argument, wherever it stood
    // among the options.
    args.files = positional;

    // The merge mode returns here and skips checkCombinations and the input checks below.
    if (args.mergeReports)
        return checkMergeOptions (args);

    if (const auto combined = checkCombinations (args); combined.failed())
        return combined;

    // With a list, the inputs are the list's (and any given beside it).
    const bool noInputs = positional.empty() && args.filesFrom.empty();

    // Any number of inputs is accepted, as long as there is at least one file argument or a
    // --files-from list.
    if (args.measure)
    {
        if (noInputs)
            return juce::Result::fail ("expected input files to measure (see --help)");

        return juce::Result::ok();
    }

    if (args.isBatch())
    {
        if (noInputs)
            return juce::Result::fail ("expected input files to render into " + quoted (shownText (args.outputFolder))
                                       + " (see --help)");

        return juce::Result::ok();
    }

    if (args.jobs != 0)
        return juce::Result::fail ("option -j is for batch rendering with --out-dir, or --measure (see --help)");

    // Single-file rendering takes exactly an input and an output; one or three file arguments
    // fail.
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

    // Names match whatever their case, and the first match wins.
    for (size_t k = 0; k < names.size(); ++k)
    {
        if (text.equalsIgnoreCase (juce::String (names[k])))
        {
            // The position is the name's index over count - 1: with a count of 4, the name at
            // index 2 gives 2/3, about 0.6667.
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
    // std::strtof leaves end at begin when nothing can be read as a number; that is what tells a
    // wrong name from a wrong number below.
    const float number = std::strtof (begin, &end);

    // Traces: "loud" reads nothing and is an unknown mode; "1.5" reads fully but is out of range;
    // "0.5x" stops at 'x'; "nan" reads but is not finite. The last three are bad mode values.
    const bool looksNumeric = text.isNotEmpty() && end != begin;

    if (! looksNumeric)
        return juce::Result::fail ("unknown mode " + quoted (text) + help);

    if (*end != '\0' || ! std::isfinite (number) || number < 0.0f || number > 1.0f)
        return juce::Result::fail ("bad mode value " + quoted (text) + help);

    // "-0" passes the range test, since -0.0 < 0 is false, and is stored as +0. The name keeps the
    // text as given, so "0.50" is reported as "0.50".
    value = number == 0.0f ? 0.0f : number; // "-0" is 0
    name = text;
    return juce::Result::ok();
}

} // namespace murlane::render
