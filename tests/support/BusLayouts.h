// Bus layouts for tests: one main input and one main output channel set.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace murlane::test
{

inline juce::AudioProcessor::BusesLayout makeLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

/** Asks the processor for the layout, as a host does; false when it refuses. */
inline bool setLayout (juce::AudioProcessor& processor, const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    return processor.setBusesLayout (makeLayout (in, out));
}

} // namespace murlane::test
