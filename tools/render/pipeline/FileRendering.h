#pragma once

// Rendering one file: the processor driven the way a host drives the
// plug-in (a mono/mono or stereo/stereo bus layout to match the file, the
// mode parameter set, the sample rate and block size announced before
// prepareToPlay(), then processBlock() on consecutive blocks of exactly N
// frames, the last one shorter), the input read and the output written a
// chunk at a time. Every file gets a processor of its own, so files can be
// rendered on several threads at once.
//
// Each chunk goes: input file -> input statistics -> the processor -> the
// stages after the chain (see afterChain() in FileRendering.cpp) -> output
// statistics -> output file.

#include "SignalLevels.h"
#include "tools/render/common/FilePath.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace murlane::render
{

struct RenderSettings
{
    float modeValue = 0.0f; // the mode parameter's normalised value
    int blockSize = 512;
};

/** What is gathered about a file while it is rendered. */
struct FileRenderReport
{
    juce::int64 frames = 0;
    double sampleRate = 0.0;
    int numChannels = 0;
    SignalLevels input, output;
    double seconds = 0.0; // wall-clock time of the render

    /** Things the user is to be told about the input (one sentence each). */
    juce::StringArray notes;

    /** The rendered audio's length in seconds. */
    double audioSeconds() const { return sampleRate > 0.0 ? (double) frames / sampleRate : 0.0; }
};

/** Told how a render advances (e.g. to show progress). */
class RenderObserver
{
public:
    virtual ~RenderObserver() = default;

    /** The input is open: its rate, and its length when that is known. */
    virtual void started (std::optional<juce::int64> expectedFrames, double sampleRate) = 0;
    virtual void advanced (juce::int64 framesDone) = 0;
    virtual void finished (bool completed) = 0;
};

/** Renders the input file into the output file. On failure the message is
    one sentence naming the file at fault, and no output was written. */
juce::Result renderFile (const FilePath& input, const FilePath& output, const RenderSettings& settings,
                         FileRenderReport& report, RenderObserver* observer = nullptr);

} // namespace murlane::render
