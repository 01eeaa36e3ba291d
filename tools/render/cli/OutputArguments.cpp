/*
 * Parses the output options of the command line into OutputArguments and turns them into the tag
 * changes of a render. parseOutputOption handles one option at a time and answers nothing for
 * names it does not own. The cover and chapter files are only named at that stage. loadTagChanges
 * reads them later, the chapters through parseChapterList, which checks each line and the order of
 * the start times.
 */
#include "OutputArguments.h"
#include "tools/render/common/FilePath.h"
#include "tools/render/common/RenderMessages.h"
#include "tools/render/input/FileDescriptorStream.h"
#include "tools/render/input/InputTags.h"

#include <algorithm>
#include <sstream>

namespace murlane::render
{

namespace
{

    constexpr size_t maxChapters = 999; // CHAPTER000 to CHAPTER998
    // 1 MiB, checked before the file's bytes are read into memory.
    constexpr juce::int64 maxChapterFileBytes = 1 << 20;

    bool isUtf8 (const std::string& text)
    {
        return juce::CharPointer_UTF8::isValidString (text.c_str(), (int) text.size());
    }

    bool allDigits (const std::string& text)
    {
        // An empty text counts as no digits, so empty fields are refused.
        return ! text.empty() && std::all_of (text.begin(), text.end(), [] (char c) { return c >= '0' && c <= '9'; });
    }

    /** "HH:MM:SS" or "HH:MM:SS.mmm" (1 to 3 decimals) in milliseconds. */
    std::optional<std::int64_t> parseTime (const std::string& text)
    {
        const auto dot = text.find ('.');
        const auto whole = text.substr (0, dot);
        const auto fraction = dot == std::string::npos ? std::string() : text.substr (dot + 1);

        // A dot needs 1 to 3 digits after it: "12:00:00." and "12:00:00.1234" are refused.
        if (dot != std::string::npos && (fraction.empty() || fraction.size() > 3 || ! allDigits (fraction)))
            return std::nullopt;

        const auto first = whole.find (':'), second = whole.rfind (':');

        // Two distinct colons are needed; a third ends up inside the minutes, whose length check
        // then fails.
        if (first == std::string::npos || first == second)
            return std::nullopt;

        const auto hours = whole.substr (0, first), minutes = whole.substr (first + 1, second - first - 1),
                   seconds = whole.substr (second + 1);

        // Hours may have 1 to 4 digits, and minutes and seconds exactly 2 and at most 59, so every
        // stoi here is in range.
        if (! allDigits (hours) || hours.size() > 4 || minutes.size() != 2 || ! allDigits (minutes) || seconds.size() != 2
            || ! allDigits (seconds) || std::stoi (minutes) > 59 || std::stoi (seconds) > 59)
            return std::nullopt;

        // The fraction is padded to milliseconds: "01:02:03.5" gives (3600 + 120 + 3) * 1000 + 500
        // = 3723500.
        const auto milliseconds = fraction.empty() ? 0 : std::stoi (fraction + std::string (3 - fraction.size(), '0'));
        return ((std::int64_t) std::stoi (hours) * 3600 + std::stoi (minutes) * 60 + std::stoi (seconds)) * 1000 + milliseconds;
    }

