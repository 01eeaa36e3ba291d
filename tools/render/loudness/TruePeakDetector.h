#pragma once

// The peak of a signal between its samples, interval by interval: for each
// interval from one sample to the next, the largest magnitude of the
// band-limited signal through the samples (what a converter plays), over
// all channels. The same at every sample rate: everything is relative to it.
//
// How: the rate is doubled four times (16 points per interval), each time by
// a linear-phase half-band filter that puts the midpoint between every two
// neighbours (TruePeakFilters.h). The first, at the signal's own rate, is
// long (160 taps) and flat to 0.492 of the rate; the later ones see content
// that fills at most half their band and are short. The peak is the largest
// of the 16 points. Against a 16x windowed sinc of 256 taps per phase it
// reads within 0.03 dB on voices, noise and the chain's treble up to the
// Nyquist frequency (docs/loudness.md).
//
// Vectorised along the frames (the compiler's vector extension: AVX2 where
// the processor has it, else SSE2; the same sums in the same order, so the
// same figures on every x86-64 processor). Memory is fixed when it is made.

#include <cstddef>
#include <vector>

namespace murlane::loudness
{

class TruePeakDetector
{
public:
    /** Frames between a sample going in and the peak of its interval
        coming out: the reach of the filters ahead. */
    static constexpr int delayFrames = 83;

    /** An interval's peak depends on the samples at most this many frames
        before and after it. */
    static constexpr int reachFrames = 83;

    /** The most frames a chunk may have. */
    static constexpr int maxChunkFrames = 2048;

    explicit TruePeakDetector (int numChannels);

    /** Where the next chunk's samples of a channel go, before detect() or skip(). */
    float* inputFor (int channel) noexcept;

    /** The peaks of the numFrames intervals starting delayFrames before each
        of the numFrames samples just put in, over all channels (1.0 = full
        scale). Before the first sample the signal is silence. Valid until the
        next call. */
    const float* detect (int numFrames);

    /** Takes the numFrames samples just put in without looking at the
        intervals they complete (cheaper: see TruePeakMeter). */
    void skip (int numFrames);

    /** The most an interval's peak can be over the largest magnitude of the
        samples within reachFrames of it (the filters' largest sum of
        absolute weights, about 3.64). */
    static float largestGain();

    /** Which of the vector code paths runs: "AVX2" or "SSE2" (or "generic"
        off x86). */
    static const char* codePath();

    /** false: the SSE2 path even where AVX2 is there (for the test that both
        give the same figures). */
    static void allowAvx2 (bool allowed);

private:
    void advance (int numFrames);

    const int channels;
    std::size_t origin = 0;   // the array position of the oldest history frame kept
    bool stale = false;       // the chunk before was skipped
    std::vector<float> store; // per channel: the arrays of every level, one after another
    std::vector<float> peaks;
};

} // namespace murlane::loudness
