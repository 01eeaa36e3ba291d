// Small helpers for driving MurlaneAudioProcessor the way a host does.
#pragma once

#include "plugin/MurlaneAudioProcessor.h"
#include "support/BusLayouts.h"
#include "support/SameBits.h"
#include "support/TestNoise.h"

namespace unittest
{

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

} // namespace unittest
