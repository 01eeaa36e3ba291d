#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <map>
#include <memory>

namespace juce
{

/** One stereo frame, passed by value through the per-sample hook. */
struct StereoSample
{
    float left = 0.0f;
    float right = 0.0f;
};

/**
    Processor base class: turns JUCE's block callback into a per-frame stereo
    callback with lazily scheduled recalculation, an optional oversampling
    stage around the frame loop, and the settings document that forms the
    plug-in state.

    Derived classes implement recalculate() and processStereoSample(); both
    run on the audio thread only.
*/
class AudioProcessorTavrik : public AudioProcessor
{
public:
    /** What the settings document records about the product that saves it. */
    struct ProductAttributes
    {
        String name;    // the "plugin" attribute
        String version; // the "pluginversion" attribute
    };

    explicit AudioProcessorTavrik (const BusesProperties& buses, ProductAttributes product = {});
    ~AudioProcessorTavrik() override;

    void prepareToPlay (double sampleRateFromHost, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (AudioBuffer<float>& buffer, MidiBuffer& midi) override;
    using AudioProcessor::processBlock;

    void getStateInformation (MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Recomputes everything that depends on settings or on the sample rate. */
    virtual void recalculate() = 0;

    /** Processes one frame at the processing rate. */
    virtual StereoSample processStereoSample (StereoSample input) = 0;

    /** Called once per block, before any frame is processed. */
    virtual void beginBlock (AudioBuffer<float>& buffer, int processingFrameCount);

    /** Rebuilds the oversampler when the oversampling factor has changed. */
    void updateOversampler (int numChannels);

    /** Inserts or replaces an attribute that the settings document carries. */
    void setExtraAttribute (const String& name, const String& value);

    /** Largest processing-rate frame count handed to beginBlock() in one go. */
    static constexpr int maxProcessingFrames = 0x80000;

protected:
    // Written on the audio thread (by the derived class's recalculate()), and
    // atomic so that other threads may read it too; relaxed loads and stores
    // cost what plain ones do.
    std::atomic<double> sampleRate { 96000.0 };
    int refreshCounter = 0;
    std::atomic<bool> needsRecalculation { true };
    std::map<String, String> extraAttributes;
    int oversamplingFactor = 1;
    float builtOversamplingFactor = 1.0f;
    std::unique_ptr<dsp::Oversampling<float>> oversampler;
    int64 maxBlockSize = 32768;

private:
    const ProductAttributes productAttributes;

    // Held by the two state calls and setExtraAttribute only, never by the
    // audio thread: a host may save on one thread while it loads on another.
    CriticalSection stateLock;

    void processChunk (AudioBuffer<float>& buffer, int startFrame, int numFrames,
                       int totalInputs, int totalOutputs);
    void runFrames (float* left, float* right, const float* rightIn, int numFrames,
                    int totalInputs, int totalOutputs) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessorTavrik)
};

static_assert (std::atomic<double>::is_always_lock_free, "the audio thread must not lock to publish the rate");

} // namespace juce
