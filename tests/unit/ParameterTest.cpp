// The mode parameter: mode index rule, change check, value texts and typed texts.
#include "framework/AudioParameterFloatTavrik.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace
{

using Parameter = juce::AudioParameterFloatTavrik;

// Quiet NaN, for the cases where the value is not a number.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

/** The parameter as the host and the framework see it. */
juce::AudioProcessorParameter& host (Parameter& parameter)
{
    // Going through the base-class reference makes name lookup see only the host-facing interface,
    // while virtual dispatch still reaches this parameter's overrides.
    return parameter;
}

std::unique_ptr<Parameter> makeModeParameter()
{
    // Four mode names for the parameter's ten positions, so positions 4 to 9 have no name.
    return std::make_unique<Parameter> ("mode", "Mode",
                                        std::vector<std::string> { "bypass", "Gentle", "Medium", "Powerful" });
}

/** The smallest float v with 9 * v (in single precision) not below the given product. */
float firstValueReaching (float product)
{
    // Starts at the single-precision quotient, which lies close to the answer; the two loops then
    // walk from there one representable float at a time.
    float v = product / 9.0f;

    // First go below, because the rounded quotient may already reach the product while smaller
    // floats reach it too.
    while (9.0f * v >= product)
        v = std::nextafter (v, 0.0f);

    // Then climb back; rounding keeps 9 * v non-decreasing in v, so the first float that reaches
    // the product is the smallest one.
    while (9.0f * v < product)
        v = std::nextafter (v, 1.0f);

    return v;
}

TEST (ModeParameter, NewParameterStandsAtMedium)
{
    auto parameter = makeModeParameter();

    // 0.22222222f is the float next to 2/9, so 9 times it rounds to index 2, Medium.
    EXPECT_EQ (parameter->get(), 0.22222222f);
    EXPECT_EQ (host (*parameter).getValue(), 0.22222222f);
    EXPECT_EQ (host (*parameter).getDefaultValue(), 0.22222222f);
    EXPECT_EQ (parameter->getDefaultNormalisedValue(), 0.22222222f);
    EXPECT_EQ (parameter->getKind(), Parameter::modeListKind);
    // Ten positions, indices 0 to 9, one per ninth of the normalised range.
    EXPECT_EQ (parameter->getCount(), 10);
    EXPECT_EQ (parameter->getModeIndex(), 2);
    EXPECT_EQ (host (*parameter).getText (host (*parameter).getValue(), 100), "Medium");
    EXPECT_EQ (parameter->getParameterID(), "mode");
    EXPECT_EQ (parameter->getName (100), "Mode");
}

TEST (ModeParameter, ModeIndexRoundsNineTimesTheValueHalfAwayFromZero)
{
    // The first float whose product with 9 reaches 0.5 is where the tie rule decides between index
    // 0 and index 1.
    const float halfStep = firstValueReaching (0.5f);
    // Only an exact half makes the cases below test rounding away from zero rather than plain
    // nearest rounding.
    ASSERT_EQ (9.0f * halfStep, 0.5f) << "no float whose product is exactly one half";

    struct Case
    {
        float value;
        int index;
    };
    // Worked: 0.5 gives 4.5 and index 5; halfStep gives 0.5 and index 1, the float below it gives
    // 0; NaN has no index and yields -1.
    const Case cases[] = {
        { 0.0f, 0 },
        { 1.0f / 9.0f, 1 },
        { 0.22222222f, 2 },
        { 3.0f / 9.0f, 3 },
        { 0.5f, 5 },
        { 1.0f, 9 },
        { halfStep, 1 },
        { std::nextafter (halfStep, 0.0f), 0 },
        { firstValueReaching (3.5f), 4 },
        { std::nextafter (firstValueReaching (3.5f), 0.0f), 3 },
        { nan, -1 },
    };

    auto parameter = makeModeParameter();

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("value " + std::to_string (c.value));
        EXPECT_EQ (parameter->getModeIndex (c.value), c.index);

        // The stored-value form gets numbers only; setValue with NaN is exercised in
        // TakeChangeReportsEachNewValueOnce.
        if (! std::isnan (c.value))
        {
            host (*parameter).setValue (c.value);
            EXPECT_EQ (parameter->getModeIndex(), c.index);
        }
    }
}

