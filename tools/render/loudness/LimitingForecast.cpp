#include "LimitingForecast.h"
#include "LoudnessFigures.h"
#include "TruePeakDetector.h"
#include "TruePeakLimiter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace murlane::loudness
{

namespace
{

    // The histogram's bins are the top 15 bits of the envelope's float (its
    // exponent and 6 bits of its mantissa): 64 bins an octave, 0.094 dB wide.
    constexpr int binShift = 17;

    // Envelopes this far below the threshold are never limited at the
    // largest gain there is; those above the highest share the top bin.
    constexpr double lowestEnvelopeDb = -50.0;
    constexpr float highestEnvelope = 1048576.0f;

    std::uint32_t bitsOf (float value)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    /** The middle of a bin's envelopes. */
    double envelopeOfBin (std::uint32_t bin)
    {
        const std::uint32_t bits = (bin << binShift) | (1u << (binShift - 1));
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    int roundUpToPowerOfTwo (int n)
    {
        int power = 1;

        while (power < n)
            power *= 2;

        return power;
    }

    int holdFrames (double sampleRate)
    {
        return TruePeakDetector (1, sampleRate, 16).delayFrames() + 1;
    }

    std::uint32_t lowestBin (double threshold)
    {
        return bitsOf ((float) (threshold * decibelsToAmplitude (lowestEnvelopeDb))) >> binShift;
    }

} // namespace

LimitingForecast::LimitingForecast (int numChannels, double sampleRate, double ceilingDbtp)
    : channels (std::max (1, numChannels)),
      holdBefore (holdFrames (sampleRate)),
      holdAfter (holdBefore + std::max (1, (int) std::lround (TruePeakLimiter::lookAheadSeconds * sampleRate))),
      threshold (decibelsToAmplitude (ceilingDbtp - TruePeakLimiter::marginDb)),
      releaseCoefficient (1.0 - std::exp (-1.0 / (TruePeakLimiter::releaseSeconds * sampleRate))),
      queueMask (roundUpToPowerOfTwo (holdBefore + holdAfter + 1) - 1),
      queuePositions ((size_t) queueMask + 1),
      queuePeaks ((size_t) queueMask + 1),
      energyDelay ((size_t) holdAfter + 1),
      energyByEnvelope ((bitsOf (highestEnvelope) >> binShift) - lowestBin (threshold) + 1)
{
}

void LimitingForecast::addPlanar (const float* const* data, int numFrames)
{
    for (int i = 0; i < numFrames; ++i)
    {
        float peak = 0.0f;
        double energy = 0.0;

        for (int c = 0; c < channels; ++c)
        {
            const float x = data[c][i];
            peak = std::max (peak, std::abs (x));
            energy += (double) x * (double) x;
        }

        addFrame (peak, energy);
    }
}

void LimitingForecast::addFrame (float peak, double energy)
{
    const long long position = framesIn++;

    while (queueSize > 0 && queuePeaks[(size_t) ((queueHead + queueSize - 1) & queueMask)] <= peak)
        --queueSize;

    const auto back = (size_t) ((queueHead + queueSize) & queueMask);
    queuePositions[back] = position;
    queuePeaks[back] = peak;
    ++queueSize;

    while (queuePositions[(size_t) queueHead] < position - (holdBefore + holdAfter))
    {
        queueHead = (queueHead + 1) & queueMask;
        --queueSize;
    }

    energyDelay[(size_t) (position % (long long) energyDelay.size())] = energy;

    if (position < holdAfter)
        return;

    // The frame whose window [frame - holdBefore, frame + holdAfter] is now complete.
    const long long frame = position - holdAfter;
    const double frameEnergy = energyDelay[(size_t) (frame % (long long) energyDelay.size())];
    const double held = queuePeaks[(size_t) queueHead];
    const double inverse = held > 0.0 ? 1.0 / held : HUGE_VAL;

    // Attack at once (the look-ahead is in the window), release towards 1 / peak.
    if (frame == 0 || inverse <= inverseEnvelope)
        inverseEnvelope = inverse;
    else
        inverseEnvelope += (inverse - inverseEnvelope) * releaseCoefficient;

    const double envelope = 1.0 / inverseEnvelope;
    const auto lowest = lowestBin (threshold);
    const auto bin = bitsOf ((float) std::min (envelope, (double) highestEnvelope)) >> binShift;

    if (bin < lowest)
        energyNeverLimited += frameEnergy;
    else
        energyByEnvelope[bin - lowest] += frameEnergy;
}

void LimitingForecast::merge (const LimitingForecast& other)
{
    if (other.energyByEnvelope.size() != energyByEnvelope.size()) // another ceiling: not comparable
        return;

    for (size_t b = 0; b < energyByEnvelope.size(); ++b)
        energyByEnvelope[b] += other.energyByEnvelope[b];

    energyNeverLimited += other.energyNeverLimited;
}

double LimitingForecast::loudnessChangeDb (double gainDb) const
{
    const double gain = decibelsToAmplitude (gainDb);
    const auto lowest = lowestBin (threshold);
    double before = energyNeverLimited, after = energyNeverLimited;

    for (size_t b = 0; b < energyByEnvelope.size(); ++b)
    {
        if (energyByEnvelope[b] == 0.0)
            continue;

        const double reduction = std::min (1.0, threshold / (gain * envelopeOfBin ((std::uint32_t) b + lowest)));
        before += energyByEnvelope[b];
        after += energyByEnvelope[b] * reduction * reduction;
    }

    return before > 0.0 ? 10.0 * std::log10 (after / before) : 0.0;
}

} // namespace murlane::loudness
