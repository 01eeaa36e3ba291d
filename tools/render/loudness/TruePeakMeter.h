#pragma once

// The true peak of a signal: the largest magnitude of the band-limited
// signal through its samples (TruePeakDetector), over all its channels, the
// silence before and after it included (the ringing a converter plays
// there). The same at every sample rate. Fed block by block, planar or
// interleaved, any block size; memory is fixed when it is made.
//
// Only the maximum is wanted, so a stretch is looked at closely only where
// it could beat the largest peak found so far: its samples' largest
// magnitude times TruePeakDetector::largestGain(), or a bound its feeder
// knows better (the limiter: its gain was flat there), must exceed it.

#include "TruePeakDetector.h"

#include <cstdint>

namespace murlane::loudness
{

class TruePeakMeter
{
public:
    explicit TruePeakMeter (int numChannels);

    /** numChannels arrays of numFrames samples each (1.0 = full scale). */
    void addPlanar (const float* const* channels, int numFrames);

    /** numFrames frames of numChannels interleaved samples. */
    void addInterleaved (const float* frames, int numFrames);

    /** As addPlanar, with an upper bound for the peak of an interval for
        each frame: the interval TruePeakDetector::delayFrames before it (a
        bound too high costs time; one too low may miss a peak above it). */
    void addPlanarWithBounds (const float* const* channels, const float* peakBounds, int numFrames);

    /** The true peak of everything added so far (can be asked at any time):
        amplitude (1.0 = full scale), 0 for silence or nothing. */
    double truePeak() const;

    /** The same in dBTP (minus infinity for silence or nothing). */
    double truePeakDbtp() const;

private:
    // Frames whose intervals are looked at, or passed over, together.
    static constexpr int chunkFrames = 128;

    void add (const float* const* planar, const float* interleaved, const float* bounds, int numFrames);
    void takeChunk();

    const int channels;
    TruePeakDetector detector;
    int filled = 0;       // frames of the chunk gathered so far
    float largest = 0.0f; // the largest peak found so far
    // The largest sample magnitudes of the two chunks before and of this one:
    // the chunk's intervals reach no further back.
    float chunkMagnitudes[3] = {};
    float chunkBound = 0.0f;     // the largest of the feeder's bounds for the chunk
    bool chunkUnbounded = false; // some of its frames came without one
};

/** The true peak of a whole signal in dBTP (minus infinity for silence), at
    any sample rate: numChannels planar arrays of numFrames samples. */
double truePeakDbtp (const float* const* channels, int numChannels, std::int64_t numFrames);

/** The same for interleaved frames (as decoders give them). */
double truePeakDbtpOfInterleaved (const float* frames, int numChannels, std::int64_t numFrames);

} // namespace murlane::loudness
