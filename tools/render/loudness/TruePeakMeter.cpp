/*
 * Feeds samples through a TruePeakDetector in chunks of chunkFrames frames and keeps the largest
 * peak it reports. Each add copies frames into the detector's input at the chunk's fill position
 * and records the chunk's largest sample magnitude and the feeder's bounds. When a chunk is full,
 * takeChunk either runs the detector on it or only moves the detector past it, depending on
 * whether the chunk could beat the peak found so far. truePeak runs a copy of the detector over
 * the partial chunk and a silent tail, so asking never disturbs later adds.
 */
#include "TruePeakMeter.h"
#include "LoudnessFigures.h"

#include <algorithm>
#include <cmath>

namespace murlane::loudness
{

namespace
{

    // A bound is raised by this much for the rounding of the detector's sums.
    constexpr float roundingAllowance = 1.0f + 1.0e-5f;

    /** The largest magnitude of count values (eight running maxima, so that
        the compiler runs it in vectors; NaN is passed over). */
    float largestMagnitude (const float* values, int count)
    {
        // Lanes start at zero, which is also the result when count is 0; magnitudes are never
        // negative, so zero loses to any real one.
        float lanes[8] = {};
        int i = 0;

        for (; i + 8 <= count; i += 8)
            for (int l = 0; l < 8; ++l)
            {
                const float magnitude = std::abs (values[i + l]);
                lanes[l] = lanes[l] < magnitude ? magnitude : lanes[l];
            }

        // The last count % 8 values (5 of 21, say) go to lane 0 alone.
        for (; i < count; ++i)
            lanes[0] = std::max (lanes[0], std::abs (values[i]));

        return *std::max_element (lanes, lanes + 8);
    }

} // namespace

// At least one channel, so the loops and the interleaved stride below never work with zero
// channels.
TruePeakMeter::TruePeakMeter (int numChannels)
    : channels (std::max (1, numChannels)), detector (channels)
{
}

void TruePeakMeter::add (const float* const* planar, const float* interleaved, const float* bounds, int numFrames)
{
    for (int done = 0; done < numFrames;)
    {
        // At most what the chunk still has room for: with filled 100 and 50 frames given, 28
        // complete the chunk and the other 22 start the next.
        const int take = std::min (chunkFrames - filled, numFrames - done);
        // Starts from this chunk's magnitude so far, since a chunk can be filled over several
        // calls.
        float magnitude = chunkMagnitudes[2];

        for (int c = 0; c < channels; ++c)
        {
            float* destination = detector.inputFor (c) + filled;

            // Planar channels are copied as they are; interleaved frames are picked out at a
            // stride of channels, so frame done + i of channel c sits at (done + i) * channels +
            // c.
            if (planar != nullptr)
                std::copy (planar[c] + done, planar[c] + done + take, destination);
            else
                for (int i = 0; i < take; ++i)
                    destination[i] = interleaved[(size_t) (done + i) * (size_t) channels + (size_t) c];

            magnitude = std::max (magnitude, largestMagnitude (destination, take));
        }

        chunkMagnitudes[2] = magnitude;

        // One frame without a bound leaves the whole chunk to the magnitude bound alone.
        if (bounds == nullptr)
            chunkUnbounded = true;
        else
            chunkBound = std::max (chunkBound, largestMagnitude (bounds + done, take));

        filled += take;
        done += take;

        if (filled == chunkFrames)
            takeChunk();
    }
}

void TruePeakMeter::addPlanar (const float* const* data, int numFrames)
{
    add (data, nullptr, nullptr, numFrames);
}

void TruePeakMeter::addInterleaved (const float* frames, int numFrames)
{
    add (nullptr, frames, nullptr, numFrames);
}

void TruePeakMeter::addPlanarWithBounds (const float* const* data, const float* peakBounds, int numFrames)
{
    add (data, nullptr, peakBounds, numFrames);
}

void TruePeakMeter::takeChunk()
{
    // The chunk's intervals reach back into the two chunks before it at most.
    const float nearby = std::max ({ chunkMagnitudes[0], chunkMagnitudes[1], chunkMagnitudes[2] });
    // No interval of this chunk can exceed the largest nearby sample times the detector's largest
    // gain; the allowance keeps rounding from putting a real peak just above the bound.
    float bound = nearby * TruePeakDetector::largestGain() * roundingAllowance;

    // The feeder's bound can only tighten this, and only when every frame of the chunk had one.
    if (! chunkUnbounded)
        bound = std::min (bound, chunkBound * roundingAllowance);

    // Only a chunk that could beat the peak so far is detected; skip still moves the detector past
    // its frames, so later chunks see the right history. Silence after silence gives a bound of 0,
    // never above largest, and is skipped.
    if (bound > largest)
    {
        const float* peaks = detector.detect (filled);
        largest = std::max (largest, *std::max_element (peaks, peaks + filled));
    }
    else
    {
        detector.skip (filled);
    }

    // The window moves on: this chunk becomes the nearer of the two earlier ones for the next.
    chunkMagnitudes[0] = chunkMagnitudes[1];
    chunkMagnitudes[1] = chunkMagnitudes[2];
    chunkMagnitudes[2] = 0.0f;
    chunkBound = 0.0f;
    chunkUnbounded = false;
    filled = 0;
}

double TruePeakMeter::truePeak() const
{
    // The frames gathered, then silence until the last interval the signal
    // reaches, on a copy: more may be added after.
    auto rest = detector;
    float peak = largest;
    const auto takeAll = [&] (int frames) {
        const float* peaks = rest.detect (frames);
        peak = std::max (peak, *std::max_element (peaks, peaks + frames));
    };

    // The partial chunk is detected without the bound test.
    if (filled > 0)
        takeAll (filled);

    for (int c = 0; c < channels; ++c)
        std::fill_n (rest.inputFor (c), TruePeakDetector::delayFrames + TruePeakDetector::reachFrames, 0.0f);

    takeAll (TruePeakDetector::delayFrames + TruePeakDetector::reachFrames);
    return peak;
}

double TruePeakMeter::truePeakDbtp() const
{
    return amplitudeToDecibels (truePeak());
}

double truePeakDbtp (const float* const* channels, int numChannels, std::int64_t numFrames)
{
    TruePeakMeter meter (numChannels);
    // Per-channel read positions, advanced after each block; at least one, as the meter's channel
    // count is.
    std::vector<const float*> at (channels, channels + std::max (1, numChannels));

    for (std::int64_t done = 0; done < numFrames;)
    {
        // Blocks of at most maxChunkFrames keep each count within int for addPlanar, whatever the
        // 64-bit total.
        const int frames = (int) std::min<std::int64_t> (numFrames - done, TruePeakDetector::maxChunkFrames);
        meter.addPlanar (at.data(), frames);

        for (auto& channel : at)
            channel += frames;

        done += frames;
    }

    return meter.truePeakDbtp();
}

double truePeakDbtpOfInterleaved (const float* frames, int numChannels, std::int64_t numFrames)
{
    TruePeakMeter meter (numChannels);

    for (std::int64_t done = 0; done < numFrames;)
    {
        const int block = (int) std::min<std::int64_t> (numFrames - done, TruePeakDetector::maxChunkFrames);
        // The block starts at frame done, so its first sample is done * channels samples in.
        meter.addInterleaved (frames + done * std::max (1, numChannels), block);
        done += block;
    }

    return meter.truePeakDbtp();
}

} // namespace murlane::loudness
