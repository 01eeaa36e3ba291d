#include "TruePeakLimiter.h"
#include "LoudnessFigures.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace murlane::loudness
{

namespace
{

    // A release this close to 1 is at rest: it becomes exactly 1, and
    // what stays below the ceiling then passes with its own bits.
    constexpr double restTolerance = 1.0e-6;

    int powerOfTwoAtLeast (int frames)
    {
        int size = 1;

        while (size < frames)
            size *= 2;

        return size;
    }

} // namespace

int TruePeakLimiter::lookAheadFramesFor (double sampleRate)
{
    return std::max (1, (int) std::lround (lookAheadSeconds * sampleRate));
}

int TruePeakLimiter::holdFramesFor (double)
{
    return holdFrames;
}

TruePeakLimiter::TruePeakLimiter (int numChannels, double sampleRate, double gainDb, double ceilingDbtp)
    : channels (std::max (1, numChannels)),
      detector (channels),
      detectorDelay (TruePeakDetector::delayFrames),
      lookAhead (lookAheadFramesFor (sampleRate)),
      hold (holdFrames),
      latency (detectorDelay + lookAhead + hold),
      gain ((float) decibelsToAmplitude (gainDb)),
      threshold (decibelsToAmplitude (ceilingDbtp - marginDb)),
      releaseCoefficient (1.0 - std::exp (-1.0 / (releaseSeconds * sampleRate))),
      delayLine ((size_t) channels, std::vector<float> ((size_t) (latency + chunkFrames + 1), 0.0f)),
      delayLength (latency + chunkFrames + 1),
      heldWindow (lookAhead + 2 * hold + 1),
      heldRequirement (heldWindow),
      averageWindow ((size_t) lookAhead, 1.0),
      averageSum ((double) lookAhead),
      outputPeak (channels)
{
    // From a position's detection to its frame going out, and from there
    // over the reach of the output's intervals on both sides.
    const auto records = (size_t) powerOfTwoAtLeast (latency + chunkFrames + 2 * TruePeakDetector::reachFrames + 1);
    inputPeaks.assign (records, 0.0f);
    outGains.assign (records, 1.0f);
    inMagnitudes.assign (records, 0.0f);
    chunkMagnitudes.assign ((size_t) chunkFrames, 0.0f);
    skippedPeaks.assign ((size_t) chunkFrames, 0.0f);
    unity.assign ((size_t) chunkFrames, 1.0f);
    chunkGains.assign ((size_t) chunkFrames, 1.0);
    chunkBounds.assign ((size_t) chunkFrames, 0.0f);
    outputFrames.assign ((size_t) channels, nullptr);
}

bool TruePeakLimiter::atRest() const noexcept
{
    // Nothing below 1 in the held window, released and averaged at exactly 1.
    return positionsSinceLimited > heldWindow && released == 1.0 && averageNotAtRest == 0;
}

double TruePeakLimiter::nextGain (double requirement)
{
    // At rest a position that needs nothing changes nothing: none of the
    // windows is moved on (all they hold is 1).
    const bool rest = atRest();

    if (requirement == 1.0)
    {
        ++positionsSinceLimited;

        if (rest)
            return 1.0;
    }
    else
    {
        if (rest)
            heldRequirement.clear(); // it held only ones, which no longer count

        positionsSinceLimited = 0;
    }

    // Requirements come in position order, from 0: held at the lowest of the
    // window [position - lookAhead - 2 hold, position].
    const double held = heldRequirement.push (requirement);
    released = held <= released ? held : released + (held - released) * releaseCoefficient;

    if (held == 1.0 && released > 1.0 - restTolerance)
        released = 1.0;

    const double leaving = averageWindow[(size_t) averageSlot];
    averageNotAtRest += (released != 1.0 ? 1 : 0) - (leaving != 1.0 ? 1 : 0);
    averageWindow[(size_t) averageSlot] = released;
    averageSlot = averageSlot + 1 == lookAhead ? 0 : averageSlot + 1;

    if (averageNotAtRest == 0)
    {
        averageSum = (double) lookAhead; // no rounding carried out of a limited stretch
        return 1.0;
    }

    averageSum += released - leaving;
    return averageSum / (double) lookAhead;
}

void TruePeakLimiter::toRing (std::vector<float>& ring, long long index, const float* values, int count)
{
    const auto size = (long long) ring.size();
    const auto slot = (size_t) (index & (size - 1));
    const int first = (int) std::min<long long> (count, size - (long long) slot);
    std::copy (values, values + first, ring.begin() + (long) slot);
    std::copy (values + first, values + count, ring.begin());
}

void TruePeakLimiter::runChunk (const float* const* in, int inOffset, int numFrames, float* const* out, int& written)
{
    const long long start = framesIn;
    const auto mask = (long long) inputPeaks.size() - 1;

    // In: the gained samples to the detector and the delay line; each
    // frame's largest magnitude to its record.
    float* magnitudes = chunkMagnitudes.data();
    std::fill (magnitudes, magnitudes + numFrames, 0.0f);

    for (int c = 0; c < channels; ++c)
    {
        float* detected = detector.inputFor (c);

        if (in != nullptr)
            for (int k = 0; k < numFrames; ++k)
                detected[k] = in[c][inOffset + k] * gain;
        else
            std::fill (detected, detected + numFrames, 0.0f);

        for (int k = 0; k < numFrames; ++k)
        {
            const float magnitude = std::abs (detected[k]);
            magnitudes[k] = magnitudes[k] < magnitude ? magnitude : magnitudes[k];
        }

        float* line = delayLine[(size_t) c].data();
        const int first = std::min (numFrames, delayLength - writeSlot);
        std::copy (detected, detected + first, line + writeSlot);
        std::copy (detected + first, detected + numFrames, line);
    }

    writeSlot = (writeSlot + numFrames) % delayLength;
    toRing (inMagnitudes, start, magnitudes, numFrames);

    // The intervals whose peaks come out now reach back 2 reach frames from
    // the chunk: where their samples are too low to come near the threshold
    // whatever lies between them, they need nothing and are not looked at
    // (their bound stands in for their peaks).
    float nearby = 0.0f;

    for (long long f = std::max (0LL, start - 2 * TruePeakDetector::reachFrames); f < start + numFrames; ++f)
        nearby = std::max (nearby, inMagnitudes[(size_t) (f & mask)]);

    const float bound = nearby * TruePeakDetector::largestGain() * (1.0f + 1.0e-5f);
    const float* peaks = skippedPeaks.data();

    if (bound > threshold)
        peaks = detector.detect (numFrames);
    else
    {
        detector.skip (numFrames);
        std::fill (skippedPeaks.begin(), skippedPeaks.begin() + numFrames, bound);
    }

    // The gains: one per position; the frame `hold` + lookAhead before it is
    // then complete (the averaging covers only gains computed from positions
    // of the signal: no start-up is needed).
    double* gains = chunkGains.data();
    long long firstFrame = 0;
    int frames = 0;
    bool allUnity = true;
    const long long firstPosition = start - detectorDelay;

    if (firstPosition > 0 && atRest() && (bound <= threshold || *std::max_element (peaks, peaks + numFrames) <= threshold))
    {
        // At rest, and nothing here needs limiting: every gain is 1, and
        // nothing in the gain computer moves but the count of positions.
        positionsSinceLimited += numFrames;
        toRing (inputPeaks, firstPosition, peaks, numFrames);

        const long long from = std::max (firstPosition - lookAhead - hold, 0LL);
        const long long to = std::min (firstPosition + numFrames - lookAhead - hold, realFramesIn);

        if (to > from)
        {
            frames = (int) (to - from);
            std::fill (gains, gains + frames, 1.0);
            toRing (outGains, from, unity.data(), frames);
        }

        firstFrame = from;
    }
    else
    {
        for (int k = 0; k < numFrames; ++k)
        {
            const long long position = firstPosition + k;
            const double peak = peaks[k];
            double requirement = peak > threshold ? threshold / peak : 1.0;

            // The intervals before the first sample (where the interpolation
            // rings ahead of it) count as the first one.
            if (position < 0)
            {
                requirementBeforeStart = std::min (requirementBeforeStart, requirement);
                continue;
            }

            inputPeaks[(size_t) (position & mask)] = peaks[k];

            if (position == 0)
                requirement = std::min (requirement, requirementBeforeStart);

            const double g = nextGain (requirement);
            const long long frame = position - lookAhead - hold;

            // Frames come out in order from 0; none of the silence that flushes the end.
            if (frame < 0 || frame >= realFramesIn)
                continue;

            if (frames == 0)
                firstFrame = frame;

            gains[frames++] = g;
            allUnity = allUnity && g == 1.0;
            outGains[(size_t) (frame & mask)] = (float) g;
        }
    }

    framesIn = start + numFrames;

    if (frames == 0)
        return;

    // Out: the delayed samples times their gains (exactly the samples where
    // the gain is 1).
    for (int c = 0; c < channels; ++c)
    {
        const float* line = delayLine[(size_t) c].data();
        float* destination = out[c] + written;

        for (int i = 0, slot = readSlot; i < frames; ++i, slot = slot + 1 == delayLength ? 0 : slot + 1)
            destination[i] = allUnity ? line[slot] : (float) ((double) line[slot] * gains[i]);
    }

    if (! allUnity)
        lowestGain = std::min (lowestGain, *std::min_element (gains, gains + frames));

    // The frames that went out at a gain of exactly 1 since the last that did not.
    int lastNotUnity = frames - 1;

    while (lastNotUnity >= 0 && gains[lastNotUnity] == 1.0)
        --lastNotUnity;

    framesAtUnity = lastNotUnity < 0 ? framesAtUnity + frames : frames - 1 - lastNotUnity;

    readSlot = (readSlot + frames) % delayLength;
    measureOutput (out, written, frames, firstFrame);
    written += frames;
}

void TruePeakLimiter::measureOutput (float* const* out, int from, int count, long long first)
{
    // The output's intervals measured with these frames start delay frames
    // before each; their peaks depend on the frames within reach of them.
    // Written as y = g x, an interval n's peak is g(n) times the input's
    // peak there, plus at most the spread of the gain over its reach times
    // the filters' largest gain times the largest input magnitude there.
    const long long end = first + count;
    const auto mask = (long long) inputPeaks.size() - 1;
    const long long delay = TruePeakDetector::delayFrames, reach = TruePeakDetector::reachFrames;
    float bound = std::numeric_limits<float>::max(); // intervals before the first frame: unknown

    if (first - delay >= 0)
    {
        // Where every gain within reach was 1 the output is the input: its
        // peaks are the input's.
        float lowest = 1.0f, highest = 1.0f, magnitude = 0.0f, peak = 0.0f;

        if (framesAtUnity < end - (first - delay - reach))
        {
            lowest = 1.0f;
            highest = 0.0f;

            for (long long f = std::max (0LL, first - delay - reach); f < end; ++f)
            {
                const auto record = (size_t) (f & mask);
                lowest = std::min (lowest, outGains[record]);
                highest = std::max (highest, outGains[record]);
                magnitude = std::max (magnitude, inMagnitudes[record]);
            }
        }

        for (long long n = first - delay; n < end - delay; ++n)
            peak = std::max (peak, outGains[(size_t) (n & mask)] * inputPeaks[(size_t) (n & mask)]);

        bound = peak + std::max (0.0f, highest - lowest) * TruePeakDetector::largestGain() * magnitude;
    }

    std::fill (chunkBounds.begin(), chunkBounds.begin() + count, bound);

    for (int c = 0; c < channels; ++c)
        outputFrames[(size_t) c] = out[c] + from;

    outputPeak.addPlanarWithBounds (outputFrames.data(), chunkBounds.data(), count);
}

int TruePeakLimiter::process (const float* const* in, float* const* out, int numFrames)
{
    int written = 0;

    // A chunk is read whole before any of its frames is written, and no more
    // frames come out than went in: out may be in.
    for (int done = 0; done < numFrames;)
    {
        const int frames = std::min (chunkFrames, numFrames - done);
        realFramesIn += frames;
        runChunk (in, done, frames, out, written);
        done += frames;
    }

    return written;
}

int TruePeakLimiter::finish (float* const* out)
{
    int written = 0;

    for (int left = latency; left > 0; left -= chunkFrames)
        runChunk (nullptr, 0, std::min (left, chunkFrames), out, written);

    return written;
}

double TruePeakLimiter::deepestReductionDb() const
{
    return -amplitudeToDecibels (lowestGain);
}

} // namespace murlane::loudness
