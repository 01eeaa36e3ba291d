// A base for test processors on the framework: stereo in and out, and the
// plain answers (no MIDI, no tail, no editor, one unnamed program) that every
// juce::AudioProcessor must give, so that a test processor only writes its hooks.
#pragma once

#include "framework/AudioProcessorTavrik.h"

namespace murlane::test
{

class TestProcessorBase : public juce::AudioProcessorTavrik
{
public:
    TestProcessorBase()
        : AudioProcessorTavrik (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
};

} // namespace murlane::test
