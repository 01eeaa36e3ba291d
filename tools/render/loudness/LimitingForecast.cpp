#include "LimitingForecast.h"
#include "LoudnessFigures.h"
#include "TruePeakLimiter.h"
#include "plugin/FloatBits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace murlane::loudness
{

namespace
{

    // The histogram's bins are the top 15 bits of the float of 1 / envelope
    // (its exponent and 6 bits of its mantissa): 64 bins an octave, 0.094 dB
    // wide. (1 / envelope is what the release works on, and takes no
    // division to bin.)
    constexpr int binShift = 17;

    // Envelopes this far below the threshold are never limited at the
    // largest gain there is; those above the highest share the first bin.
    constexpr double lowestEnvelopeDb = -50.0;
    constexpr float highestEnvelope = 1048576.0f;

    /** The middle of a bin's envelopes. */
    double envelopeOfBin (std::uint32_t bin)
    {
        const float inverse = floatFromBits ((bin << binShift) | (1u << (binShift - 1)));
        return 1.0 / inverse;
    }

} // namespace

LimitingForecast::LimitingForecast (int numChannels, double sampleRate, double ceilingDbtp)
    : channels (std::max (1, numChannels)),
      holdBefore ((TruePeakLimiter::holdFramesFor (sampleRate) + groupFrames - 1) / groupFrames),
      holdAfter ((TruePeakLimiter::holdFramesFor (sampleRate) + TruePeakLimiter::lookAheadFramesFor (sampleRate) + groupFrames - 1) / groupFrames),
      threshold (decibelsToAmplitude (ceilingDbtp - TruePeakLimiter::marginDb)),
      releaseCoefficient (1.0 - std::exp (-(double) groupFrames / (TruePeakLimiter::releaseSeconds * sampleRate))),
      heldPeaks (holdBefore + holdAfter + 1),
      energyDelay ((size_t) holdAfter),
      firstBin (bitsOf (1.0f / highestEnvelope) >> binShift),
      energyByEnvelope ((bitsOf ((float) (1.0 / (threshold * decibelsToAmplitude (lowestEnvelopeDb)))) >> binShift) - firstBin + 1)
{
}

void LimitingForecast::addPlanar (const float* const* data, int numFrames)
{
    for (int start = 0; start < numFrames;)
    {
        const int frames = std::min (groupFrames - framesInGroup, numFrames - start);

        for (int c = 0; c < channels; ++c)
        {
            const float* x = data[c] + start;

            for (int i = 0; i < frames; ++i)
            {
                groupPeak = std::max (groupPeak, std::abs (x[i]));
                groupEnergy += (double) x[i] * (double) x[i];
            }
        }

        start += frames;
        framesInGroup += frames;

        if (framesInGroup == groupFrames)
        {
            addGroup (groupPeak, groupEnergy);
            groupPeak = 0.0f;
            groupEnergy = 0.0;
            framesInGroup = 0;
        }
    }
}

void LimitingForecast::addGroup (float peak, double energy)
{
    const long long position = groupsIn++;

    const float held = heldPeaks.push (peak);

    // The delay holds holdAfter energies: the slot written now held the group
    // whose window is now complete, [group - holdBefore, group + holdAfter].
    const double frameEnergy = energyDelay[(size_t) delaySlot];
    energyDelay[(size_t) delaySlot] = energy;
    delaySlot = delaySlot + 1 == (int) energyDelay.size() ? 0 : delaySlot + 1;

    if (position < holdAfter)
        return;

    // Attack at once (the look-ahead is in the window), release towards 1 / peak.
    if (held != heldPeak)
    {
        heldPeak = held;
        heldInverse = held > 0.0f ? 1.0 / held : HUGE_VAL;
    }

    if (position == holdAfter || heldInverse <= inverseEnvelope)
        inverseEnvelope = heldInverse;
    else
        inverseEnvelope += (heldInverse - inverseEnvelope) * releaseCoefficient;

    // Frames in a row mostly fall into the same bin: summed before they go in.
    const auto bin = std::max (bitsOf ((float) inverseEnvelope) >> binShift, firstBin) - firstBin;

    if (bin != runBin)
    {
        addRun();
        runBin = bin;
    }

    runEnergy += frameEnergy;
}

void LimitingForecast::addRun()
{
    (runBin < energyByEnvelope.size() ? energyByEnvelope[runBin] : energyNeverLimited) += runEnergy;
    runEnergy = 0.0;
}

void LimitingForecast::merge (const LimitingForecast& other)
{
    if (other.energyByEnvelope.size() != energyByEnvelope.size()) // another ceiling: not comparable
        return;

    addRun();

    for (size_t b = 0; b < energyByEnvelope.size(); ++b)
        energyByEnvelope[b] += other.energyByEnvelope[b];

    energyNeverLimited += other.energyNeverLimited;
    (other.runBin < energyByEnvelope.size() ? energyByEnvelope[other.runBin] : energyNeverLimited) += other.runEnergy;
}

double LimitingForecast::loudnessChangeDb (double gainDb) const
{
    // The last few frames (a group not full, and the groups whose window is
    // not complete) are left out: a few milliseconds.
    const double gain = decibelsToAmplitude (gainDb);
    const double unlimited = energyNeverLimited + (runBin < energyByEnvelope.size() ? 0.0 : runEnergy);
    double before = unlimited, after = unlimited;

    for (size_t b = 0; b < energyByEnvelope.size(); ++b)
    {
        const double energy = energyByEnvelope[b] + (b == runBin ? runEnergy : 0.0);

        if (energy == 0.0)
            continue;

        const double reduction = std::min (1.0, threshold / (gain * envelopeOfBin ((std::uint32_t) b + firstBin)));
        before += energy;
        after += energy * reduction * reduction;
    }

    return before > 0.0 ? 10.0 * std::log10 (after / before) : 0.0;
}

} // namespace murlane::loudness
