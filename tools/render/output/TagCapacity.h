#pragma once

// What each output format holds of a recording's tags, cover and chapters,
// and the one note that names what it does not (nothing is dropped in
// silence):
//   WAV     title, artist, album, date, genre, track, comment (LIST/INFO,
//           through libsndfile)
//   FLAC    everything: Vorbis comments, a PICTURE block, CHAPTERnnn comments
//   MP3     everything: ID3v2 text frames, APIC, CHAP and CTOC
//   M4A     everything: MP4 atoms, covr, a chapter track; the language is the
//           audio track's, a three-letter ISO 639-2 code
//   Opus,   everything: Vorbis comments, the cover as a METADATA_BLOCK_PICTURE
//   Vorbis  comment, CHAPTERnnn comments

#include "OutputFormat.h"
#include "tools/render/common/MediaTags.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace murlane::render
{

/** The tags the format holds. note (when something was left out) names what,
    in one sentence. totalMilliseconds (when known): chapters that start at or
    after the end are left out too. */
MediaTags tagsHeldBy (const OutputFormat& format, MediaTags tags, std::optional<std::int64_t> totalMilliseconds,
                      juce::String& note);

/** "HH:MM:SS.mmm", as Vorbis CHAPTERnnn comments and --chapters files write times. */
std::string chapterTimeText (std::int64_t milliseconds);

} // namespace murlane::render
