/*
 * MeasuredOutput passes each chunk to whichever of meter, forecast and writer it was given, in
 * that order, and turns a writer failure into cannotWrite's result. DeliveryStage places the
 * limiter in front of a MeasuredOutput. At finish it drains the limiter's delayed frames through
 * that output before finishing the writer.
 */
#include "ChainOutputs.h"

namespace murlane::render
{

MeasuredOutput::MeasuredOutput (loudness::LoudnessMeter* meterToUse, AudioFileWriter* writerToUse, WriteFailure cannotWriteToUse,
                                loudness::LimitingForecast* forecastToUse)
    : meter (meterToUse), writer (writerToUse), cannotWrite (std::move (cannotWriteToUse)), forecast (forecastToUse)
{
}

juce::Result MeasuredOutput::take (juce::AudioBuffer<float>& chunk, int numFrames)
{
    if (meter != nullptr)
        meter->addPlanar (chunk.getArrayOfReadPointers(), numFrames);

    if (forecast != nullptr)
        forecast->addPlanar (chunk.getArrayOfReadPointers(), numFrames);

    // The writer comes last, so the meter and forecast have already taken the chunk even when the
    // write fails.
    if (writer != nullptr)
        if (const auto written = writer->write (chunk, numFrames); written.failed())
            return cannotWrite (written.getErrorMessage());

    return juce::Result::ok();
}

juce::Result MeasuredOutput::finish()
{
    if (writer != nullptr)
        if (const auto finished = writer->finish(); finished.failed())
            return cannotWrite (finished.getErrorMessage());

    return juce::Result::ok();
}

// tail is sized to the limiter's latency, so it holds the frames that finish drains.
DeliveryStage::DeliveryStage (int numChannels, double sampleRate, double gainDb, double ceilingDbtp, loudness::LoudnessMeter& meter,
                              AudioFileWriter& writer, WriteFailure cannotWrite)
    : limiter (numChannels, sampleRate, gainDb, ceilingDbtp),
      tail (numChannels, limiter.latencyFrames()),
      output (&meter, &writer, std::move (cannotWrite))
{
}

juce::Result DeliveryStage::take (juce::AudioBuffer<float>& chunk, int numFrames)
{
    // The limiter works in place, and only the ready frames it reports go on to the meter and
    // writer.
    const int ready = limiter.process (chunk.getArrayOfReadPointers(), chunk.getArrayOfWritePointers(), numFrames);
    return output.take (chunk, ready);
}

juce::Result DeliveryStage::finish()
{
    const int ready = limiter.finish (tail.getArrayOfWritePointers());

    // The drained tail is measured and written before the writer is finished; a failure here skips
    // finishing.
    if (const auto taken = output.take (tail, ready); taken.failed())
        return taken;

    return output.finish();
}

} // namespace murlane::render
