#pragma once

// The format chunk of WAV, RF64, RIFX and Wave64 files, and whether the
// renderer may decode what it describes. libsndfile refuses some of these
// with a reason that does not say what is wrong ("unimplemented format",
// "Unspecified internal error", "Too many channels specified", "SF_INFO
// struct incomplete"), and reads a chunk whose block align contradicts its
// bit depth with the wrong frame size, without a word.

#include "HeaderBytes.h"

namespace murlane::render
{

struct WaveFormat
{
    // Format tags (and sub-formats of the extensible format).
    static constexpr int pcm = 0x0001;
    static constexpr int ieeeFloat = 0x0003;
    static constexpr int aLaw = 0x0006;
    static constexpr int muLaw = 0x0007;
    static constexpr int extensible = 0xFFFE;

    static constexpr int chunkSize = 16;           // tag .. bits per sample
    static constexpr int extensibleChunkSize = 40; // then cbSize, valid bits, mask, sub-format

    bool found = false;
    int tag = 0, numChannels = 0, blockAlign = 0, bitsPerSample = 0;
    std::uint32_t sampleRate = 0;

    /** Reads the chunk's first min (size, extensibleChunkSize) bytes. */
    void read (const header::Byte* chunk, int size, bool bigEndianOrder);

    /** Samples of a fixed size (PCM, float, A-law, mu-law), blockAlign bytes a frame. */
    bool hasFixedFrames() const;

    /** Why the file must not be decoded, or empty. */
    juce::String check() const;
};

} // namespace murlane::render
