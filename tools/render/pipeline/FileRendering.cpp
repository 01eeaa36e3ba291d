/*
 * Chooses the sequence of FileRender calls for one file: measure only, a plain render, or delivery
 * to a loudness target with a lossless or a lossy output. Delivery optionally measures and levels
 * the input, measures the chain, then renders again with each gain the search proposes until it
 * finishes, and commits. For lossy outputs each encode is also decoded and measured, and the best
 * one is kept in case a later one misses by more. renderFile() copies the report out whatever the
 * result.
 */
#include "FileRendering.h"
#include "FileRender.h"
#include "tools/render/loudness/EncodeCheck.h"
#include "tools/render/loudness/GainSearch.h"
#include "tools/render/loudness/PrelevelGain.h"
#include "tools/render/output/EncoderTendencies.h"

namespace murlane::render
{

namespace
{

    /** Unless not asked to: the input measured and levelled for the chain
        (prelevelDb: the gain). */
    juce::Result levelInput (FileRender& render, const DeliverySettings& delivery, std::optional<double>& prelevelDb)
    {
        if (! delivery.prelevel)
            return juce::Result::ok();

        if (const auto measured = render.measureInput(); measured.failed())
            return measured;

        // open() has already refused rates the meter does not take, so measureInput() has filled
        // report().input here.
        prelevelDb = loudness::prelevelGainDb (render.report().input->integratedLufs, render.report().numChannels);
        render.levelInput (*prelevelDb);
        return juce::Result::ok();
    }

    /** Measures the input and levels it (unless not asked to), measures the
        chain's output, then renders with the gain that reaches the target
        until the search is done; the last render stands. */
    juce::Result deliver (FileRender& render, const DeliverySettings& delivery)
    {
        std::optional<double> prelevelDb;

        if (const auto levelled = levelInput (render, delivery, prelevelDb); levelled.failed())
            return levelled;

        if (const auto measured = render.measureChain(); measured.failed())
            return measured;

        // The target depends on the channel count, so it is looked up after open() has filled the
        // report.
        const double target = delivery.target.lufsFor (render.report().numChannels);
        loudness::GainSearch search (target, delivery.ceilingDbtp);

        const auto forecast = [&render] (double gainDb) { return render.limitingChangeDb (gainDb); };

        // Each step renders with the step's gain, then the search reads the figures of what was
        // just written. The temporary file holds the last render, so that is what commit() keeps.
        for (auto step = search.start (render.chainLoudness(), forecast, render.report().audioSeconds());;)
        {
            if (const auto rendered = render.renderWithGain (step.gainDb); rendered.failed())
                return rendered;

            step = search.next (*render.report().output);

            if (step.finished)
            {
                // Zero album files and minus infinity: the gain was found for this file alone.
                render.report().delivery = DeliveryOutcome { target, step.gainDb, step.reached, step.note, 0, loudness::minusInfinity, prelevelDb };
                return render.commit();
            }
        }
    }

    /** The same for a lossy output: each encode is decoded and measured, and
        encoded again where the decoded file misses (see EncodeCheck). */
    juce::Result deliverEncoded (FileRender& render, const DeliverySettings& delivery)
    {
        std::optional<double> prelevelDb;

        if (const auto levelled = levelInput (render, delivery, prelevelDb); levelled.failed())
            return levelled;

        if (const auto measured = render.measureChain(); measured.failed())
            return measured;

        auto& report = render.report();
        const double target = delivery.target.lufsFor (report.numChannels);
        const auto& format = render.outputFormat();
        loudness::EncodeCheck check (target, delivery.ceilingDbtp, format.codecName().toStdString(),
                                     tendencyOf (format, report.numChannels));

        const auto forecast = [&render] (double gainDb) { return render.limitingChangeDb (gainDb); };

        for (auto step = check.start (render.chainLoudness(), forecast);;)
        {
            // The check may lower the limiter's ceiling for a step so the decoded file stays under
            // the target's ceiling.
            if (const auto rendered = render.renderWithGain (step.gainDb, nullptr, step.limiterCeilingDbtp); rendered.failed())
                return rendered;

            if (const auto measured = render.measureWritten(); measured.failed())
                return measured;

            // The check judges from both the figures written before encoding and the decoded
            // file's figures.
            step = check.next (*report.output, *report.decoded);

            // The best encode so far is kept, should a later one miss by more.
            if (! step.finished && check.lastWasBest())
                if (const auto keptWritten = render.keepWritten(); keptWritten.failed())
                    return keptWritten;

            if (step.finished)
            {
                // When the encode that stands is not the last one made, the kept copy is put back
                // into the temporary file before commit.
                if (step.standingEncode != check.encodes()) // an earlier encode, kept when it was checked
                    if (const auto restored = render.restoreKept(); restored.failed())
                        return restored;

                report.delivery = DeliveryOutcome { target, step.gainDb, step.reached, step.note, 0, loudness::minusInfinity, prelevelDb };
                report.encodes = check.encodes();
                return render.commit();
            }
        }
    }

    juce::Result renderWith (FileRender& render, const RenderSettings& settings)
    {
        if (const auto opened = render.open(); opened.failed())
            return opened;

        // Measure only: on success the report is completed here. On failure the FileRender's
        // destructor tells the observer the render did not finish.
        if (! settings.renderOutput)
        {
            const auto measured = render.measureInput();

            if (measured.wasOk())
                render.finishReport();

            return measured;
        }

        if (settings.delivery.has_value())
            return render.outputFormat().isLossy() ? deliverEncoded (render, *settings.delivery) : deliver (render, *settings.delivery);

        if (const auto rendered = render.renderPlain(); rendered.failed())
            return rendered;

        return render.commit();
    }

} // namespace

juce::Result renderFile (const FilePath& inputFile, const FilePath& outputFile, const RenderSettings& settings,
                         FileRenderReport& report, RenderObserver* observer)
{
    FileRender render (inputFile, outputFile, settings, observer);
    // The report is copied even when rendering failed, so the figures gathered up to the failure
    // reach the caller.
    const auto result = renderWith (render, settings);
    report = render.report();
    return result;
}

} // namespace murlane::render
