// How the mode control binds to a parameter, and the knob's geometry and ticks.
#include "EditorTestSupport.h"

#include <cmath>

using juce::AudioParameterFloatTavrik;

namespace
{

// One row of the rangeFor table: the parameter's kind, its step count and its number of names,
// then the maximum and interval expected back.
struct RangeCase
{
    int kind, count;
    std::size_t names;
    double maximum, interval;
};

TEST (ParameterSliderRange, FollowsKindCountAndNames)
{
    constexpr int modeList = AudioParameterFloatTavrik::modeListKind;

    // Rows with a count of 2 or more expect an interval of 1/(count - 1). A mode list with at
    // least two names then stops at (names - 1) intervals: count 10 with 4 names gives 1/9 and a
    // maximum of 3/9 = 1/3. Other kinds keep the maximum at 1.
    const RangeCase cases[] = {
        { modeList, 10, 4, 1.0 / 3.0, 1.0 / 9.0 }, // the mode parameter: four positions
        { modeList, 5, 3, 0.5, 0.25 },
        { modeList, 10, 10, 1.0, 1.0 / 9.0 },
        { modeList, 2, 2, 1.0, 1.0 },
        { 3, 10, 4, 1.0, 1.0 / 9.0 }, // other kinds: the whole range in count steps
        { 3, 2, 4, 1.0, 1.0 },
        { 3, 1, 4, 1.0, 0.0 }, // fewer than two positions: continuous
        { 3, 0, 0, 1.0, 0.0 },
        // A mode list that gives no steps of its own falls back to the rule for other kinds.
        { modeList, 1, 4, 1.0, 0.0 },
        { modeList, 0, 4, 1.0, 0.0 },
        { modeList, -5, 4, 1.0, 0.0 },
        { modeList, 10, 1, 1.0, 1.0 / 9.0 },
        { modeList, 10, 0, 1.0, 1.0 / 9.0 },
        { modeList, 1, 0, 1.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "kind " << c.kind << ", count " << c.count << ", names " << c.names);
        const auto range = ParameterSlider::rangeFor (c.kind, c.count, c.names);
        EXPECT_NEAR (range.maximum, c.maximum, 1e-15);
        EXPECT_NEAR (range.interval, c.interval, 1e-15);
        // This must hold for every row. The degenerate ones (no names, one name, a zero or
        // negative count) must never give a zero or non-finite top of range.
        EXPECT_TRUE (std::isfinite (range.maximum) && range.maximum > 0.0);
    }
}

TEST (ParameterSliderBinding, ModeParameterGivesFourNamedPositionsAndAReadOnlyBox)
{
    MurlaneAudioProcessor processor;
    auto& parameter = processor.getModeParameter();

    ParameterSlider slider;
    EXPECT_EQ (slider.getParameter(), nullptr);
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);

    slider.bindToParameter (parameter);

    EXPECT_EQ (slider.getParameter(), &parameter);
    EXPECT_EQ (slider.getMinimum(), 0.0);
    // Four positions, at 0, 1/9, 2/9 and 3/9. The loop below reads a name at each.
    EXPECT_NEAR (slider.getMaximum(), 1.0 / 3.0, 1e-15);
    EXPECT_NEAR (slider.getInterval(), 1.0 / 9.0, 1e-15);
    EXPECT_DOUBLE_EQ (slider.getSkewFactor(), 1.0);

    const char* names[] = { "bypass", "Gentle", "Medium", "Powerful" };

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (slider.getTextFromValue (slider.getMinimum() + i * slider.getInterval()), names[i]);

    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_FALSE (slider.isTextBoxEditable());
    EXPECT_EQ (slider.getTextBoxWidth(), 100);
    EXPECT_EQ (slider.getTextBoxHeight(), 20);
    EXPECT_EQ (slider.findColour (juce::Slider::textBoxOutlineColourId), juce::Colour (0x00000000));
    EXPECT_EQ (slider.findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xFF909090));

    EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
    // The float nearest 2/9, which is the third position, named Medium.
    EXPECT_DOUBLE_EQ (slider.getDoubleClickReturnValue(), (double) 0.22222222f);
    EXPECT_FALSE (slider.getVelocityBasedMode());
    EXPECT_FALSE (slider.getVelocityModeIsSwappable());
}

TEST (ParameterSliderBinding, ModeListsWithoutStepsGiveAUsableControl)
{
    struct Case
    {
        std::vector<std::string> names;
        const char* textAtZero;
        const char* textAtTop;
    };

    const Case cases[] = {
        { {}, "Modes not set!", "Modes not set!" },
        { { "only" }, "only", "" },
    };

    for (const auto& c : cases)
    {
        AudioParameterFloatTavrik parameter ("p", "P", c.names);
        ParameterSlider slider;
        slider.bindToParameter (parameter);

        // Neither list gives steps, so the control keeps the full 0 to 1 range in ninths rather
        // than collapsing to a zero-width range.
        EXPECT_EQ (slider.getMaximum(), 1.0);
        EXPECT_NEAR (slider.getInterval(), 1.0 / 9.0, 1e-15);
        EXPECT_EQ (slider.getTextFromValue (0.0), c.textAtZero);
        EXPECT_EQ (slider.getTextFromValue (1.0), c.textAtTop);

        // 0.5 snaps to the nearest ninth: 0.5 × 9 = 4.5 rounds up to 5, giving 5/9.
        slider.setValue (0.5, juce::dontSendNotification);
        EXPECT_NEAR (slider.getValue(), 5.0 / 9.0, 1e-12);
    }
}

