#pragma once

// What a recording says about itself besides its audio: its text tags (title,
// artist, ...), its cover picture and its chapters. Read from the input
// (input/InputTags.h), changed from the command line (--tag, --cover,
// --chapters, --no-tags), written into the output as far as its format holds
// them (output/TagCapacity.h).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace murlane::render
{

/** The text tags carried from input to output, by the names --tag takes (the
    names libavformat gives them). */
inline const std::vector<std::string>& textTagKeys()
{
    static const std::vector<std::string> keys { "title", "artist", "album", "album_artist", "date",
                                                 "genre", "track", "comment", "language" };
    return keys;
}

/** A cover picture: a PNG or JPEG file's bytes. */
struct CoverPicture
{
    std::vector<std::uint8_t> bytes;
    bool png = false; // else JPEG
    int width = 0, height = 0;

    const char* mimeType() const noexcept { return png ? "image/png" : "image/jpeg"; }
};

struct Chapter
{
    std::int64_t startMilliseconds = 0;
    std::string title; // UTF-8
};

struct MediaTags
{
    std::map<std::string, std::string> text; // key (textTagKeys()) -> UTF-8 value, never empty
    std::optional<CoverPicture> cover;
    std::vector<Chapter> chapters; // in order of their starts, each after the one before

    bool empty() const noexcept { return text.empty() && ! cover.has_value() && chapters.empty(); }
};

/** What the command line says about the output's tags, applied to what the
    input carries (see applyTo). */
struct TagChanges
{
    bool dropInputTags = false;                            // --no-tags
    std::vector<std::pair<std::string, std::string>> text; // --tag KEY=VALUE, in order (an empty value removes)
    std::optional<CoverPicture> cover;                     // --cover
    std::optional<std::vector<Chapter>> chapters;          // --chapters

    MediaTags applyTo (MediaTags fromInput) const
    {
        if (dropInputTags)
            fromInput = {};

        for (const auto& [key, value] : text)
        {
            if (value.empty())
                fromInput.text.erase (key);
            else
                fromInput.text[key] = value;
        }

        if (cover.has_value())
            fromInput.cover = cover;

        if (chapters.has_value())
            fromInput.chapters = *chapters;

        return fromInput;
    }

    /** True when the input's own tags are not needed at all. */
    bool replacesEverything() const noexcept { return dropInputTags; }
};

} // namespace murlane::render
