/*
 * renderAlbum() keeps one FileRender per job, at the job's index. A null entry marks a job that
 * has failed, and every later step skips it. The steps run in order: optional input measurement
 * and prelevel gain, then chain measurement, then a gain search that renders every remaining file
 * once per step, then a commit and report for each file.
 */
#include "AlbumRendering.h"
#include "tools/render/common/RenderMessages.h"
#include "tools/render/loudness/GainSearch.h"
#include "tools/render/loudness/NumberText.h"
#include "tools/render/loudness/PrelevelGain.h"
#include "tools/render/pipeline/FileRender.h"

#include <algorithm>
#include <memory>

namespace murlane::render
{

void renderAlbum (std::vector<BatchJob>& jobs, const BatchSettings& settings, ParallelJobs& parallel, RunReporting& reporting)
{
    std::vector<std::unique_ptr<FileRender>> renders (jobs.size());

    // Marks the job failed and drops its render, which removes it from countRenders(), allMono()
    // and every later step. Each call touches only the entries at its own index.
    const auto fail = [&] (size_t index, const juce::Result& result) {
        jobs[index].failed = true;
        renders[index].reset();
        reporting.failed (jobs[index].names (false), result.getErrorMessage());
    };

    // Each step runs on the files still going, and keeps no descriptor open between steps.
    const auto forEachFile = [&] (const std::function<juce::Result (FileRender&)>& step) {
        parallel.run (jobs.size(), [&] (size_t index) {
            if (renders[index] == nullptr)
                return;

            // After a step succeeds, the output is released, so no descriptor stays open between
            // steps.
            if (const auto result = step (*renders[index]); result.failed())
                fail (index, result);
            else
                renders[index]->releaseOutput();
        });
    };

    ProgrammeLoudness chainOutputs;

    for (size_t index = 0; index < jobs.size(); ++index)
        renders[index] = std::make_unique<FileRender> (jobs[index].input, jobs[index].output, settings.render, nullptr);

    const auto countRenders = [&renders] {
        return (int) std::count_if (renders.begin(), renders.end(), [] (const auto& render) { return render != nullptr; });
    };

    // Failed jobs are ignored, so the mono choice depends only on the files still going.
    const auto allMono = [&renders] {
        return std::all_of (renders.begin(), renders.end(), [] (const auto& render) {
            return render == nullptr || render->report().numChannels == 1;
        });
    };

    // One levelling for all, from their inputs' loudness together, so that
    // they keep their levels relative to each other into the chain too.
    const bool prelevel = settings.render.delivery->prelevel;
    std::optional<double> prelevelDb;

    if (prelevel)
    {
        ProgrammeLoudness inputs;

        forEachFile ([&] (FileRender& render) {
            const auto opened = render.open();
            return opened.failed() ? opened : render.measureInput (&inputs);
        });

        // If every file failed while being measured, the function returns and nothing is committed
        // or reported.
        if (countRenders() == 0)
            return;

        // Gives a single prelevel gain for the integrated loudness of all inputs together. The
        // channel figure is 1 only when every remaining file is mono.
        prelevelDb = loudness::prelevelGainDb (inputs.figures().integratedLufs, allMono() ? 1 : 2);
    }

    forEachFile ([&] (FileRender& render) {
        // When prelevelling, the files were already opened in the measuring pass; otherwise this
        // pass opens them.
        if (prelevel)
        {
            render.levelInput (*prelevelDb);
            return render.measureChain (&chainOutputs);
        }

        const auto opened = render.open();
        return opened.failed() ? opened : render.measureChain (&chainOutputs);
    });

    if (countRenders() == 0)
        return;

    const auto& target = settings.render.delivery->target;
    const double targetLufs = target.lufsFor (allMono() ? 1 : 2);
    loudness::GainSearch search (targetLufs, settings.render.delivery->ceilingDbtp);
    double longestSeconds = 0.0;

    // The search receives the duration of the longest remaining file.
    for (const auto& render : renders)
        if (render != nullptr)
            longestSeconds = std::max (longestSeconds, render->report().audioSeconds());

    // The search starts from the chain outputs' combined integrated loudness. It is given a
    // function that returns chainOutputs' limitingChangeDb for a trial gain.
    auto step = search.start (
        chainOutputs.figures().integratedLufs, [&chainOutputs] (double gainDb) { return chainOutputs.limitingChangeDb (gainDb); },
        longestSeconds);
    double albumLufs = loudness::minusInfinity;

    while (! step.finished)
    {
        // A fresh accumulator for each step means each step's figures cover only that step's
        // writes.
        ProgrammeLoudness written;
        forEachFile ([&] (FileRender& render) { return render.renderWithGain (step.gainDb, &written); });
        // Only the last step's value survives the loop, and that value goes into the outcome.
        albumLufs = written.figures().integratedLufs;
        step = search.next (written.figures());
    }

    // Those that failed during the search have no part in the gain.
    const int files = countRenders();

    DeliveryOutcome outcome { targetLufs, step.gainDb, step.reached, step.note, files, albumLufs, prelevelDb };

    // A target that was reached gets an album note in place of the search's own note.
    if (outcome.reached)
        outcome.note = "one gain for " + plural (files, "file").toStdString() + ": " + loudness::fixedText (albumLufs, 1) + " LUFS together";

    parallel.run (jobs.size(), [&] (size_t index) {
        if (renders[index] == nullptr)
            return;

        auto& render = *renders[index];
        render.report().delivery = outcome;

        // A failed commit goes through fail(), so that job is reported as failed and not as
        // finished.
        if (const auto committed = render.commit(); committed.failed())
            return fail (index, committed);

        auto& job = jobs[index];
        // Every surviving file shares the one outcome, so either all of them are marked as having
        // missed the target or none are.
        job.missedTarget = ! outcome.reached;
        job.audioSeconds = render.report().audioSeconds();
        reporting.finished (job.names (true), render.report());
        renders[index].reset();
    });
}

} // namespace murlane::render
