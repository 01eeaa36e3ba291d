/*
 * Renders or measures a batch. renderBatch makes one BatchJob per input, with its output path from
 * outputPathFor. With --skip-done it then marks the outputs already finished. It makes the output
 * folders and runs the jobs on a ParallelJobs pool, either all together through renderAlbum or as
 * one render per job, each reported as it ends. At the end it adds the jobs up into a summary and
 * picks the exit status.
 */
#include "BatchRendering.h"
#include "AlbumRendering.h"
#include "BatchJob.h"
#include "DoneRecord.h"
#include "ParallelJobs.h"
#include "RenderArguments.h"
#include "RenderSummary.h"
#include "tools/render/common/RenderMessages.h"
#include "tools/render/common/ResolvedPath.h"
#include "tools/render/loudness/LoudnessReport.h"
#include "tools/render/output/FinishedOutput.h"
#include "tools/render/output/TemporaryFolder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace murlane::render
{

namespace
{

    /** With --skip-done (on all jobs at once: an archive's are many): what
        each output is to record, and which outputs an earlier run finished
        from the same input with the same settings. Every output folder that
        exists is claimed for temporary files as a render claims it, so that
        what runs that are gone left there goes (see TemporaryFolder.h), also
        in folders whose outputs were all finished before. */
    void findFinishedOutputs (std::vector<BatchJob>& jobs, const BatchSettings& settings, ParallelJobs& parallel)
    {
        // Each call writes only its own job, so the jobs can be looked at in parallel.
        parallel.run (jobs.size(), [&] (size_t index) {
            auto& job = jobs[index];

            // Only folders this process can write to are claimed, and what the claim returns is
            // not looked at.
            if (const auto folder = folderOf (job.output.bytes()); ::access (folder.c_str(), W_OK) == 0)
                (void) claimTemporaryFolder (folder);

            // An input that cannot be looked at fails when it is rendered.
            job.softwareTag = doneRecord (job.input, settings.skipDoneSettings, programText (settings.render.denoise)).value_or (std::string());

            // An output is done only with a record, a complete output carrying that same record,
            // and, when a report is kept, a good row for this input under the name the report
            // uses.
            job.done = ! job.softwareTag.empty() && isFinishedOutput (job.output, job.softwareTag)
                && (! settings.reportedInputs.has_value() || settings.reportedInputs->count (loudness::reportedText (job.name)) > 0);
        });
    }

    /** Makes the folder and the folders above it that are missing. */
    juce::Result makeFolder (const FilePath& folder)
    {
        const auto& path = folder.bytes();

        // Each pass makes the path up to the next slash, searching from the second character so an
        // absolute path's leading slash gives no empty part: "/a/b/c" makes "/a", then "/a/b",
        // then "/a/b/c".
        for (size_t end = path.find ('/', 1);; end = path.find ('/', end + 1))
        {
            const auto part = path.substr (0, end);
            struct stat status
            {
            };

            // An existing entry is accepted only when it is a folder; anything else fails as
            // ENOTDIR.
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

    // The match is exact: "take.flac" is kept as it is, and "take.mp3" becomes "take.wav".
    if (extension == ".wav" || extension == ".flac")
        return input.fileName();

    return input.fileNameWithoutExtension() + ".wav";
}

juce::Result checkKeptPaths (const std::vector<BatchInput>& inputs, const BatchSettings& settings)
{
    if (! settings.keepPaths)
        return juce::Result::ok();

    // Each output's folders below the output folder: no one's output file.
    std::map<std::string, const BatchInput*> byOutput;

    // The map keeps the outputs in sorted order and, when two inputs share one output, only the
    // first of them.
    for (const auto& input : inputs)
        byOutput.emplace (outputPathFor (input, settings).bytes(), &input);

    const auto top = settings.outputFolder.child ("").bytes();

    // Every folder on an output's path below the output folder is looked up among the outputs:
    // "a.wav" and "a.wav/b.wav" would need out/a.wav as both a file and a folder.
    for (const auto& [path, input] : byOutput)
        for (auto slash = path.find ('/', top.size()); slash != std::string::npos; slash = path.find ('/', slash + 1))
            if (const auto clash = byOutput.find (path.substr (0, slash)); clash != byOutput.end())
                return juce::Result::fail ("the output of " + quoted (shownText (clash->second->name)) + " would be the folder "
                                           + quoted (FilePath (clash->first).shown()) + " that the output of "
                                           + quoted (shownText (input->name)) + " goes into");

    return juce::Result::ok();
}

FilePath outputPathFor (const BatchInput& input, const BatchSettings& settings)
{
    const FilePath relative (input.relative);
    const auto name = outputNameFor (settings.keepPaths ? relative : FilePath (input.path));

    if (! settings.keepPaths)
        return settings.outputFolder.child (name);

    // With kept paths "live/2019/take.mp3" becomes "live/2019/take.wav" below the output folder;
    // without them it is only "take.wav", so all outputs share one folder.
    const auto slash = input.relative.find_last_of ('/');
    return settings.outputFolder.child (slash == std::string::npos ? name : input.relative.substr (0, slash + 1) + name);
}

int renderBatch (const std::vector<BatchInput>& inputs, const BatchSettings& settings, RunReporting& reporting)
{
    const auto started = std::chrono::steady_clock::now();
    const bool rendering = settings.render.renderOutput;
    std::vector<BatchJob> jobs;

    for (const auto& given : inputs)
    {
        BatchJob job;
        job.name = given.name;
        job.shown = shownText (given.name);
        job.input = FilePath (given.path);

        // Measuring needs no outputs, so jobs then have none and no folder is made.
        if (rendering)
            job.output = outputPathFor (given, settings);

        jobs.push_back (job);
    }

    ParallelJobs parallel (settings.jobs);

    if (rendering)
    {
        // Finished outputs are found before any folder is made, so only folders that already exist
        // get claimed.
        if (! settings.skipDoneSettings.empty())
            findFinishedOutputs (jobs, settings, parallel);

        if (const auto made = makeFolder (settings.outputFolder); made.failed())
        {
            printError ("cannot make the output folder " + quoted (settings.outputFolder.shown()) + ": " + made.getErrorMessage());
            return exitFailure;
        }

        // An album's folders are all made before renderAlbum runs; single renders make theirs
        // inside each job.
        if (settings.album && settings.keepPaths)
            for (const auto& job : jobs)
                if (const auto made = makeFolder (FilePath (folderOf (job.output.bytes()))); made.failed())
                {
                    printError ("cannot make the output folder of " + quoted (job.shown) + ": " + made.getErrorMessage());
                    return exitFailure;
                }
    }

    if (settings.album)
    {
        renderAlbum (jobs, settings, parallel, reporting);
    }
    else
    {
        parallel.run (jobs.size(), [&] (size_t index) {
            auto& job = jobs[index];

            // A finished job is neither rendered nor reported: it keeps failed false and no audio
            // seconds, and is counted as done below.
            if (job.done)
                return;

            FileRenderReport report;
            auto rendered = juce::Result::ok();

            if (rendering && settings.keepPaths)
                if (const auto made = makeFolder (FilePath (folderOf (job.output.bytes()))); made.failed())
                    rendered = cannotWriteOutput (job.output.shown(), made.getErrorMessage());

            if (rendered.wasOk())
            {
                auto fileSettings = settings.render;
                fileSettings.softwareTag = job.softwareTag;
                rendered = renderFile (job.input, job.output, fileSettings, report);
            }

            job.failed = rendered.failed();
            job.missedTarget = report.missedTarget();
            // A failed job adds no audio time to the total.
            job.audioSeconds = job.failed ? 0.0 : report.audioSeconds();

            if (job.failed)
                reporting.failed (job.names (false), rendered.getErrorMessage());
            else
                reporting.finished (job.names (rendering), report);
        });
    }

    // ParallelJobs may start fewer threads than asked; the batch still goes on with those it got,
    // and says so.
    if (parallel.running() < parallel.wanted())
        printError ("could start only " + juce::String (parallel.running()) + " of " + juce::String (parallel.wanted())
                    + " jobs (" + parallel.refusal() + "); rendered with " + juce::String (parallel.running()));

    BatchTotal total;
    total.files = (int) jobs.size();
    total.jobs = parallel.running();
    total.what = rendering ? "rendered" : "measured";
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
    total.done = (int) std::count_if (jobs.begin(), jobs.end(), [] (const BatchJob& job) { return job.done; });

    // One file measured is told about by its own line.
    if (rendering || jobs.size() > 1)
        reporting.print (batchSummary (total));

    // Failures decide the exit status first, then a failed report, then a missed target.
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
