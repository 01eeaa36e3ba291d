#pragma once

// A lossy output's tags, cover and chapters, put into libavformat's muxer:
//   MP3, M4A  the text tags as the file's metadata (ID3v2 frames, MP4
//             atoms), the chapters as the muxer's chapters (CHAP and CTOC, a
//             chapter track), the cover as an attached picture stream (APIC,
//             covr), written right after the header;
//   Ogg       Vorbis comments on the audio stream: the text tags, CHAPTERnnn
//             and CHAPTERnnnNAME (written here: libavformat 5.1 rounds the
//             seconds of its own), the cover as a METADATA_BLOCK_PICTURE
//             (the Ogg muxer takes no picture stream).
// The software tag goes in as the "encoder" tag after the muxer is set up
// (setting it up for exact output drops libavformat's own).

#include "OutputFormat.h"
#include "tools/render/common/MediaTags.h"

#include <juce_core/juce_core.h>

extern "C"
{
#include <libavformat/avformat.h>
}

#include <optional>
#include <string>

namespace murlane::render
{

/** Before avformat_init_output(). totalMilliseconds: the end of the last
    chapter, when known. coverStream is set to the picture's stream, where
    one is made. */
juce::Result addMuxerTags (AVFormatContext& muxer, AVStream& audio, Container container, const MediaTags& tags,
                           std::optional<std::int64_t> totalMilliseconds, AVStream*& coverStream);

/** After avformat_init_output(), before the header: the software tag
    (empty: the program's name and version). */
void addSoftwareTag (AVFormatContext& muxer, AVStream& audio, Container container, const std::string& softwareTag);

/** After the header: the cover's one packet. */
juce::Result writeCover (AVFormatContext& muxer, AVStream& coverStream, const CoverPicture& cover);

} // namespace murlane::render
