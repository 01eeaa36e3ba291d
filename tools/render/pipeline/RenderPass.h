#pragma once

// One pass over an input file, a chunk at a time: the chunk is read, measured
// (when a meter is given), run through a fresh processor in consecutive
// blocks of the block size, and handed to what comes after the chain (a
// meter, the delivery stage, the output file). Nothing is kept of a chunk
// once it has passed: memory stays bounded by the chunk size. Samples no
// audio holds are named in a note on the input (see ImplausibleSamples.h).
// With the noise reduction (--denoise), the chain reads the input through it
// (DenoisedInput.h); what is read is checked and measured before it, as it
// is in the file.

#include "FileRendering.h"
#include "tools/render/input/AudioFileInput.h"
#include "tools/render/loudness/LoudnessMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <optional>

namespace murlane::render
{

/** What the chain's output goes to in a pass. */
class ChainOutput
{
public:
    virtual ~ChainOutput() = default;

    /** The chain's output of one chunk (may be changed in place). */
    virtual juce::Result take (juce::AudioBuffer<float>& chunk, int numFrames) = 0;

    /** After the last chunk. */
    virtual juce::Result finish() = 0;
};

struct PassPlan
{
    /** Measures the input before the chain, when given. */
    loudness::LoudnessMeter* inputMeter = nullptr;

    /** false: the input is only read (and measured). */
    bool runChain = true;

    /** The input is multiplied by this after it is measured, before the
        noise reduction and the chain. */
    float inputGain = 1.0f;

    /** The noise reduction in front of the chain, at this strength, when given. */
    std::optional<denoise::Strength> denoise;

    /** Where the chain's output goes, when given. */
    ChainOutput* output = nullptr;

    /** Told the frames of this pass done so far, when given. */
    std::function<void (juce::int64)> advanced;
};

/** Reads the input to its end through the plan; frames counts what was read.
    A failure names the file at fault in one sentence. */
juce::Result runPass (const FilePath& inputFile, AudioFileInput& input, const RenderSettings& settings, const PassPlan& plan,
                      juce::int64& frames);

} // namespace murlane::render
