#pragma once

// The delivery stage: a fixed gain, then a look-ahead limiter that keeps the
// true peak (the peak between the samples, as an oversampling meter sees it)
// at or below a ceiling. Where the gained signal stays below the ceiling it
// passes unchanged (only delayed and scaled by the gain).
//
// How it works, per frame of the gained signal:
//   detector   the peak of every interval between two samples, over all
//              channels (TruePeakDetector: the measuring library's own
//              interpolation at 4x, and a finer one at 8x);
//   gain       the gain each interval needs to stay at the ceiling less a
//              safety margin; held at its minimum over the look-ahead plus the
//              interpolation's reach on both sides, released with a one-pole
//              curve, then averaged over the look-ahead: the gain falls along
//              a straight line over the look-ahead before a peak and is flat
//              across the samples that shape it.
// One gain for all channels (the stereo image stays). Deterministic; no
// allocation after construction; memory fixed by the rate and channel count.
//
// Guarantee (tested): the true peak of the output, measured by the measuring
// library's 4x meter, is at or below the ceiling. Figures in docs/loudness.md.

#include "SlidingExtreme.h"
#include "TruePeakDetector.h"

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
    /** The detector aims this far below the ceiling, for the difference
        between its single-precision interpolation and the meter's double
        precision, and a gain that still moves a little within the
        interpolation's reach. */
    static constexpr double marginDb = 0.02;

    /** gainDb: applied before limiting. ceilingDbtp: the highest true peak
        allowed out. numChannels >= 1; sampleRate > 0. */
    TruePeakLimiter (int numChannels, double sampleRate, double gainDb, double ceilingDbtp);

    /** The look-ahead in frames at a rate (at least 1). */
    static int lookAheadFramesFor (double sampleRate);
    /** The frames on each side of a peak that the detector's interpolation
        reaches at a rate: the requirement is held this much longer. */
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

private:
    static constexpr int chunkFrames = 256;

    void runChunk (const float* const* in, int inOffset, int numFrames, float* const* out, int& written);
    double nextGain (double requirement);

    const int channels;
    TruePeakDetector detector;
    const int detectorDelay;
    const int lookAhead; // L
    const int hold;      // filter reach on each side of a peak
    const int latency;
    const float gain;
    const double threshold;
    const double releaseCoefficient;

    std::vector<std::vector<float>> delayLine; // per channel, the gained input
    const int delayLength;
    int writeSlot = 0; // where the next frame in goes
    int readSlot = 0;  // the next frame out

    SlidingExtreme<double, std::less<double>> heldRequirement; // over lookAhead + 2 hold + 1 positions

    double requirementBeforeStart = 1.0;
    double released = 1.0;
    std::vector<double> averageWindow;
    double averageSum;
    int averageSlot = 0;
    double lowestGain = 1.0;

    long long framesIn = 0; // frames fed, with the silence that flushes the end
    long long realFramesIn = 0;
};

} // namespace murlane::loudness
