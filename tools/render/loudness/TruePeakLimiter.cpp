#include "TruePeakLimiter.h"
#include "LoudnessFigures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace murlane::loudness
{

int TruePeakLimiter::lookAheadFramesFor (double sampleRate)
{
    return std::max (1, (int) std::lround (lookAheadSeconds * sampleRate));
}

int TruePeakLimiter::holdFramesFor (double sampleRate)
{
    return TruePeakDetector::delayFramesFor (sampleRate) + 1;
}

TruePeakLimiter::TruePeakLimiter (int numChannels, double sampleRate, double gainDb, double ceilingDbtp)
    : channels (std::max (1, numChannels)),
      detector (channels, sampleRate, chunkFrames),
      detectorDelay (detector.delayFrames()),
      lookAhead (lookAheadFramesFor (sampleRate)),
      hold (holdFramesFor (sampleRate)),
      latency (detectorDelay + lookAhead + hold),
      gain ((float) decibelsToAmplitude (gainDb)),
      threshold (decibelsToAmplitude (ceilingDbtp - marginDb)),
      releaseCoefficient (1.0 - std::exp (-1.0 / (releaseSeconds * sampleRate))),
      delayLine ((size_t) channels, std::vector<float> ((size_t) (latency + chunkFrames + 1), 0.0f)),
      delayLength (latency + chunkFrames + 1),
      heldRequirement (lookAhead + 2 * hold + 1),
      averageWindow ((size_t) lookAhead, 1.0),
      averageSum ((double) lookAhead)
{
}

double TruePeakLimiter::nextGain (double requirement)
{
    // Requirements come in position order, from 0: held at the lowest of the
    // window [position - lookAhead - 2 hold, position].
    const double held = heldRequirement.push (requirement);
    released = held <= released ? held : released + (held - released) * releaseCoefficient;

    averageSum += released - averageWindow[(size_t) averageSlot];
    averageWindow[(size_t) averageSlot] = released;
    averageSlot = averageSlot + 1 == lookAhead ? 0 : averageSlot + 1;
    return averageSum / (double) lookAhead;
}

void TruePeakLimiter::runChunk (const float* const* in, int inOffset, int numFrames, float* const* out, int& written)
{
    const long long start = framesIn;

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

        if (position == 0)
            requirement = std::min (requirement, requirementBeforeStart);

        const double g = nextGain (requirement);
        const long long frame = position - lookAhead - hold;

        // Frames come out in order from 0; none of the silence that flushes the end.
        if (frame < 0 || frame >= realFramesIn)
            continue;

        lowestGain = std::min (lowestGain, g);

        for (int c = 0; c < channels; ++c)
            out[c][written] = (float) ((double) delayLine[(size_t) c][(size_t) readSlot] * g);

        readSlot = readSlot + 1 == delayLength ? 0 : readSlot + 1;

        ++written;
    }

    framesIn = start + numFrames;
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
