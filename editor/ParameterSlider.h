#pragma once

#include "framework/AudioParameterFloatTavrik.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>

/**
    A rotary slider bound to one AudioParameterFloatTavrik: its range and steps
    follow the parameter's positions, its text box shows the parameter's value
    text, and a double-click or Ctrl-click returns it to the parameter's default.
*/
class ParameterSlider : public juce::Slider
{
public:
    ParameterSlider();

    /** Binds the slider to a parameter; called once. */
    void bindToParameter (juce::AudioParameterFloatTavrik& p);

    /** The bound parameter, or nullptr before bindToParameter. */
    juce::AudioParameterFloatTavrik* getParameter() const noexcept { return parameter; }

    /** The slider range that a parameter's kind, count and number of mode
        names give; the minimum is always 0. */
    struct Range
    {
        double maximum = 1.0;
        double interval = 0.0;
    };

    static Range rangeFor (int kind, int count, std::size_t numModeNames) noexcept;

    static constexpr int normalDragPixels = 250;
    static constexpr int fineDragPixels = 2500;

private:
    juce::AudioParameterFloatTavrik* parameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSlider)
};
