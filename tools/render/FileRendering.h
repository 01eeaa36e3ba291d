#pragma once

// Rendering one file: the processor driven the way a host drives the
// plug-in (a mono/mono or stereo/stereo bus layout to match the file, the
// mode parameter set, the sample rate and block size announced before
// prepareToPlay(), then processBlock() on consecutive blocks of exactly N
// frames, the last one shorter), the input read and the output written a
// chunk at a time. Every file gets a processor of its own, so files can be
// rendered on several threads at once.

#include "SignalLevels.h"

#include <juce_core/juce_core.h>

namespace murlane::render
{

struct RenderSettings
{
    float modeValue = 0.0f; // the mode parameter's normalised value
    int blockSize = 512;
    bool showProgress = true;
};

struct FileRenderReport
{
    juce::int64 frames = 0;
    double sampleRate = 0.0;
    int numChannels = 0;
    SignalLevels input, output;
    double seconds = 0.0; // wall-clock time of the render

    /** Things the user is to be told about the input (one sentence each). */
    juce::StringArray notes;
};

/** Renders the input file into the output file. On failure the message is
    one sentence naming the file at fault, and no output was written. */
juce::Result renderFile (const juce::File& input, const juce::File& output, const RenderSettings& settings,
                         FileRenderReport& report);

} // namespace murlane::render
