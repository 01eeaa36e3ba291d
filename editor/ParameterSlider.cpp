#include "editor/ParameterSlider.h"

ParameterSlider::ParameterSlider()
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);

    // Tab and the arrow keys reach the control as well as the mouse.
    setWantsKeyboardFocus (true);
}

ParameterSlider::Range ParameterSlider::rangeFor (int kind, int count, std::size_t numModeNames) noexcept
{
    const int n = static_cast<int> (numModeNames);

    // One position per named mode. A mode list with fewer than two names or
    // two positions has no such steps and is treated like any other kind.
    if (kind == juce::AudioParameterFloatTavrik::modeListKind && n >= 2 && count >= 2)
    {
        const double maximum = static_cast<double> (n - 1) / static_cast<double> (count - 1);
        return { maximum, maximum / static_cast<double> (n - 1) };
    }

    return { 1.0, count >= 2 ? 1.0 / static_cast<double> (count - 1) : 0.0 };
}

void ParameterSlider::bindToParameter (juce::AudioParameterFloatTavrik& p)
{
    parameter = &p;
    setSliderStyle (juce::Slider::RotaryVerticalDrag);

    textFromValueFunction = [&p] (double value) {
        return juce::String (p.valueText (static_cast<float> (value), 100));
    };

    const auto range = rangeFor (p.getKind(), p.getCount(), p.getNumModeNames());
    setRange (0.0, range.maximum, range.interval);

    setTextBoxStyle (juce::Slider::TextBoxBelow, true, 100, 20);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xFF909090));

    setVelocityBasedMode (false);
    setVelocityModeParameters (1.0, 1, 0.0, false);

    // Alt held when a drag begins makes that whole drag ten times finer.
    onDragStart = [this] {
        setMouseDragSensitivity (juce::ModifierKeys::getCurrentModifiers().isAltDown() ? fineDragPixels
                                                                                       : normalDragPixels);
    };

    setDoubleClickReturnValue (true, static_cast<double> (p.getDefaultNormalisedValue()),
                               juce::ModifierKeys::ctrlModifier);
}
