#pragma once

// The delivery stage: a fixed gain, then a look-ahead limiter that keeps the
// true peak (the peak of the band-limited signal between the samples, as a
// converter plays it) at or below a ceiling. Where the gained signal stays
// below the ceiling it passes unchanged (only delayed and scaled by the gain).
//
// How it works, per frame of the gained signal:
//   detector   the peak of every interval between two samples, over all
//              channels (TruePeakDetector: 16 points per interval);
//   gain       the gain each interval needs to stay at the ceiling less a
//              safety margin; held at its minimum over the look-ahead plus
//              the frames that shape a peak on both sides, released with a
//              one-pole curve, then averaged over the look-ahead: the gain
//              falls along a straight line over the look-ahead before a peak
//              and is flat across the samples that shape it. Back at rest it
//              is exactly 1.
// One gain for all channels (the stereo image stays). Deterministic; no
// allocation after construction; memory fixed by the rate and channel count.
//
// It also measures the true peak of what it gives out (truePeakDbtp()),
// with the same detector: its own gain tells where the output cannot beat
// the highest peak found, so most of it is not looked at twice.
//
// Guarantee (tested against a 16x reconstruction the limiter does not use):
// the true peak of the output is at or below the ceiling + 0.1 dB, at every
// rate from 8 to 192 kHz, on content up to the Nyquist frequency. Figures
// in docs/loudness.md.

#include "SlidingExtreme.h"
#include "TruePeakDetector.h"
#include "TruePeakMeter.h"

#include <functional>
#include <vector>

namespace murlane::loudness
{

class TruePeakLimiter
{
public:
    /** Attack: the gain reaches its lowest at a peak over this time. */
    static constexpr double lookAheadSeconds = 0.005;
    /** Time constant of the return to unity after a peak. */
    static constexpr double releaseSeconds = 0.050;
    /** The detector aims this far below the ceiling: for the difference
        between its single-precision sums and the exact reconstruction, and
        the gain moving a little further out than the frames that shape a peak. */
    static constexpr double marginDb = 0.02;
    /** Frames on each side of a peak over which the gain is held flat: the
        taps that shape an interval's peak (the detector's farther taps
        weigh little). */
    static constexpr int holdFrames = 32;

    /** gainDb: applied before limiting. ceilingDbtp: the highest true peak
        allowed out. numChannels >= 1; sampleRate > 0. */
    TruePeakLimiter (int numChannels, double sampleRate, double gainDb, double ceilingDbtp);

    /** The look-ahead in frames at a rate (at least 1). */
    static int lookAheadFramesFor (double sampleRate);
    /** The frames on each side of a peak over which its requirement is held
        (the same at every rate). */
    static int holdFramesFor (double sampleRate);

    /** Frames between a frame going in and the same frame coming out. */
    int latencyFrames() const noexcept { return latency; }

    /** Takes numFrames planar frames and writes the frames that are ready to
        out, in order; returns how many (fewer than numFrames while the
        look-ahead fills). out may be the same arrays as in. */
    int process (const float* const* in, float* const* out, int numFrames);

    /** After the last input: writes the frames still held back (at most
        latencyFrames()) and returns how many. All frames given to process()
        have then come out, in the same number. */
    int finish (float* const* out);

    /** The deepest gain reduction so far in dB (0 when nothing was limited). */
    double deepestReductionDb() const;

    /** The true peak of everything given out so far, in dBTP (minus
        infinity for silence): measured on the output itself. */
    double truePeakDbtp() const { return outputPeak.truePeakDbtp(); }

private:
    static constexpr int chunkFrames = 256;

    void runChunk (const float* const* in, int inOffset, int numFrames, float* const* out, int& written);
    double nextGain (double requirement);
    bool atRest() const noexcept;
    /** Copies count values into a ring (a power of two long) from the slot of index on. */
    static void toRing (std::vector<float>& ring, long long index, const float* values, int count);
    void measureOutput (float* const* out, int from, int count, long long firstFrame);

    const int channels;
    TruePeakDetector detector;
    const int detectorDelay;
    const int lookAhead; // L
    const int hold;      // frames held on each side of a peak
    const int latency;
    const float gain;
    const double threshold;
    const double releaseCoefficient;

    std::vector<std::vector<float>> delayLine; // per channel, the gained input
    const int delayLength;
    int writeSlot = 0; // where the next frame in goes
    int readSlot = 0;  // the next frame out

    const int heldWindow; // lookAhead + 2 hold + 1 positions
    SlidingExtreme<double, std::less<double>> heldRequirement;
    long long positionsSinceLimited = 0; // positions since the last requirement below 1

    double requirementBeforeStart = 1.0;
    double released = 1.0;
    std::vector<double> averageWindow;
    double averageSum;
    int averageSlot = 0;
    int averageNotAtRest = 0; // values in the window other than 1
    double lowestGain = 1.0;

    long long framesIn = 0; // frames fed, with the silence that flushes the end
    long long realFramesIn = 0;
    long long framesAtUnity = 0; // the last frames out that had a gain of exactly 1

    // Records per frame, in rings (a power of two long) over the frames from
    // a frame going in to the reach of the output's intervals: the largest
    // magnitude of the gained input, the detector's peak of its interval,
    // and the gain it went out with.
    std::vector<float> inMagnitudes, inputPeaks, outGains;

    // A chunk's magnitudes, gains, the bound that stands in for its peaks
    // where they were not looked at, gains of 1, and the bounds of the
    // output's peaks.
    std::vector<float> chunkMagnitudes, skippedPeaks, unity;
    std::vector<double> chunkGains;
    std::vector<float> chunkBounds;
    std::vector<const float*> outputFrames;
    TruePeakMeter outputPeak;
};

} // namespace murlane::loudness
