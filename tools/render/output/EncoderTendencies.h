#pragma once

// What each lossy encoder tends to do to a master brought to a loudness
// target (the decoded file less the master), as measured on speech over room
// noise in the renderer's modes (docs/loudness.md, "Lossy outputs"): LAME at
// a constant bit rate lowers the level about 0.4 dB (it rounds the quiet
// parts of the spectrum away); FFmpeg's AAC encoder raises the peaks, more
// at low bit rates; libopus and libvorbis raise them a little. The first
// encode aims past these; the decoded check corrects what they miss.

#include "OutputFormat.h"
#include "tools/render/loudness/EncodeCheck.h"

namespace murlane::render
{

loudness::EncoderTendency tendencyOf (const OutputFormat& format, int numChannels);

} // namespace murlane::render
