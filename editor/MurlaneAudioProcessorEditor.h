#pragma once

#include "editor/ParameterSlider.h"
#include "editor/TavrikLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

class MurlaneAudioProcessor;

/**
    The plug-in window: title band, the "Amount" caption, the mode knob with
    its value box, and the version line. The knob writes the mode parameter
    when the user moves it; a timer reads host changes back three times a
    second without writing anything.
*/
class MurlaneAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::Slider::Listener,
                                    public juce::Timer
{
public:
    explicit MurlaneAudioProcessorEditor (MurlaneAudioProcessor& processorToEdit);
    ~MurlaneAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void sliderValueChanged (juce::Slider* slider) override;
    void timerCallback() override;

    static constexpr int windowWidth = 250;
    static constexpr int windowHeight = 250;
    static constexpr int timerPeriodMs = 333;

    ParameterSlider& getModeSlider() noexcept { return modeSlider; }
    juce::Label& getAmountLabel() noexcept { return amountLabel; }

private:
    juce::Label amountLabel;
    ParameterSlider modeSlider;
    MurlaneAudioProcessor& audioProcessor;
    TavrikLookAndFeel editorLookAndFeel;
    float labelHeight = 17.0f;
    float layoutMargin = 10.0f;
    float headerHeight = 40.0f;
    float sliderHeight = 115.0f;

    void showParameterValue();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MurlaneAudioProcessorEditor)
};
