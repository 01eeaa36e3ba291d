#include "FileRendering.h"
#include "FileRender.h"
#include "tools/render/loudness/GainSearch.h"

namespace murlane::render
{

namespace
{

    /** Measures the chain's output, then renders with the gain that reaches
        the target until the search is done; the last render stands. */
    juce::Result deliver (FileRender& render, const DeliverySettings& delivery)
    {
        if (const auto measured = render.measureChain(); measured.failed())
            return measured;

        const double target = delivery.target.lufsFor (render.report().numChannels);
        loudness::GainSearch search (target, delivery.ceilingDbtp);

        const auto forecast = [&render] (double gainDb) { return render.limitingChangeDb (gainDb); };

        for (auto step = search.start (render.chainLoudness(), forecast, render.report().audioSeconds());;)
        {
            if (const auto rendered = render.renderWithGain (step.gainDb); rendered.failed())
                return rendered;

            step = search.next (*render.report().output);

            if (step.finished)
            {
                render.report().delivery = DeliveryOutcome { target, step.gainDb, step.reached, step.note };
                return render.commit();
            }
        }
    }

    juce::Result renderWith (FileRender& render, const RenderSettings& settings)
    {
        if (const auto opened = render.open(); opened.failed())
            return opened;

        if (! settings.renderOutput)
        {
            const auto measured = render.measureInput();

            if (measured.wasOk())
                render.finishReport();

            return measured;
        }

        if (settings.delivery.has_value())
            return deliver (render, *settings.delivery);

        if (const auto rendered = render.renderPlain(); rendered.failed())
            return rendered;

        return render.commit();
    }

} // namespace

juce::Result renderFile (const FilePath& inputFile, const FilePath& outputFile, const RenderSettings& settings,
                         FileRenderReport& report, RenderObserver* observer)
{
    FileRender render (inputFile, outputFile, settings, observer);
    const auto result = renderWith (render, settings);
    report = render.report();
    return result;
}

} // namespace murlane::render
