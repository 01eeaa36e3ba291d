// The settings document: the plug-in state that hosts store with a project.
// One XML element "settings" carrying every parameter's normalised value under
// its ID, six informational attributes refreshed at each save, and whatever
// other attributes a loaded document brought along.

#include "AudioProcessorTavrik.h"
#include "framework/PlatformInfo.h"
#include "MurlaneIdentity.h"

#include <charconv>
#include <ctime>

namespace juce
{

namespace
{
    // A normalised value with four decimals and a point as separator, as
    // printf's "%.4f" writes it in the C locale. Formatted without printf so
    // that a host that switched the C library's numeric locale cannot turn
    // the point into a comma.
    String formatParameterValue (double value)
    {
        char text[400];
        const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed, 4);

        if (result.ec != std::errc())
            return "0.0000";

        return String (text, static_cast<size_t> (result.ptr - text));
    }

    // The host's rate truncated to an integer. A rate without an integer form
    // (not finite, or beyond the range of int) is written as "0", like the
    // rate of a processor that has not been given one yet.
    String formatSampleRate (double rate)
    {
        if (! (rate > -2147483649.0 && rate < 2147483648.0))
            return "0";

        return String (static_cast<int> (rate));
    }

    // Narrowed to float first, then limited to 0..1; not-a-number becomes 0.
    float loadedParameterValue (const String& text)
    {
        const auto value = static_cast<float> (text.getDoubleValue());

        if (! (value >= 0.0f))
            return 0.0f;

        return value > 1.0f ? 1.0f : value;
    }

    // Hosts and format wrappers pass odd pointers and sizes; a block without
    // data is rejected like any other block of 8 bytes or less.
    std::unique_ptr<XmlElement> unpackSettings (const void* data, int sizeInBytes)
    {
        if (data == nullptr)
            return {};

        return AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    }
}

void AudioProcessorTavrik::setExtraAttribute (const String& name, const String& value)
{
    const ScopedLock lock (stateLock);
    extraAttributes[name] = value;
}

void AudioProcessorTavrik::getStateInformation (MemoryBlock& destData)
{
    const ScopedLock lock (stateLock);

    XmlElement settings ("settings");

    setExtraAttribute ("plugin", murlane::identity::pluginName);
    setExtraAttribute ("pluginversion", String (murlane::identity::buildNumber));
    setExtraAttribute ("date_modified", murlane::platform::utcTimestamp (std::time (nullptr)));
    setExtraAttribute ("daw", murlane::platform::hostPathTail (murlane::platform::hostExecutablePath()));
    setExtraAttribute ("samplerate", formatSampleRate (getSampleRate()));
    setExtraAttribute ("username", murlane::platform::userName());

    for (auto* parameter : getParameters())
    {
        if (auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (parameter))
        {
            settings.setAttribute (withId->paramID, formatParameterValue (static_cast<double> (withId->getValue())));
            extraAttributes.erase (withId->paramID);
        }
    }

    for (const auto& [name, value] : extraAttributes)
        settings.setAttribute (name, value);

    copyXmlToBinary (settings, destData);
}

void AudioProcessorTavrik::setStateInformation (const void* data, int sizeInBytes)
{
    {
        const ScopedLock lock (stateLock);

        const auto settings = unpackSettings (data, sizeInBytes);

        if (settings != nullptr && settings->getTagName() == "settings")
        {
            for (auto* parameter : getParameters())
            {
                if (auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (parameter))
                {
                    auto value = withId->getValue();

                    if (settings->hasAttribute (withId->paramID))
                        value = loadedParameterValue (settings->getStringAttribute (withId->paramID));

                    withId->setValue (value);
                }
            }

            extraAttributes.clear();

            for (int i = 0, n = settings->getNumAttributes(); i < n; ++i)
            {
                const auto& name = settings->getAttributeName (i);
                const auto& value = settings->getAttributeValue (i);

                if (name.isNotEmpty() && value.isNotEmpty())
                    setExtraAttribute (name, value);
            }
        }
    }

    // Also for a rejected block: the derived class recalculates before the next frame.
    needsRecalculation = true;
}

} // namespace juce
