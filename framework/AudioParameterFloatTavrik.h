#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

namespace juce
{

/**
    A float parameter over 0 to 1 whose value selects one entry of a list of
    named modes. The value text is the selected mode's name.
*/
class AudioParameterFloatTavrik : public AudioParameterFloat
{
public:
    /** What the value selects: an entry of the mode list. */
    static constexpr int modeListKind = 10;

    AudioParameterFloatTavrik (const String& parameterID, const String& parameterName,
                               std::vector<std::string> modeNamesToUse);
    ~AudioParameterFloatTavrik() override;

    /** Mode index of a normalised value: (count - 1) * value, rounded half
        away from zero; 0 unless the kind is the mode list kind and count
        exceeds 1. A value that gives no index at all (not a number) gives -1. */
    int getModeIndex (float normalisedValue) const noexcept;
    int getModeIndex() const noexcept;

    /** True when the value differs from the one seen at the previous call. Audio thread only. */
    bool takeChange() noexcept;

    /** The name of the mode a value selects; the maximum length is not applied. */
    std::string valueText (float normalisedValue, int maximumLength) const;

    /** The value a typed text stands for: the name of a mode (any case,
        surrounding white space ignored) gives the value that selects it,
        k / (count - 1) for the k-th name; any other text is read as a
        number, as the framework reads texts for float parameters. */
    float valueForText (const String& text) const;

    int getKind() const noexcept { return kind; }
    int getCount() const noexcept { return count; }
    float getDefaultNormalisedValue() const noexcept { return defaultValue; }
    std::vector<std::string> getModeNames() const { return modeNames; }
    size_t getNumModeNames() const noexcept { return modeNames.size(); }

    static constexpr float initialDefaultValue = 0.22222222f;

private:
    int kind = modeListKind;
    float defaultValue = initialDefaultValue;
    float lastSeenValue = -1.0e20f;
    int count = 10;
    std::vector<std::string> modeNames;

    /** Rounds (count - 1) * value; -1 when the product is not a usable number. */
    static int roundedPosition (int positions, float normalisedValue) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioParameterFloatTavrik)
};

} // namespace juce
