/*
 * Turns the command line into Arguments, and mode text into the mode parameter's normalised value.
 * parseArguments() collects options and exactly two positional paths, and returns as soon as it
 * meets a help flag. It checks block sizes through parseBlockSize() but only stores the mode text.
 * resolveMode() later matches that text against the parameter's mode names, or else accepts a
 * number from 0 to 1. Each failure comes back as a one-sentence Result for the caller to print.
 */
#include "RenderArguments.h"
#include "RenderMessages.h"

#include <cmath>
#include <cstdlib>

namespace murlane::render
{

void printUsage (std::FILE* stream)
{
    // The two %d fields take maxBlockSize and defaultBlockSize, in that order.
    std::fprintf (stream,
                  "Usage: murlane-render [--mode MODE] [--block N] in.wav out.wav\n"
                  "\n"
                  "Runs a mono or stereo WAV or FLAC file through the Murlane voice processor,\n"
                  "block by block, the way a host plays the plug-in.\n"
                  "\n"
                  "  --mode MODE   bypass, Gentle, Medium or Powerful (default Medium), or a\n"
                  "                parameter value from 0 to 1; positions without a name\n"
                  "                (e.g. 0.5) run the chain with neutral settings\n"
                  "  --block N     frames per processing block, 1 to %d (default %d)\n"
                  "  -h, --help    show this help and exit\n"
                  "\n"
                  "The output file's extension selects its format: .wav writes 32-bit float\n"
                  "WAV, .flac writes 24-bit FLAC. Sample rate and channel count are kept.\n"
                  "The output file appears only when the whole input was rendered.\n"
                  "\n"
                  "Exit status: 0 on success, 2 for a bad command line, 1 when reading,\n"
                  "rendering or writing failed.\n",
                  maxBlockSize, defaultBlockSize);
}

namespace
{

    juce::Result parseBlockSize (const juce::String& text, int& blockSize)
    {
        const auto fail = [&text] {
            return juce::Result::fail ("bad block size " + quoted (text) + " (expected a whole number from 1 to "
                                       + juce::String (maxBlockSize) + ")");
        };

        // Digits only, so signs, spaces and decimal points are refused. At most eight digits keeps
        // getIntValue() within int range before the range check; for example, '99999999' gets past
        // this line and is then judged by maxBlockSize.
        if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 8)
            return fail();

        const auto value = text.getIntValue();

        if (value < 1 || value > maxBlockSize)
            return fail();

        blockSize = value;
        return juce::Result::ok();
    }

} // namespace

juce::Result parseArguments (int argc, char** argv, Arguments& args)
{
    juce::StringArray positional;
    bool optionsEnded = false;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (juce::CharPointer_UTF8 (argv[i]));

        // A lone '-' and everything after '--' count as file names, even when they look like
        // options.
        if (optionsEnded || ! arg.startsWith ("-") || arg == "-")
        {
            positional.add (arg);
            continue;
        }

        if (arg == "--")
        {
            optionsEnded = true;
            continue;
        }

        // Help returns at once, so any arguments after it, even malformed ones, are never
        // examined.
        if (arg == "-h" || arg == "--help")
        {
            args.showHelp = true;
            return juce::Result::ok();
        }

        // --name value or --name=value
        auto name = arg.upToFirstOccurrenceOf ("=", false, false);
        juce::String value;

        // With '=' the value is attached: '--block=256' gives the name '--block' and the value
        // '256'. Without it, only --mode and --block take the next argument. Any other name
        // reaches the unknown-option error.
        if (name != arg)
        {
            value = arg.fromFirstOccurrenceOf ("=", false, false);
        }
        else if (name == "--mode" || name == "--block")
        {
            if (i + 1 >= argc)
                return juce::Result::fail ("option " + name + " needs a value");

            value = juce::String (juce::CharPointer_UTF8 (argv[++i]));
        }

        if (name == "--mode")
        {
            args.modeText = value;
        }
        else if (name == "--block")
        {
            const auto result = parseBlockSize (value, args.blockSize);

            if (result.failed())
                return result;
        }
        else
        {
            return juce::Result::fail ("unknown option " + quoted (arg) + " (see --help)");
        }
    }

    // Both too few and too many paths fail; one path yields '1 file argument', and two paths are
    // required.
    if (positional.size() != 2)
        return juce::Result::fail ("expected an input and an output file, got "
                                   + juce::String (positional.size()) + " file argument"
                                   + (positional.size() == 1 ? "" : "s") + " (see --help)");

    args.inputPath = positional[0];
    args.outputPath = positional[1];
    return juce::Result::ok();
}

juce::Result resolveMode (const juce::String& text, const juce::AudioParameterFloatTavrik& parameter, float& value)
{
    const auto names = parameter.getModeNames();
    // Named positions are spread evenly over 0 to 1. With a count of 4, the name at index 2 maps
    // to 2/3.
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

    // Both of the number-parsing failures below share this hint listing the names.
    const auto help = " (use " + nameList.joinIntoString (", ") + " or a value from 0 to 1)";

    const auto utf8 = text.toStdString();
    const char* begin = utf8.c_str();
    char* end = nullptr;
    // strtof parses the UTF-8 copy and sets end to where parsing stopped.
    const float number = std::strtof (begin, &end);

    // Text from which strtof could read nothing is reported as an unknown name, not as a bad
    // number.
    const bool looksNumeric = text.isNotEmpty() && end != begin;

    if (! looksNumeric)
        return juce::Result::fail ("unknown mode " + quoted (text) + help);

    // Refused: trailing characters (e.g. '0.5x'), infinities, NaN, and anything outside 0 to 1.
    if (*end != '\0' || ! std::isfinite (number) || number < 0.0f || number > 1.0f)
        return juce::Result::fail ("bad mode value " + quoted (text) + help);

    value = number == 0.0f ? 0.0f : number; // "-0" is 0
    return juce::Result::ok();
}

} // namespace murlane::render
