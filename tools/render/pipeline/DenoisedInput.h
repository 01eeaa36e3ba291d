#pragma once

// The input as the chain reads it with --denoise: every frame through the
// noise reduction (denoise/NoiseReduction.h), with the stage's latency taken
// back out, so that the chain gets as many frames as the file holds, each at
// its own place, in the same blocks as without the stage. What checks and
// measures the file as it is gets each frame read before the stage.

#include "denoise/NoiseReduction.h"
#include "tools/render/input/AudioFileInput.h"

#include <functional>

namespace murlane::render
{

class DenoisedInput final : public AudioFileInput
{
public:
    /** Frames as read from the file (planar channels, their count). */
    using Observer = std::function<void (const float* const*, int)>;

    /** Reads from source, which stays the caller's and must outlive this;
        observer (may be empty) gets the frames as read; then they are
        multiplied by gain (the levelling before the chain) and go through
        the stage. Throws as NoiseReduction's constructor does. */
    DenoisedInput (AudioFileInput& source, denoise::Strength strength, Observer observer, float gain = 1.0f);

    juce::Result read (float* const* channels, int numFrames, int& framesRead) override;

private:
    AudioFileInput& source;
    denoise::NoiseReduction stage;
    Observer observer;
    const float gain;
    int framesToSkip; // the stage's output before the input's first frame
    int tailToFeed;   // frames of silence that bring the input's last frames out
    bool sourceEnded = false;
};

} // namespace murlane::render
