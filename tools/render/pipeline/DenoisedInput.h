#pragma once

// The input as the chain reads it with --denoise: every frame through the
// noise reduction (denoise/NoiseReduction.h), with the stage's latency taken
// back out, so that the chain gets as many frames as the file holds, each at
// its own place, in the same blocks as without the stage. The input meter
// still measures the file as it is: each frame read is handed to it before
// the stage.

#include "denoise/NoiseReduction.h"
#include "tools/render/input/AudioFileInput.h"
#include "tools/render/loudness/LoudnessMeter.h"

namespace murlane::render
{

class DenoisedInput final : public AudioFileInput
{
public:
    /** Reads from source, which stays the caller's and must outlive this.
        inputMeter (may be null) measures the frames as read. Throws as
        NoiseReduction's constructor does. */
    DenoisedInput (AudioFileInput& source, denoise::Strength strength, loudness::LoudnessMeter* inputMeter);

    juce::Result read (float* const* channels, int numFrames, int& framesRead) override;

private:
    AudioFileInput& source;
    denoise::NoiseReduction stage;
    loudness::LoudnessMeter* meter;
    int framesToSkip; // the stage's output before the input's first frame
    int tailToFeed;   // frames of silence that bring the input's last frames out
    bool sourceEnded = false;
};

} // namespace murlane::render
