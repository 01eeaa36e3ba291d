#pragma once

// Samples that no audio holds: beyond +60 dBFS (a magnitude over 1000), or
// not numbers at all (NaN, infinity). Only floating-point files can hold
// them; they come from damage, or from bytes that are no audio read as float
// samples. They are counted as the input is read and named in one note, so
// that none passes on without a word, in bypass or any other mode.

#include <juce_core/juce_core.h>

namespace murlane::render
{

class ImplausibleSamples
{
public:
    /** A magnitude above this cannot be audio (+60 dBFS). */
    static constexpr float largestPlausible = 1000.0f;

    void scan (const float* const* channels, int numChannels, int numFrames) noexcept;

    /** The note about what was found, or empty when nothing was; it says
        where they went: into the effect unchanged, or (beforeNoiseReduction)
        into the noise reduction, which clips them. */
    juce::String note (bool beforeNoiseReduction = false) const;

private:
    juce::int64 tooLoud = 0, notNumbers = 0;
    float loudest = 0.0f;
};

} // namespace murlane::render
