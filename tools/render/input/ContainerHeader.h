#pragma once

// What the header of a WAV, RF64, Wave64 or AIFF file says, read with a
// bounded walk over its chunk headers before libsndfile decodes the file.
//
// libsndfile reads these formats well, but it keeps quiet about three things
// the renderer must not: how many frames the header claimed (it clamps its
// own count to the file), a format chunk that contradicts itself (it trusts
// the bit depth over the block align, so a 12-bit file in 3-byte frames is
// read in 2-byte steps), and a data size of 0 left by a recording that was
// never finished (it reads no audio at all). The walk reads only chunk
// headers and the format chunk, and visits a bounded number of chunks.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace murlane::render
{

/** Bytes that replace the file's own at an offset, so that the decoder sees
    a repaired header (the file itself is never changed). */
struct BytePatch
{
    juce::int64 offset = 0;
    std::vector<std::uint8_t> bytes;
};

struct ContainerHeader
{
    /** 0 when the file is none of the formats walked here, or has no format chunk. */
    int numChannels = 0;

    /** The number of frames the header claims, when it makes a claim. */
    std::optional<juce::int64> claimedFrames;

    /** Why the file must not be decoded; empty when nothing speaks against it. */
    juce::String refusal;

    /** Things the user is told about the file (one sentence each). */
    juce::StringArray notes;

    std::vector<BytePatch> patches;
};

ContainerHeader inspectContainerHeader (juce::InputStream& stream);

} // namespace murlane::render
