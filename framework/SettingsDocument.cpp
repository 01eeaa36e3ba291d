// The settings document: the plug-in state that hosts store with a project.
// One XML element "settings" carrying every parameter's normalised value under
// its ID, six informational attributes refreshed at each save, and whatever
// other attributes a loaded document brought along.

#include "AudioProcessorTavrik.h"
#include "PlatformInfo.h"
#include "SettingsReader.h"
#include "SettingsWriter.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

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

    // JUCE's number reader adds up an exponent's digits in an int without a
    // bound, which overflows (undefined behaviour) from ten significant digits
    // on. An exponent of more than four significant digits is beyond the range
    // of double either way, so such digits are replaced by 9999, which reads
    // as the same infinity or zero.
    String withBoundedExponents (const String& text)
    {
        auto bytes = text.toStdString();
        bool changed = false;

        for (auto e = bytes.find_first_of ("eE"); e != std::string::npos; e = bytes.find_first_of ("eE", e + 1))
        {
            auto start = e + 1;

            if (start < bytes.size() && (bytes[start] == '+' || bytes[start] == '-'))
                ++start;

            auto end = start;

            while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9')
                ++end;

            auto firstSignificant = start;

            while (firstSignificant < end && bytes[firstSignificant] == '0')
                ++firstSignificant;

            if (end - firstSignificant > 4)
            {
                bytes.replace (start, end - start, "9999");
                changed = true;
            }
        }

        return changed ? String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size())) : text;
    }

    // Read as a number, narrowed to float, then limited to 0..1; not-a-number becomes 0.
    float loadedParameterValue (const String& text)
    {
        const auto value = static_cast<float> (withBoundedExponents (text).getDoubleValue());

        if (! (value >= 0.0f))
            return 0.0f;

        return value > 1.0f ? 1.0f : value;
    }
}

void AudioProcessorTavrik::setExtraAttribute (const String& name, const String& value)
{
    const ScopedLock lock (stateLock);

    // A loaded document saved by this class holds its names in key order:
    // each then goes behind the last without a search.
    extraAttributes.insert_or_assign (extraAttributes.end(), name, value);
}

void AudioProcessorTavrik::getStateInformation (MemoryBlock& destData)
{
    const ScopedLock lock (stateLock);

    setExtraAttribute ("plugin", productAttributes.name);
    setExtraAttribute ("pluginversion", productAttributes.version);
    setExtraAttribute ("date_modified", murlane::platform::utcTimestamp (std::time (nullptr)));
    setExtraAttribute ("daw", murlane::platform::hostPathTail (murlane::platform::hostExecutablePath()));
    setExtraAttribute ("samplerate", formatSampleRate (getSampleRate()));
    setExtraAttribute ("username", murlane::platform::userName());

    // The parameters first, in their order (a repeated ID keeps its first
    // place and takes the later value), then every other attribute in key
    // order; no key repeats a parameter ID.
    std::vector<std::pair<String, String>> attributes;
    attributes.reserve (extraAttributes.size() + static_cast<size_t> (getParameters().size()));

    for (auto* parameter : getParameters())
    {
        if (auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (parameter))
        {
            const auto value = formatParameterValue (static_cast<double> (withId->getValue()));
            auto same = std::find_if (attributes.begin(), attributes.end(),
                                      [withId] (const auto& attribute) { return attribute.first == withId->paramID; });

            if (same != attributes.end())
                same->second = value;
            else
                attributes.emplace_back (withId->paramID, value);

            extraAttributes.erase (withId->paramID);
        }
    }

    for (const auto& attribute : extraAttributes)
        attributes.push_back (attribute);

    murlane::settings::writeBlock ("settings", attributes, destData);
}

void AudioProcessorTavrik::setStateInformation (const void* data, int sizeInBytes)
{
    {
        const ScopedLock lock (stateLock);

        const auto settings = murlane::settings::readDocument (data, sizeInBytes);

        if (settings.has_value())
        {
            for (auto* parameter : getParameters())
            {
                if (auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (parameter))
                {
                    auto value = withId->getValue();

                    if (const auto* text = settings->find (withId->paramID))
                        value = loadedParameterValue (*text);

                    withId->setValue (value);
                }
            }

            extraAttributes.clear();

            for (const auto& [name, value] : settings->attributes)
                if (name.isNotEmpty() && value.isNotEmpty())
                    setExtraAttribute (name, value);
        }
    }

    // Also for a rejected block: the derived class recalculates before the next frame.
    needsRecalculation = true;
}

} // namespace juce
