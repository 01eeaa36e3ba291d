#include "AudioProcessorTavrik.h"

namespace juce
{

void AudioProcessorTavrik::setExtraAttribute (const String& name, const String& value)
{
    extraAttributes[name] = value;
}

void AudioProcessorTavrik::getStateInformation (MemoryBlock& destData)
{
    destData.reset();
}

void AudioProcessorTavrik::setStateInformation (const void*, int)
{
    needsRecalculation = true;
}

} // namespace juce
