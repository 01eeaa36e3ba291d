/*
 * Builds the --skip-done record. recordedSettings writes the parsed values and the other
 * output-shaping options as text, and settingsDigest shortens that text to 16 hex characters.
 * doneRecord joins the program text, the input's size and modification time, and the digest into
 * the software tag.
 */
#include "DoneRecord.h"
#include "tools/render/common/RenderMessages.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cinttypes>
#include <cstdio>
#include <set>

#include <sys/stat.h>

namespace murlane::render
{

namespace
{

    /** Options that change no output's bytes (where it goes, how many at once, what is told about it). */
    bool changesNoOutput (const std::string& name)
    {
        static const std::set<std::string> names { "-j", "--jobs", "-q", "--quiet", "--report", "--out-dir", "--overwrite",
                                                   "--files-from", "--null", "--base", "--shard", "--skip-done" };
        return names.count (name) > 0;
    }

    /** Options whose parsed value is in the record already (default included). */
    bool recordedByValue (const std::string& name)
    {
        // These four are written from their parsed values, so giving a default explicitly yields
        // the same text as leaving it out.
        return name == "--mode" || name == "--block" || name == "--target" || name == "--true-peak";
    }

    std::string number (double value)
    {
        char text[32];
        // Nine significant digits bring a float back exactly: 2/9 as a float prints 0.222222224.
        std::snprintf (text, sizeof (text), "%.9g", value);
        return text;
    }

} // namespace

std::string recordedSettings (const Arguments& args, float modeValue)
{
    std::string text = "mode=" + number (modeValue) + " block=" + std::to_string (args.blockSize);

    // The ceiling is written only with a target, and its default is used when none was given.
    if (args.target.has_value())
        text += " target=" + number (args.target->stereoLufs) + "/" + number (args.target->monoLufs)
            + " true-peak=" + number (args.truePeakCeiling.value_or (loudness::defaultTruePeakCeiling));

    for (const auto& option : args.options)
        if (! changesNoOutput (option.name) && ! recordedByValue (option.name))
            text += " " + option.name + (option.value.empty() ? std::string() : "=" + option.value);

    return text;
}

std::string settingsDigest (const std::string& settings)
{
    return juce::SHA256 (settings.data(), settings.size()).toHexString().substring (0, 16).toStdString();
}

std::optional<std::string> doneRecord (const FilePath& input, const std::string& digest, const juce::String& program)
{
    struct stat status
    {
    };

    if (::stat (input.c_str(), &status) != 0)
        return std::nullopt;

    char text[256];
    // The nanoseconds are padded to nine digits, so two changes within one second give different
    // records.
    std::snprintf (text, sizeof (text), "%s; input %" PRId64 " bytes, mtime %" PRId64 ".%09ld; settings %s",
                   program.toRawUTF8(), (std::int64_t) status.st_size, (std::int64_t) status.st_mtim.tv_sec,
                   (long) status.st_mtim.tv_nsec, digest.c_str());
    return std::string (text);
}

} // namespace murlane::render
