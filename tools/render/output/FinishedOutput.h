#pragma once

// Whether an output already in place is finished (for --skip-done): a file
// our writer completed, carrying the software tag it would carry now (see
// cli/DoneRecord.h), and whole. Outputs appear only by a rename once they
// are complete, so a file that is not whole was cut short or changed by
// someone else since (a copy that stopped, an editor): a WAV or RF64 must
// hold exactly the frames its header claims and nothing after them, a FLAC
// must decode its last frame. This reads the header and, for FLAC, seeks to
// the end; it never decodes the whole file.

#include "tools/render/common/FilePath.h"

#include <string>

namespace murlane::render
{

/** True for a complete output whose software tag is softwareTag (as the
    writer was given it: libsndfile's version may follow it). */
bool isFinishedOutput (const FilePath& output, const std::string& softwareTag);

} // namespace murlane::render
