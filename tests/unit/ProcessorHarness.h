// Small helpers for driving MurlaneAudioProcessor the way a host does.
#pragma once

#include "plugin/MurlaneAudioProcessor.h"

#include <cstring>

namespace unittest
{

inline bool setLayout (juce::AudioProcessor& processor, const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return processor.setBusesLayout (layout);
}

/** Sets the mode parameter the way a host does (normalised value). */
inline void setModeValue (MurlaneAudioProcessor& processor, float value)
{
    juce::AudioProcessorParameter& parameter = processor.getModeParameter();
    parameter.setValue (value);
}

inline void process (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

/** Processes silence until the given number of frames has gone through. */
inline void processSilence (juce::AudioProcessor& processor, int channels, juce::int64 frames, int blockSize = 4096)
{
    juce::AudioBuffer<float> buffer (channels, blockSize);

    while (frames > 0)
    {
        const int n = (int) juce::jmin ((juce::int64) blockSize, frames);
        buffer.setSize (channels, n, false, false, true);
        buffer.clear();
        process (processor, buffer);
        frames -= n;
    }
}

inline bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

/** Deterministic white noise in [-amplitude, amplitude]. */
class Noise
{
public:
    explicit Noise (unsigned int seed) : state (seed) {}

    float next (float amplitude)
    {
        state = state * 1664525u + 1013904223u;
        return amplitude * ((float) (state >> 8) * (2.0f / 16777216.0f) - 1.0f);
    }

private:
    unsigned int state;
};

} // namespace unittest
