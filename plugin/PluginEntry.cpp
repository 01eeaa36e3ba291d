#include "plugin/PluginEntry.h"
#include "plugin/MurlaneAudioProcessor.h"

#include <atomic>

namespace
{
std::atomic<murlane::ProcessorMaker> processorMaker { nullptr };
}

void murlane::setProcessorMaker (ProcessorMaker maker) noexcept
{
    processorMaker.store (maker);
}

// The format wrappers obtain every plug-in instance through this function.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    if (const auto maker = processorMaker.load())
        return maker();

    return new MurlaneAudioProcessor();
}