TEST (KnobGeometry, WorkedExample)
{
    // From the expectations, the radius is 0.4 of the smaller side (95 gives 38). The face is 0.8
    // of it, the ring 1.02, the pointer runs from 0.32 to 0.72, the unit is 0.04 and the tick
    // length 0.1. The centre sits mid-area, 6 below the middle.
    const auto k = murlane::KnobGeometry::forArea (0, 0, 230, 95);

    EXPECT_DOUBLE_EQ (k.radius, 38.0);
    EXPECT_DOUBLE_EQ (k.faceRadius(), 30.4);
    EXPECT_DOUBLE_EQ (k.ringRadius(), 38.76);
    EXPECT_DOUBLE_EQ (k.pointerInner(), 12.16);
    EXPECT_DOUBLE_EQ (k.pointerOuter(), 27.36);
    EXPECT_DOUBLE_EQ (k.centreX, 115.0);
    EXPECT_DOUBLE_EQ (k.centreY, 47.5 + 6.0);
    EXPECT_DOUBLE_EQ (k.unit, 1.52);
    EXPECT_DOUBLE_EQ (k.tickLength, (double) 3.8f);

    // The smaller side decides, wherever the area sits.
    const auto tall = murlane::KnobGeometry::forArea (20, 30, 50, 200);
    EXPECT_DOUBLE_EQ (tall.radius, 20.0);
    EXPECT_DOUBLE_EQ (tall.centreX, 45.0);
    // 30 + 200/2 + 6 = 136. The offset is the same 6 as above, though the radius differs.
    EXPECT_DOUBLE_EQ (tall.centreY, 136.0);
}

TEST (KnobTicks, CountFollowsTheStep)
{
    struct Case
    {
        double interval, minimum, maximum;
        int ticks;
    };

    // The tick step is the interval as a share of the range, and ticks fall at its multiples from
    // 0 through 1. So 1/9 over a range of 1/3 gives a step of 1/3, with ticks at 0, 1/3, 2/3 and 1
    // (four), while 0.75 gives only 0 and 0.75. Shares outside the bounds noted below, a zero
    // interval and an empty range all fall back to tenths: eleven ticks.
    const Case cases[] = {
        { 1.0 / 9.0, 0.0, 1.0 / 3.0, 4 }, // the mode control: 0, 1/3, 2/3, 1
        { 0.0, 0.0, 1.0, 11 },            // continuous
        { 0.25, 0.0, 1.0, 5 },
        { 0.5, 2.0, 4.0, 5 }, // a quarter of a range that does not start at 0
        { 0.5, 0.0, 1.0, 3 },
        { 0.75, 0.0, 1.0, 2 },
        { 0.8, 0.0, 1.0, 11 },  // above 0.79 of the range
        { 0.01, 0.0, 1.0, 11 }, // below 0.019 of the range
        { 0.02, 0.0, 1.0, 51 },
        { 0.1, 1.0, 1.0, 11 }, // empty range
        { 0.0, 1.0, 1.0, 11 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.interval << " over " << c.minimum << ".." << c.maximum);
        int ticks = 0;
        // forEachTick calls back once per tick position, so counting the calls counts the ticks.
        murlane::forEachTick (murlane::tickStepFor (c.interval, c.minimum, c.maximum), [&ticks] (float) { ++ticks; });
        EXPECT_EQ (ticks, c.ticks);
    }
}

TEST (TavrikLookAndFeel, LabelFontAndDefaultTypeface)
{
    TavrikLookAndFeel lookAndFeel;

    juce::Label label;
    const auto font = lookAndFeel.getLabelFont (label);
    // 14.4, with the label's own typeface kept.
    EXPECT_FLOAT_EQ (font.getHeight(), 18.0f * 0.8f);
    EXPECT_EQ (font.getTypefaceName(), label.getFont().getTypefaceName());

    EXPECT_EQ (lookAndFeel.findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xFFA0A0A0));

    // A second look and feel (a second window) leaves the typeface cache alone.
    const auto before = juce::Label().getFont().getTypefacePtr();
    // Constructing it must not change the default typeface that a fresh Label picks up.
    TavrikLookAndFeel second;
    const auto after = juce::Label().getFont().getTypefacePtr();
    EXPECT_EQ (before.get(), after.get());
}

} // namespace
