#include "plugin/MurlaneAudioProcessor.h"

// The format wrappers obtain every plug-in instance through this function.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MurlaneAudioProcessor();
}
