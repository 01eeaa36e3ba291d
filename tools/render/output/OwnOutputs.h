#pragma once

// Whether a file is an output of the renderer (which may be replaced without
// --overwrite): it carries the software tag of some version of it. WAV and
// FLAC keep it where libsndfile reads it; the lossy formats in their own
// tags (ID3v2 TSSE, the MP4 encoding tool, the Ogg comment ENCODER), read
// with libavformat.

#include "tools/render/common/FilePath.h"

namespace murlane::render
{

bool isOutputOfOurs (const FilePath& path);

} // namespace murlane::render
