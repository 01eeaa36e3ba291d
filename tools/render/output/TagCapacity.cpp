/*
 * Trims a MediaTags to what an output format holds and builds one note naming what was dropped. A
 * WAV loses text keys its INFO chunk lacks, and also its cover and chapters. An M4A loses a
 * language that is not three lowercase letters. With a known duration, chapters at or after the
 * end go. chapterTimeText formats chapter start times for the note and for FLAC comments.
 */
#include "TagCapacity.h"
#include "SndfileWriter.h"
#include "tools/render/common/RenderMessages.h"

#include <algorithm>
#include <cstdio>

namespace murlane::render
{

namespace
{

    juce::String tagName (const std::string& key)
    {
        return key == "album_artist" ? juce::String ("album artist") : juce::String (key);
    }

    bool isThreeLetterCode (const std::string& text)
    {
        // Only lowercase ASCII passes: "eng" does, but "ENG" and "en" do not.
        return text.size() == 3 && std::all_of (text.begin(), text.end(), [] (char c) { return c >= 'a' && c <= 'z'; });
    }

} // namespace

std::string chapterTimeText (std::int64_t milliseconds)
{
    char text[32];
    const auto seconds = milliseconds / 1000;
    // For example, 3723004 ms gives 3723 seconds and prints "01:02:03.004". Hours beyond 99 simply
    // take more digits.
    std::snprintf (text, sizeof (text), "%02lld:%02lld:%02lld.%03lld", (long long) (seconds / 3600), (long long) (seconds / 60 % 60),
                   (long long) (seconds % 60), (long long) (milliseconds % 1000));
    return text;
}

MediaTags tagsHeldBy (const OutputFormat& format, MediaTags tags, std::optional<std::int64_t> totalMilliseconds,
                      juce::String& note)
{
    juce::StringArray unheld; // what the format holds none of
    juce::StringArray sentences;
    const auto container = format.container;

    // erase returns the next entry, so the iterator advances only through the kept branch.
    for (auto entry = tags.text.begin(); entry != tags.text.end();)
    {
        if (container == Container::wav && ! SndfileWriter::wavHolds (entry->first))
        {
            unheld.add (tagName (entry->first));
        }
        else if (container == Container::m4a && entry->first == "language" && ! isThreeLetterCode (entry->second))
        {
            sentences.add ("an M4A file gives its language as a three-letter ISO 639-2 code such as 'eng', not "
                           + quoted (juce::String::fromUTF8 (entry->second.c_str())) + ": left out");
        }
        else
        {
            ++entry;
            continue;
        }

        entry = tags.text.erase (entry);
    }

    if (container == Container::wav)
    {
        if (tags.cover.has_value())
            unheld.add ("cover picture");

        if (! tags.chapters.empty())
            unheld.add ("chapters");

        tags.cover.reset();
        tags.chapters.clear();
    }

    // Inserted first, so it leads the note. For three items it reads "a <codec> file holds no
    // album artist, cover picture or chapters: left out"; for one item the word "or" is dropped.
    if (! unheld.isEmpty())
        sentences.insert (0, "a " + format.codecName() + " file holds no " + (unheld.size() == 1 ? unheld[0] : unheld.joinIntoString (", ", 0, unheld.size() - 1) + " or " + unheld[unheld.size() - 1]) + ": left out");

    if (totalMilliseconds.has_value())
    {
        int late = 0;

        // Only chapters at the back are checked; the loop stops at the first one that starts
        // before the end.
        while (! tags.chapters.empty() && tags.chapters.back().startMilliseconds >= *totalMilliseconds)
        {
            tags.chapters.pop_back();
            ++late;
        }

        if (late > 0)
            sentences.add (juce::String (late) + (late == 1 ? " chapter starts" : " chapters start") + " after the end ("
                           + juce::String (chapterTimeText (*totalMilliseconds)) + "): left out");
    }

    // With nothing left out the note is empty, and the sentences are joined with "; ".
    note = sentences.joinIntoString ("; ");
    return tags;
}

} // namespace murlane::render
