#pragma once

// --mono: a stereo input heard as one channel, the mean of its two (in single
// precision, (left + right) / 2), before the chain; the chain then runs mono,
// and a loudness target takes its mono figure.

#include "AudioFileInput.h"

#include <memory>
#include <vector>

namespace murlane::render
{

class MonoMixdown final : public AudioFileInput
{
public:
    /** Takes a stereo input (any other is given back as it is). */
    static std::unique_ptr<AudioFileInput> wrap (std::unique_ptr<AudioFileInput> input);

    juce::Result read (float* const* channels, int numFrames, int& framesRead) override;

private:
    explicit MonoMixdown (std::unique_ptr<AudioFileInput> stereo);

    std::unique_ptr<AudioFileInput> stereo;
    std::vector<float> right;
};

} // namespace murlane::render
