#pragma once

// The layout that a writer which cannot seek back leaves: libsndfile writing
// CAF or Wave64 to a pipe (sox ... -t caf - | cat > take.caf) writes the
// header when it starts, the same header again where the audio starts, and
// the header once more after the audio when it ends (with sizes that it
// could not write into the first). The first header's data size is a
// placeholder, so a decoder reads the second header as audio (a burst of
// huge float samples, or noise in integers) and the third one too.
//
// Found here by its bytes: a copy of the header where the audio starts (the
// same first bytes, and the data chunk's name at the same place; sizes and
// counts differ), and (when the writer got to its end) a copy of its start
// right where a header of the same length would end the file. The decoder then
// sees only the second header and the audio, with the real size laid over
// the placeholder (the file itself is never changed).

#include "ContainerWalks.h"

namespace murlane::render::header
{

/** For the audio data of a walked header: when the file has the layout
    above, sets the region the decoder reads, the size's repair and a note,
    and returns true. */
bool judgeRewrittenHeader (juce::InputStream& stream, const DataChunk& data, ContainerHeader& header);

} // namespace murlane::render::header
