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
    outMagnitudes.assign (records, 0.0f);
    outBounds.assign (records, 0.0f);
    chunkBounds.assign ((size_t) chunkFrames, 0.0f);
    outputFrames.assign ((size_t) channels, nullptr);
}

double TruePeakLimiter::nextGain (double requirement)
{
    // At rest (nothing below 1 in the held window, released and averaged at
    // exactly 1) a position that needs nothing changes nothing: none of the
    // windows is moved on (all they hold is 1).
    const bool atRest = positionsSinceLimited > heldWindow && released == 1.0 && averageNotAtRest == 0;

    if (requirement == 1.0)
    {
        ++positionsSinceLimited;

        if (atRest)
            return 1.0;
    }
    else
    {
        if (atRest)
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

void TruePeakLimiter::runChunk (const float* const* in, int inOffset, int numFrames, float* const* out, int& written)
{
    const long long start = framesIn;
    const int writtenBefore = written;
    const auto mask = (long long) inputPeaks.size() - 1;

    for (int c = 0; c < channels; ++c)
    {
        float* detected = detector.inputFor (c);
        float* line = delayLine[(size_t) c].data();
        int slot = writeSlot;

        for (int k = 0; k < numFrames; ++k)
        {
            const float x = in != nullptr ? in[c][inOffset + k] * gain : 0.0f;
            detected[k] = x;
            line[slot] = x;
            slot = slot + 1 == delayLength ? 0 : slot + 1;
        }
    }

    writeSlot = (writeSlot + numFrames) % delayLength;

    const float* peaks = detector.detect (numFrames);

    for (int k = 0; k < numFrames; ++k)
    {
        // The peaks of frame k are those of the interval that starts at
        // `position`; the gain is complete for the frame `hold` + lookAhead
        // before it (the averaging then covers only gains computed from
        // positions of the signal: no start-up is needed).
        const long long position = start + k - detectorDelay;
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

        lowestGain = std::min (lowestGain, g);
        float magnitude = 0.0f;

        for (int c = 0; c < channels; ++c)
        {
            const float x = delayLine[(size_t) c][(size_t) readSlot];
            magnitude = std::max (magnitude, std::abs (x));
            out[c][written] = (float) ((double) x * g);
        }

        const auto record = (size_t) (frame & mask);
        outGains[record] = (float) g;
        outMagnitudes[record] = magnitude;
        outBounds[record] = (float) g * inputPeaks[record];

        readSlot = readSlot + 1 == delayLength ? 0 : readSlot + 1;

        ++written;
    }

    framesIn = start + numFrames;

    if (written > writtenBefore)
        measureOutput (out, writtenBefore, written - writtenBefore);
}

void TruePeakLimiter::measureOutput (float* const* out, int from, int count)
{
    // The output's intervals measured with these frames start reach frames
    // before each; their peaks depend on the frames within reach of them.
    // Written as y = g x, an interval n's peak is g(n) times the input's
    // peak there, plus at most the spread of the gain over its reach times
    // the filters' largest gain times the largest input magnitude there.
    const long long first = framesOut, end = framesOut + count;
    const auto mask = (long long) inputPeaks.size() - 1;
    const long long reach = TruePeakDetector::reachFrames;
    float bound = std::numeric_limits<float>::max(); // intervals before the first frame: unknown

    if (first - TruePeakDetector::delayFrames >= 0)
    {
        float lowest = 1.0f, highest = 0.0f, magnitude = 0.0f, peak = 0.0f;

        for (long long f = std::max (0LL, first - TruePeakDetector::delayFrames - reach); f < end; ++f)
        {
            const auto record = (size_t) (f & mask);
            lowest = std::min (lowest, outGains[record]);
            highest = std::max (highest, outGains[record]);
            magnitude = std::max (magnitude, outMagnitudes[record]);
        }

        for (long long n = first - TruePeakDetector::delayFrames; n < end - TruePeakDetector::delayFrames; ++n)
            peak = std::max (peak, outBounds[(size_t) (n & mask)]);

        bound = peak + std::max (0.0f, highest - lowest) * TruePeakDetector::largestGain() * magnitude;
    }

    std::fill (chunkBounds.begin(), chunkBounds.begin() + count, bound);
    for (int c = 0; c < channels; ++c)
        outputFrames[(size_t) c] = out[c] + from;

    outputPeak.addPlanarWithBounds (outputFrames.data(), chunkBounds.data(), count);
    framesOut = end;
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
