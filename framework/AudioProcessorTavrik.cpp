/*
 * Drives a derived class's per-frame stereo hook from the host's block callback. processBlock
 * rebuilds the oversampler when the factor has changed, then cuts the host block into chunks. For
 * each chunk, channels that are outputs only are cleared and the chunk is shown to beginBlock.
 * runFrames then processes it, either at the host rate or inside the oversampler's upsampled
 * buffer between processSamplesUp and processSamplesDown. runFrames limits the inputs and calls
 * recalculate whenever needsRecalculation is set or the frame counter wraps. It then writes each
 * returned frame back in place.
 */
#include "AudioProcessorTavrik.h"

#include <cmath>
#include <utility>

namespace juce
{

namespace
{
    // Input limits of the sample driver. The right channel's lower bound is
    // deliberately narrower than the left one's; a NaN becomes the lower bound.
    inline float limitLeftInput (float x) noexcept
    {
        if (! (x >= -30.0f))
            return -30.0f;

        return x > 20.0f ? 20.0f : x;
    }

    inline float limitRightInput (float x) noexcept
    {
        if (! (x >= -20.0f))
            return -20.0f;

        return x > 20.0f ? 20.0f : x;
    }
}

AudioProcessorTavrik::AudioProcessorTavrik (const BusesProperties& buses, ProductAttributes product)
    : AudioProcessor (buses),
      productAttributes (std::move (product))
{
}

AudioProcessorTavrik::~AudioProcessorTavrik()
{
    oversampler.reset();
}

void AudioProcessorTavrik::prepareToPlay (double, int maximumExpectedSamplesPerBlock)
{
    // Only recorded here: the oversampler is prepared with this size when updateOversampler next
    // rebuilds it, which happens only after the factor has changed.
    maxBlockSize = static_cast<int64> (maximumExpectedSamplesPerBlock);
    needsRecalculation = true;
}

void AudioProcessorTavrik::releaseResources()
{
}

void AudioProcessorTavrik::beginBlock (AudioBuffer<float>&, int)
{
}

void AudioProcessorTavrik::updateOversampler (int numChannels)
{
    // Both start at 1, so no oversampler exists until the factor first differs from 1; the float
    // is truncated for the comparison.
    if (static_cast<int> (builtOversamplingFactor) == oversamplingFactor)
        return;

    builtOversamplingFactor = static_cast<float> (oversamplingFactor);
    oversampler.reset();

    size_t order = 0;

    // order counts the halvings until the factor is at most 1. Factor 4 gives 4, 2, so order 2;
    // factor 3 gives 3, 1.5, also order 2, that is four times the rate.
    for (auto f = builtOversamplingFactor; f > 1.0f; f *= 0.5f)
        ++order;

    // The oversampler needs at least one channel to work on.
    const auto channels = static_cast<size_t> (jmax (1, numChannels));

    oversampler = std::make_unique<dsp::Oversampling<float>> (channels, order,
                                                              dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                              true, false);
    oversampler->reset();
    oversampler->initProcessing (static_cast<size_t> (jmax ((int64) 1, maxBlockSize)));

    // The filters' delay is reported to the host as the processor's latency.
    setLatencySamples (static_cast<int> (oversampler->getLatencyInSamples()));
}

void AudioProcessorTavrik::processBlock (AudioBuffer<float>& buffer, MidiBuffer&)
{
    ScopedNoDenormals noDenormals;

    const auto totalInputs = getTotalNumInputChannels();
    const auto totalOutputs = getTotalNumOutputChannels();
    const auto numFrames = buffer.getNumSamples();

    updateOversampler (buffer.getNumChannels());

    // A host block is handled in pieces small enough for the processing-rate
    // cap and, when oversampling, for the size the oversampler was prepared
    // for; every frame of the host block is processed.
    auto hostFramesPerChunk = jmax (1, maxProcessingFrames / jmax (1, oversamplingFactor));

    if (oversampler != nullptr && oversamplingFactor != 1)
        hostFramesPerChunk = (int) jlimit ((int64) 1, (int64) hostFramesPerChunk, maxBlockSize);

    if (numFrames <= hostFramesPerChunk)
    {
        processChunk (buffer, 0, numFrames, totalInputs, totalOutputs);
        return;
    }

    for (int start = 0; start < numFrames; start += hostFramesPerChunk)
        processChunk (buffer, start, jmin (hostFramesPerChunk, numFrames - start), totalInputs, totalOutputs);
}

void AudioProcessorTavrik::processChunk (AudioBuffer<float>& buffer, int startFrame, int numFrames,
                                         int totalInputs, int totalOutputs)
{
    const auto numChannels = buffer.getNumChannels();
    // This is the chunk's length at the processing rate, capped at maxProcessingFrames. It equals
    // numFrames when the factor is 1, and the frames then run at the host rate even though an
    // oversampler exists.
    const auto processingFrames = jmin (maxProcessingFrames,
                                        static_cast<int> (std::round (static_cast<float> (oversamplingFactor)
                                                                      * static_cast<float> (numFrames))));
    const bool oversampled = processingFrames != numFrames;

    // Output channels with no input behind them are zeroed for this chunk's frames only, so
    // processing starts from silence rather than earlier contents.
    for (int channel = totalInputs; channel < jmin (totalOutputs, numChannels); ++channel)
        buffer.clear (channel, startFrame, numFrames);

    if (startFrame == 0 && numFrames == buffer.getNumSamples())
    {
        beginBlock (buffer, processingFrames);
    }
    else
    {
        // Present the piece to the hook as a block of its own.
        AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), numChannels, startFrame, numFrames);
        beginBlock (piece, processingFrames);
    }

    if (numChannels < 1)
        return;

    if (! oversampled || oversampler == nullptr)
    {
        // Channel 1 serves as both the right output and the right input, so frames are processed
        // in place; a mono buffer passes null for both.
        runFrames (buffer.getWritePointer (0, startFrame),
                   numChannels > 1 ? buffer.getWritePointer (1, startFrame) : nullptr,
                   numChannels > 1 ? buffer.getReadPointer (1, startFrame) : nullptr,
                   numFrames, totalInputs, totalOutputs);
        return;
    }

    dsp::AudioBlock<float> hostBlock (buffer.getArrayOfWritePointers(),
                                      static_cast<size_t> (numChannels),
                                      static_cast<size_t> (startFrame),
                                      static_cast<size_t> (numFrames));

    // The oversampler was built for the channel count of an earlier block;
    // never hand it more channels than it has buffers for.
    const auto osChannels = jmin (hostBlock.getNumChannels(), oversampler->numChannels);
    auto hostSubset = hostBlock.getSubsetChannelBlock (0, osChannels);

    // Frames run on the oversampler's own upsampled buffer. processSamplesDown then filters the
    // result back into the same host channels. Channels past osChannels keep what they held.
    auto upBlock = oversampler->processSamplesUp (hostSubset);
    const auto upFrames = static_cast<int> (upBlock.getNumSamples());

    if (upFrames > 0 && upBlock.getNumChannels() > 0)
    {
        const bool hasRight = upBlock.getNumChannels() > 1;
        runFrames (upBlock.getChannelPointer (0),
                   hasRight ? upBlock.getChannelPointer (1) : nullptr,
                   hasRight ? upBlock.getChannelPointer (1) : nullptr,
                   upFrames, totalInputs, totalOutputs);
    }

    oversampler->processSamplesDown (hostSubset);
}

void AudioProcessorTavrik::runFrames (float* left, float* right, const float* rightIn, int numFrames,
                                      int totalInputs, int totalOutputs) noexcept
{
    // A mono input feeds the left sample to both sides; with one output, the right result is
    // dropped.
    const bool stereoIn = totalInputs > 1 && rightIn != nullptr;
    const bool stereoOut = totalOutputs > 1 && right != nullptr;

    for (int i = 0; i < numFrames; ++i)
    {
        StereoSample frame;
        frame.left = limitLeftInput (left[i]);
        frame.right = stereoIn ? limitRightInput (rightIn[i]) : frame.left;

        // The counter wraps at 65536, so recalculate also runs once every 65536 frames even when
        // nothing set the flag.
        refreshCounter = (refreshCounter + 1) & 0xffff;

        if (needsRecalculation.load (std::memory_order_acquire) || refreshCounter == 0)
        {
            // The flag is cleared before recalculate runs, so a request made while it runs
            // triggers another recalculation on the next frame.
            needsRecalculation.store (false, std::memory_order_release);
            recalculate();
        }

        const auto out = processStereoSample (frame);

        left[i] = out.left;

        if (stereoOut)
            right[i] = out.right;
    }
}

} // namespace juce
