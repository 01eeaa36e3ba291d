#pragma once

// Peak and RMS of the samples passing through, over all channels, for the
// summary of a render.

#include <juce_audio_basics/juce_audio_basics.h>

namespace murlane::render
{

struct SignalLevels
{
    float peak = 0.0f;
    double sumOfSquares = 0.0;
    juce::int64 numSamples = 0;

    void add (const juce::AudioBuffer<float>& samples, int numFrames);

    /** Relative to full scale (1.0); minus infinity for silence. */
    double peakDecibels() const;
    double rmsDecibels() const;
};

/** "-3.1 dBFS", or "-inf dBFS" for silence. */
juce::String formatDecibels (double decibels);

} // namespace murlane::render
