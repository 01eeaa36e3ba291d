#pragma once

// The walks over the chunks of each container that ContainerHeader reads,
// and what they share: where the audio data is and what its header says of
// it. Only for the files of input/ContainerHeader*.

#include "ContainerHeader.h"
#include "HeaderBytes.h"

namespace murlane::render::header
{

// A walk visits at most this many chunks before the audio data; a real file
// has a handful.
constexpr int maxChunksVisited = 4096;

/** Where the audio data is and how long the header says it is. */
struct DataChunk
{
    bool found = false;
    juce::int64 offset = 0;            // where the samples start
    std::optional<std::uint64_t> size; // bytes of samples claimed (none: not known)
    juce::int64 sizeFieldOffset = -1;  // where the size is stored (-1: not to be repaired) ...
    int sizeFieldBytes = 0;            // ... in how many bytes ...
    std::uint64_t sizeFieldExtra = 0;  // ... counting these bytes before the samples too
    bool bigEndianOrder = false;
    int padding = 1;       // chunks start at multiples of this
    int nextSizeBytes = 4; // the size field of a chunk header after the data
    bool chunked = true;   // other chunks may follow the data (bytes that are none are noted)
};

/** The claimed length (for frames of a fixed size), the repair of a size
    that was never written and the bytes after the data, for audio of
    blockAlign bytes a frame. unfinishedNote is the note for a size of 0 that
    is read as "up to the end of the file". */
void judgeData (juce::InputStream& stream, const DataChunk& data, int blockAlign, bool fixedFrames,
                const juce::String& unfinishedNote, ContainerHeader& header);

/** The patch that makes the data run to the end of the file. */
BytePatch sizeToTheEnd (juce::InputStream& stream, const DataChunk& data);

void walkRiff (juce::InputStream& stream, bool bigEndianOrder, ContainerHeader& header);
void walkWave64 (juce::InputStream& stream, ContainerHeader& header);
bool isWave64 (const Byte* start);

void walkCaf (juce::InputStream& stream, ContainerHeader& header);
void readAuHeader (juce::InputStream& stream, bool bigEndianOrder, ContainerHeader& header);
void walkVoc (juce::InputStream& stream, ContainerHeader& header);
bool isVoc (const Byte* start);

} // namespace murlane::render::header
