#include "editor/MurlaneAudioProcessorEditor.h"
#include "plugin/MurlaneAudioProcessor.h"
#include "MurlaneIdentity.h"

MurlaneAudioProcessorEditor::MurlaneAudioProcessorEditor (MurlaneAudioProcessor& processorToEdit)
    : AudioProcessorEditor (processorToEdit),
      amountLabel ({}, {}),
      audioProcessor (processorToEdit)
{
    const auto truncated = [] (float v) { return static_cast<int> (v); };

    amountLabel.setText ("Amount", juce::dontSendNotification);
    amountLabel.setBounds (truncated (layoutMargin), truncated (layoutMargin + headerHeight),
                           230, truncated (labelHeight));
    amountLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (amountLabel);

    modeSlider.setBounds (truncated (layoutMargin), truncated (layoutMargin + headerHeight + labelHeight),
                          230, truncated (sliderHeight));
    modeSlider.bindToParameter (audioProcessor.getModeParameter());
    modeSlider.addListener (this);
    addAndMakeVisible (modeSlider);

    setLookAndFeel (&editorLookAndFeel);
    setSize (windowWidth, windowHeight);

    // Show the parameter from the first paint on, not only after the first
    // timer tick: a drag that starts before then would otherwise start from 0.
    showParameterValue();
    startTimer (timerPeriodMs);
}

MurlaneAudioProcessorEditor::~MurlaneAudioProcessorEditor()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

void MurlaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();

    g.fillAll (juce::Colour (0xFF303030));

    g.setColour (juce::Colour (0xFF000000));
    g.fillRect (0, 0, w, 35);

    g.setColour (juce::Colour (0xFFE0E0E0));
    g.setFont (20.0f);
    g.drawFittedText ("Tavrik's Murlane", 0, 5, w, 25, juce::Justification::centred, 1, 0.0f);

    g.setFont (12.5f);
    g.setColour (juce::Colour (0xFF606060));
    g.drawFittedText (juce::String::formatted ("version %d", murlane::identity::buildNumber),
                      0, h - 20, w - 5, 20, juce::Justification::right, 1, 0.0f);
}

void MurlaneAudioProcessorEditor::resized()
{
    // The layout is fixed in the constructor.
}

void MurlaneAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    auto* parameterSlider = dynamic_cast<ParameterSlider*> (slider);

    if (parameterSlider == nullptr || parameterSlider->getParameter() == nullptr)
        return;

    auto& parameter = *parameterSlider->getParameter();
    const float v = static_cast<float> (parameterSlider->getValue());

    // The two halves of setValueNotifyingHost: store, then tell the host and
    // the other listeners. No gesture is sent; each step of a drag is a change.
    static_cast<juce::AudioProcessorParameter&> (parameter).setValue (v);
    parameter.sendValueChangedMessageToListeners (v);
}

void MurlaneAudioProcessorEditor::timerCallback()
{
    showParameterValue();
    repaint();
}

void MurlaneAudioProcessorEditor::showParameterValue()
{
    // Without notification: the slider snaps and clamps the value for display,
    // and nothing is written back to the parameter.
    modeSlider.setValue (static_cast<double> (audioProcessor.getModeParameter().get()), juce::dontSendNotification);
}
