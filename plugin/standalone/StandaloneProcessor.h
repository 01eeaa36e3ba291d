#pragma once

// The processor the live program plays: Murlane's, unchanged (its name, its
// state, its window), with the noise reduction (denoise/NoiseReduction.h) in
// front of the chain while the window's "Reduce room noise" switch is on.
// Off, the chain gets the input directly: the program sounds, and lags, as it
// always did. On, the voice lags by the stage's latency (about 20 ms).
//
// The stage runs all the time, off too (its cost is small: see
// docs/measurements.md), so that it knows the room when it is switched on; a
// switch moves the chain's input from the one to the other along a straight
// line over 10 ms, so that it neither clicks nor drops out.
//
// processBlock() allocates nothing and takes no lock; prepareToPlay() makes
// the stage for the device's rate and the bus's channels.

#include "denoise/NoiseReduction.h"
#include "plugin/MurlaneAudioProcessor.h"

#include <atomic>
#include <memory>

namespace murlane::standalone
{

class StandaloneProcessor final : public MurlaneAudioProcessor
{
public:
    StandaloneProcessor();
    ~StandaloneProcessor() override;

    void prepareToPlay (double sampleRateFromHost, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using MurlaneAudioProcessor::processBlock;

    /** The switch; any thread. Takes effect at the next block. */
    void setRoomNoiseReduction (bool shouldReduce) noexcept { reduce.store (shouldReduce, std::memory_order_relaxed); }
    bool getRoomNoiseReduction() const noexcept { return reduce.load (std::memory_order_relaxed); }

    /** How long a switch takes. */
    static constexpr double switchSeconds = 0.010;

private:
    std::unique_ptr<denoise::NoiseReduction> stage;
    juce::AudioBuffer<float> reduced; // the stage's output
    std::atomic<bool> reduce { false };
    float share = 0.0f; // of the stage's output in the chain's input: 0 off, 1 on (audio thread)
    float step = 1.0f;  // the change of share per frame during a switch
};

} // namespace murlane::standalone