    juce::Result parseTag (const std::string& value, OutputArguments& args)
    {
        const auto equals = value.find ('=');
        const auto key = value.substr (0, equals);
        const auto& keys = textTagKeys();

        // A missing '=' or a key that is not in textTagKeys fails, and the message names every
        // accepted key.
        if (equals == std::string::npos || std::find (keys.begin(), keys.end(), key) == keys.end())
        {
            juce::StringArray names;

            for (const auto& name : keys)
                names.add (name);

            return juce::Result::fail ("bad tag " + quoted (shownText (value)) + " (expected KEY=VALUE with a KEY of "
                                       + names.joinIntoString (", ") + ")");
        }

        const auto text = value.substr (equals + 1);

        if (! isUtf8 (text))
            return juce::Result::fail ("the value of tag " + quoted (juce::String (key)) + " is not UTF-8 text");

        // Tags are kept in the order given; a key given twice is kept twice.
        args.tags.emplace_back (key, text);
        return juce::Result::ok();
    }

} // namespace

bool OutputArguments::any() const
{
    // True when any output option was given, flags included.
    return format.depth.has_value() || format.bitrateKbps.has_value() || format.mono || format.id3v24 || ! tags.empty()
        || ! coverFile.empty() || ! chaptersFile.empty() || noTags;
}

bool isOutputOptionWithValue (const std::string& name)
{
    // Only these take a value; --mono, --no-tags and --id3v2.4 are flags.
    return name == "--bits" || name == "--bitrate" || name == "--tag" || name == "--cover" || name == "--chapters";
}

std::optional<juce::Result> parseOutputOption (const std::string& name, const std::string& value, OutputArguments& args)
{
    // Each flag sets its own field through the chosen reference; giving it again changes nothing.
    if (name == "--mono" || name == "--no-tags" || name == "--id3v2.4")
    {
        (name == "--mono" ? args.format.mono : name == "--no-tags" ? args.noTags
                                                                   : args.format.id3v24) = true;
        return juce::Result::ok();
    }

    if (name == "--bits")
    {
        if (value == "16" || value == "24" || value == "32f")
        {
            args.format.depth = value == "16" ? SampleDepth::int16 : value == "24" ? SampleDepth::int24
                                                                                   : SampleDepth::float32;
            return juce::Result::ok();
        }

        return juce::Result::fail ("bad bit depth " + quoted (shownText (value)) + " (expected 16, 24 or 32f)");
    }

    if (name == "--bitrate")
    {
        auto digits = value;

        // One trailing k or K is allowed: "96k" gives 96.
        if (! digits.empty() && (digits.back() == 'k' || digits.back() == 'K'))
            digits.pop_back();

        // At most four digits keep stoi in range, and 0 is refused.
        if (! allDigits (digits) || digits.size() > 4 || std::stoi (digits) < 1)
            return juce::Result::fail ("bad bit rate " + quoted (shownText (value)) + " (expected kbps, such as 128 or 96k)");

        args.format.bitrateKbps = std::stoi (digits);
        return juce::Result::ok();
    }

    if (name == "--tag")
        return parseTag (value, args);

    if (name == "--cover" || name == "--chapters")
    {
        if (value.empty())
            return juce::Result::fail ("option " + juce::String (name) + " needs a file name");

        (name == "--cover" ? args.coverFile : args.chaptersFile) = value;
        return juce::Result::ok();
    }

    // Nothing, rather than a failure, tells the caller this is not an output option.
    return std::nullopt;
}

juce::Result parseChapterList (const std::string& text, std::vector<Chapter>& chapters)
{
    std::istringstream lines (text);
    std::string line;
    int number = 0;
    chapters.clear();

    while (std::getline (lines, line))
    {
        // Blank and comment lines count too, so errors name the line as it stands in the file.
        ++number;

        // A trailing CR is dropped, so lists with CRLF endings read the same.
        if (! line.empty() && line.back() == '\r')
            line.pop_back();

        const auto start = line.find_first_not_of (" \t");

        if (start == std::string::npos || line[start] == '#')
            continue;

        const auto at = "line " + juce::String (number) + ": ";
        const auto end = line.find_first_of (" \t", start);
        // The time runs from the first non-blank character to the next blank or tab; the title is
        // the rest, with its trailing blanks cut, and may be empty.
        const auto time = parseTime (line.substr (start, end - start));

        if (! time.has_value())
            return juce::Result::fail (at + "expected \"HH:MM:SS[.mmm] Title\", not " + quoted (shownText (line)));

        const auto titleStart = end == std::string::npos ? std::string::npos : line.find_first_not_of (" \t", end);
        auto title = titleStart == std::string::npos ? std::string() : line.substr (titleStart);
        title.erase (title.find_last_not_of (" \t") + 1);

        if (! isUtf8 (title))
            return juce::Result::fail (at + "the title is not UTF-8 text");

        // Start times must rise strictly: a chapter at the same time as the one before is refused.
        if (! chapters.empty() && *time <= chapters.back().startMilliseconds)
            return juce::Result::fail (at + "the chapter must start after the one before");

        // Checked before adding, so the list holds at most maxChapters entries.
        if (chapters.size() >= maxChapters)
            return juce::Result::fail (at + "more than " + juce::String ((int) maxChapters) + " chapters");

        chapters.push_back (Chapter { *time, title });
    }

    return juce::Result::ok();
}

juce::Result loadTagChanges (const OutputArguments& args, TagChanges& changes)
{
    // Text tags go over as parsed; the cover and chapters are set only when their file was named.
    changes.dropInputTags = args.noTags;
    changes.text = args.tags;

    if (! args.coverFile.empty())
    {
        CoverPicture cover;

        if (const auto loaded = loadCoverPicture (FilePath (args.coverFile), cover); loaded.failed())
            return loaded;

        changes.cover = std::move (cover);
    }

    if (! args.chaptersFile.empty())
    {
        const FilePath file (args.chaptersFile);
        const auto name = quoted (file.shown());
        std::unique_ptr<FileDescriptorStream> stream;

        if (const auto opened = FileDescriptorStream::open (file, stream); opened.failed())
            return juce::Result::fail ("cannot read the chapters " + name + ": " + opened.getErrorMessage());

        // The size is checked before the string is made, so a large file costs no memory.
        if (stream->getTotalLength() > maxChapterFileBytes)
            return juce::Result::fail ("the chapters " + name + " are more than 1 MB");

        std::string text ((size_t) stream->getTotalLength(), '\0');

        // One read must return the whole file; a short read fails.
        if (stream->read (text.data(), (int) text.size()) != (int) text.size())
            return juce::Result::fail ("cannot read the chapters " + name);

        std::vector<Chapter> chapters;

        if (const auto parsed = parseChapterList (text, chapters); parsed.failed())
            return juce::Result::fail ("bad chapters " + name + ": " + parsed.getErrorMessage());

        changes.chapters = std::move (chapters);
    }

    return juce::Result::ok();
}

} // namespace murlane::render
