#include "BatchRendering.h"
#include "AlbumRendering.h"
#include "BatchJob.h"
#include "ParallelJobs.h"
#include "RenderArguments.h"
#include "RenderSummary.h"
#include "tools/render/common/RenderMessages.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include <sys/stat.h>

namespace murlane::render
{

namespace
{

    /** Makes the folder and the folders above it that are missing. */
    juce::Result makeFolder (const FilePath& folder)
    {
        const auto& path = folder.bytes();

        for (size_t end = path.find ('/', 1);; end = path.find ('/', end + 1))
        {
            const auto part = path.substr (0, end);
            struct stat status
            {
            };

            if (! part.empty() && ::mkdir (part.c_str(), 0777) != 0)
            {
                const int error = errno;

                if (error != EEXIST)
                    return juce::Result::fail (std::strerror (error));

                if (::stat (part.c_str(), &status) != 0 || ! S_ISDIR (status.st_mode))
                    return juce::Result::fail (std::strerror (ENOTDIR));
            }

            if (end == std::string::npos)
                return juce::Result::ok();
        }
    }

} // namespace

std::string outputNameFor (const FilePath& input)
{
    const auto extension = input.extension();

    if (extension == ".wav" || extension == ".flac")
        return input.fileName();

    return input.fileNameWithoutExtension() + ".wav";
}

int renderBatch (const std::vector<std::string>& inputNames, const BatchSettings& settings, RunReporting& reporting)
{
    const auto started = std::chrono::steady_clock::now();
    const bool rendering = settings.render.renderOutput;
    std::vector<BatchJob> jobs;

    for (const auto& name : inputNames)
    {
        BatchJob job;
        job.name = name;
        job.shown = shownText (name);
        job.input = FilePath (name);

        if (rendering)
            job.output = settings.outputFolder.child (outputNameFor (job.input));

        jobs.push_back (job);
    }

    if (rendering)
    {
        if (const auto made = makeFolder (settings.outputFolder); made.failed())
        {
            printError ("cannot make the output folder " + quoted (settings.outputFolder.shown()) + ": " + made.getErrorMessage());
            return exitFailure;
        }
    }

    ParallelJobs parallel (settings.jobs);

    if (settings.album)
    {
        renderAlbum (jobs, settings, parallel, reporting);
    }
    else
    {
        parallel.run (jobs.size(), [&] (size_t index) {
            auto& job = jobs[index];
            FileRenderReport report;
            const auto rendered = renderFile (job.input, job.output, settings.render, report);
            job.failed = rendered.failed();
            job.missedTarget = report.missedTarget();
            job.audioSeconds = job.failed ? 0.0 : report.audioSeconds();

            if (job.failed)
                reporting.failed (rendered.getErrorMessage());
            else
                reporting.finished (job.names (rendering), report);
        });
    }

    if (parallel.running() < parallel.wanted())
        printError ("could start only " + juce::String (parallel.running()) + " of " + juce::String (parallel.wanted())
                    + " jobs (" + parallel.refusal() + "); rendered with " + juce::String (parallel.running()));

    BatchTotal total;
    total.files = (int) jobs.size();
    total.jobs = parallel.running();
    total.done = rendering ? "rendered" : "measured";
    total.wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    juce::StringArray failed;
    bool missedTarget = false;

    for (const auto& job : jobs)
    {
        total.audioSeconds += job.audioSeconds;
        missedTarget = missedTarget || job.missedTarget;

        if (job.failed)
            failed.add (job.shown);
    }

    total.failed = failed.size();

    // One file measured is told about by its own line.
    if (rendering || jobs.size() > 1)
        reporting.print (batchSummary (total));

    if (! failed.isEmpty())
    {
        printError (juce::String (failed.size()) + " of " + juce::String ((int) jobs.size()) + " files failed: "
                    + failed.joinIntoString (", "));
        return exitFailure;
    }

    if (reporting.reportFailed())
        return exitFailure;

    return missedTarget ? exitTargetMissed : exitOk;
}

} // namespace murlane::render
