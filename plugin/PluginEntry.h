#pragma once

// Every format wrapper gets its processor from createPluginFilter(). It makes
// a MurlaneAudioProcessor, unless a program has put in a maker of its own:
// the live program does (plugin/standalone/StandaloneProcessor.h: Murlane's
// processor with the noise reduction in front), before it makes its window.
// The plug-ins never do.

#include <juce_audio_processors/juce_audio_processors.h>

namespace murlane
{

using ProcessorMaker = juce::AudioProcessor* (*) ();

/** nullptr puts the default back. */
void setProcessorMaker (ProcessorMaker maker) noexcept;

} // namespace murlane
