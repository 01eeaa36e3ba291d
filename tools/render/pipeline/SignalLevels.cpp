/*
 * Accumulates the peak and sum of squares over every channel of each buffer added, and turns them
 * into dBFS on request.
 */
#include "SignalLevels.h"

#include <cmath>
#include <limits>

namespace murlane::render
{

namespace
{

    double toDecibels (double amplitude)
    {
        // Zero amplitude (silence, or nothing added) maps to minus infinity instead of log10 (0).
        // An amplitude of 0.5 gives about -6.0 dB.
        return amplitude > 0.0 ? 20.0 * std::log10 (amplitude) : -std::numeric_limits<double>::infinity();
    }

} // namespace

void SignalLevels::add (const juce::AudioBuffer<float>& samples, int numFrames)
{
    for (int c = 0; c < samples.getNumChannels(); ++c)
    {
        const auto* data = samples.getReadPointer (c);

        for (int i = 0; i < numFrames; ++i)
        {
            const float x = data[i];
            peak = std::max (peak, std::abs (x));
            // Squared and summed in double precision, so a long running total keeps the
            // contribution of small samples.
            sumOfSquares += (double) x * (double) x;
        }
    }

    // Counts samples, not frames: 1000 stereo frames add 2000, so the RMS is over all channels
    // together.
    numSamples += (juce::int64) numFrames * samples.getNumChannels();
}

double SignalLevels::peakDecibels() const
{
    return toDecibels (peak);
}

double SignalLevels::rmsDecibels() const
{
    return toDecibels (numSamples > 0 ? std::sqrt (sumOfSquares / (double) numSamples) : 0.0);
}

juce::String formatDecibels (double decibels)
{
    // One decimal place: -3.14 shows as "-3.1 dBFS".
    return (std::isfinite (decibels) ? juce::String (decibels, 1) : juce::String ("-inf")) + " dBFS";
}

} // namespace murlane::render
