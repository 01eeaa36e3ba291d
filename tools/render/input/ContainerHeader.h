#pragma once

// What the header of a WAV, RF64, RIFX, Wave64, AIFF, CAF, AU or VOC file
// says, read with a bounded walk over its chunk headers before libsndfile
// decodes the file.
//
// libsndfile decodes these formats, finds their chunks and judges everything
// else in them; the walk is here for what it does not report:
// - the length the header claims: libsndfile clamps its frame count to the
//   bytes present and keeps the claim to itself (it appears only in its
//   human-readable log), so a file cut short would lose audio unnoticed;
// - bytes after the audio data that belong to no chunk (a data size written
//   before the recording went on), which it leaves out without a word;
// - a data size of 0 left by a recording that was never finished, or by a
//   program writing a CAF file to a pipe (which may also leave -1, "up to
//   the end of the file"): it reads no audio at all or refuses the file, and
//   says nothing of where the size is stored, so the walk finds it and lays
//   the real size over it in memory;
// - the header written again where the audio starts and after it, as
//   libsndfile writes CAF and Wave64 to a pipe (see RewrittenHeader.h): it
//   would read both copies as audio;
// - a format chunk that contradicts itself (it trusts the bit depth over the
//   block align, so a 12-bit file in 3-byte frames is read in 2-byte steps),
//   or that it refuses with a reason that does not say what is wrong (see
//   WaveFormat.h).
// The walk reads only chunk headers and the format chunk, and visits a
// bounded number of chunks.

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

/** A part of the file, in bytes. */
struct FileRegion
{
    juce::int64 start = 0;
    juce::int64 length = 0;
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

    /** The part of the file the decoder is to see, when not all of it (see
        RewrittenHeader.h); the patches' offsets are then within it. */
    std::optional<FileRegion> region;

    std::vector<BytePatch> patches;
};

ContainerHeader inspectContainerHeader (juce::InputStream& stream);

} // namespace murlane::render
