#pragma once

// What the chain's output goes to in a pass (see RenderPass.h): measured and
// (when a writer is given) written; or first through the delivery stage.

#include "RenderPass.h"
#include "tools/render/loudness/LimitingForecast.h"
#include "tools/render/loudness/LoudnessMeter.h"
#include "tools/render/loudness/TruePeakLimiter.h"
#include "tools/render/output/AudioFileWriter.h"

#include <functional>

namespace murlane::render
{

/** Makes the message of a failed write from its reason. */
using WriteFailure = std::function<juce::Result (const juce::String& reason)>;

/** The chain's output measured (and, with a forecast, watched for what
    limiting would take away), and written when a writer is given. */
class MeasuredOutput final : public ChainOutput
{
public:
    /** Any of meter, writer and forecast may be null. */
    MeasuredOutput (loudness::LoudnessMeter* meter, AudioFileWriter* writer, WriteFailure cannotWrite,
                    loudness::LimitingForecast* forecast = nullptr);

    juce::Result take (juce::AudioBuffer<float>& chunk, int numFrames) override;
    juce::Result finish() override;

private:
    loudness::LoudnessMeter* meter;
    AudioFileWriter* writer;
    WriteFailure cannotWrite;
    loudness::LimitingForecast* forecast;
};

/** The delivery stage: gain and true-peak limiter, then the meter and the
    writer. The limiter gives back as many frames as it takes, delayed by
    its latency; the last ones come out at the end. The meter need not
    measure the true peak: the limiter does, on what it gives out. */
class DeliveryStage final : public ChainOutput
{
public:
    DeliveryStage (int numChannels, double sampleRate, double gainDb, double ceilingDbtp, loudness::LoudnessMeter& meter,
                   AudioFileWriter& writer, WriteFailure cannotWrite);

    juce::Result take (juce::AudioBuffer<float>& chunk, int numFrames) override;
    juce::Result finish() override;

    /** The true peak of what was written (the limiter measures its output). */
    double truePeakDbtp() const { return limiter.truePeakDbtp(); }

private:
    loudness::TruePeakLimiter limiter;
    juce::AudioBuffer<float> tail;
    MeasuredOutput output;
};

} // namespace murlane::render
