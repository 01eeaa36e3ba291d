#pragma once

// The options of the output's format and tags: --bits, --bitrate, --mono,
// --id3v2.4, --tag, --cover, --chapters, --no-tags. Parsed with the rest of
// the command line (RenderArguments.h); the files --cover and --chapters name
// are read before anything is rendered (loadTagChanges).

#include "tools/render/common/MediaTags.h"
#include "tools/render/output/OutputFormat.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace murlane::render
{

struct OutputArguments
{
    OutputOptions format;
    std::vector<std::pair<std::string, std::string>> tags; // --tag KEY=VALUE, in order
    std::string coverFile, chaptersFile;                   // byte for byte; empty: none
    bool noTags = false;

    /** True when any option of this kind was given. */
    bool any() const;
};

/** True for the options here that take a value. */
bool isOutputOptionWithValue (const std::string& name);

/** Takes an option of this kind: nothing when the name is none of them,
    else whether its value was good. Flags (no value) are taken here too. */
std::optional<juce::Result> parseOutputOption (const std::string& name, const std::string& value, OutputArguments& args);

/** Reads the --cover picture and the --chapters file; fails, saying why, for
    a file that cannot be read or is not what it should be. */
juce::Result loadTagChanges (const OutputArguments& args, TagChanges& changes);

/** The lines of a --chapters file ("HH:MM:SS[.mmm] Title"; blank lines and
    lines starting with '#' are skipped), the starts in order. */
juce::Result parseChapterList (const std::string& text, std::vector<Chapter>& chapters);

} // namespace murlane::render
