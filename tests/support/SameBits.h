// Bit-for-bit comparison of samples: two floats are the same when their bit
// patterns are (so -0 differs from +0 and a NaN equals only the same NaN).
#pragma once

#include "plugin/FloatBits.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

#include <vector>

namespace murlane::test
{

inline bool sameBits (float a, float b) noexcept
{
    return bitsOf (a) == bitsOf (b);
}

/** Passes when both hold the same number of samples with the same bits;
    otherwise names the first sample that differs. */
inline ::testing::AssertionResult sameBits (const float* expected, std::size_t expectedSize,
                                            const float* actual, std::size_t actualSize)
{
    if (expectedSize != actualSize)
        return ::testing::AssertionFailure() << actualSize << " samples, expected " << expectedSize;

    for (std::size_t i = 0; i < expectedSize; ++i)
        if (! sameBits (expected[i], actual[i]))
            return ::testing::AssertionFailure() << "sample " << i << ": " << actual[i] << ", expected " << expected[i];

    return ::testing::AssertionSuccess();
}

/** Audio as one vector per channel. */
using Channels = std::vector<std::vector<float>>;

/** Passes when both have the same channels and every sample has the same bits. */
inline ::testing::AssertionResult sameBits (const Channels& expected, const Channels& actual)
{
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << "channel count " << actual.size() << ", expected " << expected.size();

    for (std::size_t c = 0; c < expected.size(); ++c)
        if (auto result = sameBits (expected[c].data(), expected[c].size(), actual[c].data(), actual[c].size()); ! result)
            return result << " (channel " << c << ")";

    return ::testing::AssertionSuccess();
}

/** Passes when both buffers have the same shape and every sample has the same bits. */
inline ::testing::AssertionResult sameBits (const juce::AudioBuffer<float>& expected, const juce::AudioBuffer<float>& actual)
{
    if (expected.getNumChannels() != actual.getNumChannels())
        return ::testing::AssertionFailure() << "channel count " << actual.getNumChannels() << ", expected "
                                             << expected.getNumChannels();

    const auto frames = static_cast<std::size_t> (expected.getNumSamples());
    const auto actualFrames = static_cast<std::size_t> (actual.getNumSamples());

    for (int c = 0; c < expected.getNumChannels(); ++c)
        if (auto result = sameBits (expected.getReadPointer (c), frames, actual.getReadPointer (c), actualFrames); ! result)
            return result << " (channel " << c << ")";

    return ::testing::AssertionSuccess();
}

} // namespace murlane::test
