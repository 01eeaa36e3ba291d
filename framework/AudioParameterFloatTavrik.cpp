/*
 * Implements a 0-to-1 float parameter whose value picks one of count evenly spaced positions, each
 * named by an entry of modeNames. The constructor installs valueText and valueForText as the
 * framework's two text functions, so both displayed and typed texts go through the mode list.
 * roundedPosition is the one value-to-index mapping that getModeIndex and valueText share.
 * takeChange keeps lastSeenValue between audio-thread calls, so each new value is reported once.
 */
#include "AudioParameterFloatTavrik.h"

#include <cmath>
#include <cstdio>

namespace juce
{

AudioParameterFloatTavrik::AudioParameterFloatTavrik (const String& parameterID, const String& parameterName,
                                                      std::vector<std::string> modeNamesToUse)
    : AudioParameterFloat (ParameterID { parameterID, 0 },
                           parameterName,
                           NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f, false),
                           initialDefaultValue,
                           AudioParameterFloatAttributes()
                               .withStringFromValueFunction ([this] (float value, int maximumLength) {
                                   // The maximum length is handed on, but valueText does not
                                   // shorten to it; its 50-byte buffer keeps at most 49 bytes of a
                                   // name.
                                   return String (valueText (value, maximumLength));
                               })
                               .withValueFromStringFunction ([this] (const String& text) { return valueForText (text); }))
{
    kind = modeListKind;
    count = 10;
    lastSeenValue = -1.0e20f;
    modeNames = std::move (modeNamesToUse);

    AudioProcessorParameter& asParameter = *this;
    asParameter.setValue (initialDefaultValue);
    sendValueChangedMessageToListeners (initialDefaultValue);

    defaultValue = initialDefaultValue;
}

AudioParameterFloatTavrik::~AudioParameterFloatTavrik() = default;

int AudioParameterFloatTavrik::roundedPosition (int positions, float normalisedValue) noexcept
{
    // Example with count 10: value 0.5 gives 9 × 0.5 = 4.5, which std::round takes to 5; value 1
    // gives 9, the last position.
    const float product = static_cast<float> (positions - 1) * normalisedValue;

    // Converting NaN or a value outside the int range would be undefined.
    if (! (std::fabs (product) < 2147483520.0f))
        return -1;

    return static_cast<int> (std::round (product));
}

int AudioParameterFloatTavrik::getModeIndex (float normalisedValue) const noexcept
{
    if (kind != modeListKind || count <= 1)
        return 0;

    return roundedPosition (count, normalisedValue);
}

int AudioParameterFloatTavrik::getModeIndex() const noexcept
{
    return getModeIndex (get());
}

bool AudioParameterFloatTavrik::takeChange() noexcept
{
    const float current = get();

    // Two comparisons rather than != so that a NaN value counts as unchanged; the start value of
    // -1e20 makes the first call with any ordinary value report a change.
    if (current < lastSeenValue || current > lastSeenValue)
    {
        lastSeenValue = current;
        return true;
    }

    return false;
}

float AudioParameterFloatTavrik::valueForText (const String& text) const
{
    const auto trimmed = text.trim();

    // With one position or none every value selects the first name, and 0,
    // which a name reads as, is one of them.
    if (count > 1)
    {
        // Names past count are never matched. Example with count 10: the third name (index 2)
        // gives 2 / 9, about 0.222.
        const auto named = jmin (modeNames.size(), static_cast<size_t> (count));

        for (size_t index = 0; index < named; ++index)
            if (trimmed.equalsIgnoreCase (String (modeNames[index])))
                return static_cast<float> (index) / static_cast<float> (count - 1);
    }

    // What the framework does for float parameters without a function of their own.
    return text.getFloatValue();
}

std::string AudioParameterFloatTavrik::valueText (float normalisedValue, int) const
{
    char text[50] = {};

    // An index of -1 or one past the last name leaves the buffer zeroed, so the text is empty.
    const int index = count <= 1 ? 0 : roundedPosition (count, normalisedValue);

    if (modeNames.empty())
        std::snprintf (text, sizeof (text), "%s", "Modes not set!");
    else if (index >= 0 && static_cast<size_t> (index) < modeNames.size())
        std::snprintf (text, sizeof (text), "%s", modeNames[static_cast<size_t> (index)].c_str());

    return text;
}

} // namespace juce
