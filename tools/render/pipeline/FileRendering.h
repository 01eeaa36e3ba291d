#pragma once

// Rendering one file: the processor driven the way a host drives the
// plug-in (a mono/mono or stereo/stereo bus layout to match the file, the
// mode parameter set, the sample rate and block size announced before
// prepareToPlay(), then processBlock() on consecutive blocks of exactly N
// frames, the last one shorter), the input read and the output written a
// chunk at a time. Every file gets a processor of its own, so files can be
// rendered on several threads at once.
//
// Each chunk goes: input file -> input measurement -> (with --denoise, the
// noise reduction: DenoisedInput.h) -> the processor -> the stage after the
// chain -> output measurement -> output file (see FileRender.h for the
// passes, RenderPass.h for one pass).
//
// With a loudness target the file is rendered twice or more: first to
// measure what the chain makes of it (nothing written), then with the gain
// that reaches the target through the true-peak limiter, measured as it is
// written; before those, unless --no-prelevel, the input is read once to
// measure it, and every render then levels it before the chain. The chain is deterministic, so the second render sees the same
// samples; memory stays bounded by the chunk size whatever the file's length.
// A lossy output is then decoded and measured, and encoded again where the
// decoded file misses the target (see loudness/EncodeCheck.h).

#include "denoise/NoiseReduction.h"
#include "tools/render/common/FilePath.h"
#include "tools/render/common/MediaTags.h"
#include "tools/render/loudness/LoudnessFigures.h"
#include "tools/render/loudness/LoudnessTarget.h"
#include "tools/render/output/OutputFormat.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace murlane::render
{

/** --target: the loudness the output is brought to, and the true-peak ceiling. */
struct DeliverySettings
{
    loudness::LoudnessTarget target;
    double ceilingDbtp = loudness::defaultTruePeakCeiling;

    /** The input brought to the level the chain is made for first
        (loudness/PrelevelGain.h); false: --no-prelevel. */
    bool prelevel = true;
};

struct RenderSettings
{
    float modeValue = 0.0f; // the mode parameter's normalised value
    int blockSize = 512;

    /** Loudness, peak and RMS of the input and the output (the summary line,
        the report); off only when nothing would show them. */
    bool measureLoudness = true;

    /** The true peak as well (it costs more than the rest of the
        measurement: see docs/loudness.md). With a delivery stage the true
        peak of what is written is measured anyway: the ceiling is checked
        there. */
    bool measureTruePeak = false;

    /** false: the input is measured, nothing rendered or written (--measure). */
    bool renderOutput = true;

    std::optional<DeliverySettings> delivery;

    /** The output's format options (--bits, --bitrate, --mono, --id3v2.4). */
    OutputOptions output;

    /** What the command line changes of the tags the input carries. */
    TagChanges tags;

    /** --denoise: the noise reduction in front of the chain, at this
        strength (not used by a measure-only run). */
    std::optional<denoise::Strength> denoise;

    /** The output's software tag; empty: the program's name and version, and
        the noise reduction's option when it ran (programText()); with
        --skip-done, what the output was made from (cli/DoneRecord.h). */
    std::string softwareTag;
};

/** How the delivery stage went for a file. */
struct DeliveryOutcome
{
    double targetLufs = 0.0; // for this file's channel count
    double gainDb = 0.0;
    bool reached = false;
    std::string note; // why it was not reached; with one gain for many files, what they reached together

    /** One gain for many files (--album): how many, and their loudness together. */
    int albumFiles = 0;
    double albumLufs = loudness::minusInfinity;

    /** The gain that levelled the input before the chain, when it was levelled. */
    std::optional<double> prelevelDb;
};

/** What is gathered about a file while it is rendered. */
struct FileRenderReport
{
    juce::int64 frames = 0;
    double sampleRate = 0.0;
    int numChannels = 0;

    /** The input's and (when rendered) the output's figures, when measured. */
    std::optional<loudness::LoudnessFigures> input, output;

    /** Why the figures were not measured, where they could not be (a sample
        rate the loudness meter does not take). */
    juce::String notMeasured;

    /** With a loudness target. */
    std::optional<DeliveryOutcome> delivery;

    /** The noise reduction's strength, when the chain got the input through it. */
    std::optional<denoise::Strength> denoise;

    double seconds = 0.0; // wall-clock time of the render

    /** Things the user is to be told about the input (one sentence each). */
    juce::StringArray notes;

    /** Things the user is to be told about the output (what its format
        cannot hold of the tags, say). */
    juce::StringArray outputNotes;

    /** Which part of the input was rendered, where it holds more than one stream. */
    juce::String source;

    /** --mono: the input was stereo, mixed down. */
    bool mixedToMono = false;

    /** A lossy output's codec and bit rate ("MP3 128 kbps"), and its rate
        where the encoder took another ("48000 Hz (libsoxr, very high quality)"). */
    juce::String encoding;
    juce::String encodedRate;

    /** A lossy output with a target: the decoded file's figures, and the encodes made. */
    std::optional<loudness::LoudnessFigures> decoded;
    int encodes = 0;

    /** The rendered audio's length in seconds. */
    double audioSeconds() const { return sampleRate > 0.0 ? (double) frames / sampleRate : 0.0; }

    bool missedTarget() const { return delivery.has_value() && ! delivery->reached; }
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

/** Renders the input file into the output file (or, without renderOutput,
    measures the input alone; the output is then not used). On failure the
    message is one sentence naming the file at fault, and no output was
    written. A loudness target that was not reached is no failure: the output
    is written and the report's delivery says why. */
juce::Result renderFile (const FilePath& input, const FilePath& output, const RenderSettings& settings,
                         FileRenderReport& report, RenderObserver* observer = nullptr);

} // namespace murlane::render
