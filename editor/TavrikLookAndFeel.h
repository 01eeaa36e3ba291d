#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace murlane
{

/** Where the parts of a rotary knob go inside its drawing area. */
struct KnobGeometry
{
    double radius = 0.0; // r: 0.4 of the smaller side of the area
    double centreX = 0.0;
    double centreY = 0.0;    // 6 pixels below the middle of the area
    double unit = 0.0;       // u = 0.04 r
    double tickLength = 0.0; // 0.1 r, rounded to a float

    double faceRadius() const noexcept { return 0.8 * radius; }
    double ringRadius() const noexcept { return 1.02 * radius; }

    // The pointer, before it is turned: a bar on the vertical axis above the
    // centre, from pointerInner() to pointerOuter() away from it (0.32 r to
    // 0.72 r), 3 units wide.
    double pointerOuter() const noexcept { return 0.8 * radius - 2.0 * unit; }
    double pointerLength() const noexcept { return 0.4 * radius; }
    double pointerInner() const noexcept { return pointerOuter() - pointerLength(); }
    double pointerWidth() const noexcept { return 3.0 * unit; }

    static KnobGeometry forArea (int x, int y, int width, int height) noexcept;
};

/** The spacing of the tick marks as a proportion of the knob's travel: the
    interval over the range, or 0.1 when that is below 0.019, above 0.79 or
    not a number (a continuous control gets eleven ticks). */
float tickStepFor (double interval, double minimum, double maximum) noexcept;

/** Calls f with every tick position k (0 to 1) for a step, in drawing order:
    the positions the knob's tick marks are drawn at. */
template <typename Function>
void forEachTick (float step, Function&& f)
{
    for (float k = 0.0f; k <= 1.01f; k += step)
        f (k);
}

} // namespace murlane

/**
    The window's style: a grey, shadowed knob with a light pointer and tick
    marks at the control's steps, and slightly smaller label text. Its
    constructor also names the process-wide default sans-serif typeface.
*/
class TavrikLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TavrikLookAndFeel();
    ~TavrikLookAndFeel() override;

    juce::Font getLabelFont (juce::Label& label) override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

    static constexpr const char* defaultSansSerifName = "Microsoft Sans Serif";

private:
    float fontHeight = 18.0f;

    void drawRotaryTicks (juce::Graphics& g, juce::Slider& slider, float startAngle, float endAngle,
                          double r, double u, double cx, double cy, double t, bool shadowed);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavrikLookAndFeel)
};
