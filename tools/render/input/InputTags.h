#pragma once

// The tags, cover and chapters a recording carries (see MediaTags.h), read
// with libavformat whatever decodes its audio: ID3v2 (MP3, also in WAV),
// Vorbis comments (FLAC, Ogg), MP4 atoms and chapter tracks, RIFF INFO,
// Matroska tags. What cannot be read leaves the tags empty: tags never fail
// a render. And a cover picture given on the command line (--cover).

#include "tools/render/common/FilePath.h"
#include "tools/render/common/MediaTags.h"

#include <juce_core/juce_core.h>

namespace murlane::render
{

/** The most bytes a cover picture may have (a FLAC PICTURE block's limit, less its header). */
constexpr size_t maxCoverBytes = (1 << 24) - 1 - 4096;

/** The input's tags; notes gets what was found but cannot be carried over
    (a cover in a format players do not show, say). */
MediaTags readInputTags (const FilePath& input, juce::StringArray& notes);

/** A JPEG or PNG file as the cover; fails, saying why, for anything else. */
juce::Result loadCoverPicture (const FilePath& file, CoverPicture& cover);

} // namespace murlane::render