TEST (ModeParameter, TakeChangeReportsEachNewValueOnce)
{
    auto parameter = makeModeParameter();

    // A new parameter's first value counts as a change, so the first call after construction
    // reports true.
    EXPECT_TRUE (parameter->takeChange());
    EXPECT_FALSE (parameter->takeChange());

    host (*parameter).setValue (1.0f / 9.0f);
    EXPECT_TRUE (parameter->takeChange());
    EXPECT_FALSE (parameter->takeChange());

    // Setting the same value again is no change.
    host (*parameter).setValue (1.0f / 9.0f);
    EXPECT_FALSE (parameter->takeChange());

    // A value that is not a number is no change and is not recorded: coming
    // back to the last seen value is still no change, another value is.
    host (*parameter).setValue (nan);
    EXPECT_FALSE (parameter->takeChange());
    host (*parameter).setValue (1.0f / 9.0f);
    EXPECT_FALSE (parameter->takeChange());
    host (*parameter).setValue (nan);
    EXPECT_FALSE (parameter->takeChange());
    host (*parameter).setValue (3.0f / 9.0f);
    EXPECT_TRUE (parameter->takeChange());
}

TEST (ModeParameter, ValueTextIsTheSelectedModesName)
{
    struct Case
    {
        float value;
        const char* text;
    };
    // Only indices 0 to 3 have names: the float just below 3.5 / 9 rounds to 3 and shows Powerful,
    // while index 4 and above and NaN show an empty text.
    const Case cases[] = {
        { 0.0f, "bypass" },
        { 1.0f / 9.0f, "Gentle" },
        { 0.22222222f, "Medium" },
        { 3.0f / 9.0f, "Powerful" },
        { std::nextafter (firstValueReaching (3.5f), 0.0f), "Powerful" },
        { firstValueReaching (3.5f), "" },
        { 0.5f, "" },
        { 1.0f, "" },
        { nan, "" },
    };

    auto parameter = makeModeParameter();

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("value " + std::to_string (c.value));
        EXPECT_EQ (parameter->valueText (c.value, 100), c.text);
        // The host reads a juce::String, so the case text is wrapped to compare as the same type.
        EXPECT_EQ (host (*parameter).getText (c.value, 100), juce::String (c.text)) << "text a host reads";
    }

    // The maximum length is not applied.
    EXPECT_EQ (parameter->valueText (3.0f / 9.0f, 2), "Powerful");
    EXPECT_EQ (host (*parameter).getText (3.0f / 9.0f, 2), "Powerful");
}

TEST (ModeParameter, TypedModeNameSelectsItsModeAndOtherTextIsReadAsANumber)
{
    struct Case
    {
        const char* text;
        float value;
        const char* modeName;
    };
    // Mode names match ignoring case and surrounding whitespace; other text is read as a number
    // clamped to 0..1, and text that reads as no number gives 0. Worked: 0.3 gives 2.7, index 3,
    // Powerful; 7 clamps to 1, index 9, no name.
    const Case cases[] = {
        // The texts the parameter shows, as a host passes them back.
        { "bypass", 0.0f, "bypass" },
        { "Gentle", 1.0f / 9.0f, "Gentle" },
        { "Medium", 2.0f / 9.0f, "Medium" },
        { "Powerful", 3.0f / 9.0f, "Powerful" },
        { "  pOWERFUL\t", 3.0f / 9.0f, "Powerful" },
        { "BYPASS ", 0.0f, "bypass" },
        // Anything else is a number, or 0.
        { "Medium mode", 0.0f, "bypass" },
        { "Med", 0.0f, "bypass" },
        { "Modes not set!", 0.0f, "bypass" },
        { "", 0.0f, "bypass" },
        { "0.3", 0.3f, "Powerful" },
        { " 0.25", 0.25f, "Medium" },
        { "7", 1.0f, "" },
        { "-2", 0.0f, "bypass" },
    };

    auto parameter = makeModeParameter();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const float value = host (*parameter).getValueForText (c.text);
        EXPECT_EQ (value, c.value);
        EXPECT_EQ (host (*parameter).getText (value, 100), c.modeName);
    }
}

TEST (ModeParameter, WithoutModeNamesTheTextSaysSo)
{
    // An empty name list: every value, NaN included, shows the placeholder text instead of a name.
    Parameter parameter ("x", "X", {});

    for (float value : { 0.0f, 0.22222222f, 0.5f, 1.0f, nan })
        EXPECT_EQ (parameter.valueText (value, 100), "Modes not set!");
}

} // namespace
