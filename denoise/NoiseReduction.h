#pragma once

// The noise reduction that can stand in front of the voice chain: the room's
// steady noise (hiss, hum, fans, air conditioning) is taken out of the pauses
// and from under the voice, so that the chain's make-up gain does not lift it.
//
// The work is done by libspeexdsp's preprocessor (its noise suppression
// alone: no level control, no voice detection, no dereverberation), one per
// channel, on frames of about 10 ms at the signal's own rate (any rate: the
// library needs no resampling; at the extremes the frames hold 8 samples at
// the least and 65,536 at the most). The library takes 16-bit samples; the stage
// gives it the floats at half of 16-bit full scale, so that peaks up to
// +6 dBFS pass (beyond that they are clipped), with the rounding noise near
// -95 dBFS, far below any room.
//
// A frame goes through the library once it is complete, and the library
// gives back the frame before it: what comes out is the input delayed by
// getLatency() = 2 * getFrameLength() - 1 frames, whatever the block sizes
// (19.98 ms at 48 kHz). Switched off, the stage passes the input through
// unchanged, delayed by the same latency, and keeps the library running (its
// noise estimate stays current); a switch fades over one frame.
//
// Host-free (no JUCE). The constructor allocates everything; process(),
// setEnabled() and setStrength() allocate nothing, take no lock and make no
// system call, on any thread that owns the object.

#include <atomic>
#include <memory>
#include <vector>

namespace murlane::denoise
{

/** How deep the noise is pushed down. */
enum class Strength
{
    normal, // the library's own default: noise at most 15 dB down
    strong  // for noisy rooms: at most 30 dB down
};

/** The most the library takes away from the noise, in dB (negative). */
int noiseAttenuationDb (Strength strength) noexcept;

class NoiseReduction
{
public:
    static constexpr int maxChannels = 2;

    /** Every rate of 1 Hz and more (a number). */
    static bool takesSampleRate (double sampleRate) noexcept;

    /** Throws std::invalid_argument for a rate it does not take or a
        channel count other than 1 or 2 (and std::bad_alloc as allocation
        does). */
    NoiseReduction (double sampleRate, int numChannels, Strength strength = Strength::normal);
    ~NoiseReduction();

    NoiseReduction (const NoiseReduction&) = delete;
    NoiseReduction& operator= (const NoiseReduction&) = delete;

    int getNumChannels() const noexcept { return (int) channels.size(); }

    /** The frames the library takes at once: about 10 ms (rate / 100, from
        8 to 65,536, made up to a length the library's FFT splits into small
        factors). */
    int getFrameLength() const noexcept { return frameLength; }

    /** Frames between a frame going in and the same frame coming out. */
    int getLatency() const noexcept { return 2 * frameLength - 1; }

    /** The frame length for a rate the stage takes. */
    static int frameLengthFor (double sampleRate) noexcept;

    /** Off: the input passes unchanged (delayed by the latency). Takes
        effect at the next frame, fading over it. */
    void setEnabled (bool shouldReduce) noexcept { enabled.store (shouldReduce, std::memory_order_relaxed); }
    bool isEnabled() const noexcept { return enabled.load (std::memory_order_relaxed); }

    /** Takes effect at the next frame. */
    void setStrength (Strength newStrength) noexcept { strength.store (newStrength, std::memory_order_relaxed); }
    Strength getStrength() const noexcept { return strength.load (std::memory_order_relaxed); }

    /** numFrames frames of getNumChannels() planar channels in, as many out,
        delayed by the latency. input and output may be the same buffers. */
    void process (const float* const* input, float* const* output, int numFrames) noexcept;

private:
    struct Channel;

    void processFrame() noexcept;

    int frameLength = 0;
    std::vector<std::unique_ptr<Channel>> channels;

    int filled = 0;           // frames of the current input frame gathered so far
    int readPosition = 0;     // in each channel's ring of frames ready to go out
    int ready = 0;            // frames in the ring
    float mix = 1.0f;         // 1: reduced, 0: passed through
    Strength strengthInForce; // as the library was last told
    std::atomic<bool> enabled { true };
    std::atomic<Strength> strength;
};

} // namespace murlane::denoise
