#pragma once

#include "framework/AudioProcessorTavrik.h"
#include "framework/AudioParameterFloatTavrik.h"
#include "plugin/VoiceChain.h"

#include <atomic>
#include <memory>

/**
    The voice processor: one mode parameter and a fixed chain of cells
    (high-pass, gate, mid/side narrowing, treble and low lifts, compressor,
    output shaper) whose constants come from the selected mode.
*/
class MurlaneAudioProcessor : public juce::AudioProcessorTavrik
{
public:
    MurlaneAudioProcessor();
    ~MurlaneAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRateFromHost, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void recalculate() override;
    juce::StereoSample processStereoSample (juce::StereoSample input) override;

    juce::AudioParameterFloatTavrik& getModeParameter() const noexcept { return *modeParameter; }

    /** The mode in force: 0 "bypass", 1 "Gentle", 2 "Medium", 3 "Powerful", 4 to 9 unnamed.
        Any thread may ask; the audio thread changes it. */
    int getModeIndexInForce() const noexcept { return modeIndex.load (std::memory_order_relaxed); }

    /** The sample rate the chain is designed for (host rate once a plausible one was seen).
        Any thread may ask; the audio thread changes it. */
    double getDesignSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }

private:
    juce::AudioParameterFloatTavrik* modeParameter = nullptr;
    std::atomic<int> modeIndex { 2 }; // written and read on the audio thread, read by others

    std::unique_ptr<murlane::StereoPeakFilter> highPeak;
    std::unique_ptr<murlane::StereoPeakFilter> lowPeak;
    std::unique_ptr<murlane::StereoGainCell> compressorCell;
    std::unique_ptr<murlane::StereoGainCell> gateCell;
    juce::IIRFilter highPassLeft;
    juce::IIRFilter highPassRight;

    murlane::VoiceChain chain() noexcept;
    void loadModeSettings (double processingRate, float processingRateFloat);
    juce::StereoSample runChain (juce::StereoSample input) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MurlaneAudioProcessor)
};
