#include "BatchRendering.h"
#include "RenderArguments.h"
#include "RenderSummary.h"
#include "tools/render/common/RenderMessages.h"

#include <atomic>
#include <map>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace murlane::render
{

namespace
{

    struct Job
    {
        juce::String name; // as given on the command line
        juce::File input, output;
        bool failed = false;
        double audioSeconds = 0.0;
    };

    bool isSameFile (const juce::File& a, const juce::File& b)
    {
        struct stat first
        {
        }, second {};

        if (::stat (a.getFullPathName().toRawUTF8(), &first) != 0 || ::stat (b.getFullPathName().toRawUTF8(), &second) != 0)
            return a == b;

        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    }

    /** Two inputs that would write the same output, or an output that would
        replace its own input, make the command line wrong. */
    juce::Result checkOutputs (const std::vector<Job>& jobs)
    {
        std::map<juce::String, const Job*> byOutput;

        for (const auto& job : jobs)
        {
            if (isSameFile (job.input, job.output))
                return juce::Result::fail ("the output of " + quoted (job.name) + " would replace the input itself; "
                                                                                  "choose another --out-dir");

            const auto [existing, added] = byOutput.emplace (job.output.getFullPathName(), &job);

            if (! added)
                return juce::Result::fail ("inputs " + quoted (existing->second->name) + " and " + quoted (job.name)
                                           + " would both be written to " + quoted (job.output.getFullPathName()));
        }

        return juce::Result::ok();
    }

} // namespace

juce::String outputNameFor (const juce::File& input)
{
    const auto extension = input.getFileExtension().toLowerCase();

    if (extension == ".wav" || extension == ".flac")
        return input.getFileName();

    return input.getFileNameWithoutExtension() + ".wav";
}

int renderBatch (const juce::StringArray& inputNames, const BatchSettings& settings)
{
    const auto started = std::chrono::steady_clock::now();
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    std::vector<Job> jobs;

    for (const auto& name : inputNames)
    {
        Job job;
        job.name = name;
        job.input = cwd.getChildFile (name);
        job.output = settings.outputFolder.getChildFile (outputNameFor (job.input));
        jobs.push_back (job);
    }

    if (const auto checked = checkOutputs (jobs); checked.failed())
    {
        printError (checked.getErrorMessage());
        return exitUsage;
    }

    if (! settings.outputFolder.isDirectory())
    {
        if (const auto made = settings.outputFolder.createDirectory(); made.failed())
        {
            printError ("cannot make the output folder " + quoted (settings.outputFolder.getFullPathName()) + ": "
                        + made.getErrorMessage());
            return exitFailure;
        }
    }

    std::atomic<size_t> nextJob { 0 };
    std::mutex printing;

    const auto work = [&] {
        for (size_t index; (index = nextJob++) < jobs.size();)
        {
            auto& job = jobs[index];
            FileRenderReport report;
            const auto rendered = renderFile (job.input, job.output, settings.render, report);
            job.failed = rendered.failed();
            job.audioSeconds = report.audioSeconds();

            const std::lock_guard<std::mutex> lock (printing);

            if (job.failed)
            {
                printError (rendered.getErrorMessage());
                continue;
            }

            for (const auto& note : report.notes)
                printError (job.name + ": " + note);

            std::printf ("%s\n", fileSummary (job.name, report).toRawUTF8());
            std::fflush (stdout);
        }
    };

    const auto numThreads = std::min<size_t> ((size_t) std::max (1, settings.jobs), jobs.size());
    std::vector<std::thread> threads;

    for (size_t t = 1; t < numThreads; ++t)
        threads.emplace_back (work);

    work();

    for (auto& thread : threads)
        thread.join();

    BatchTotal total;
    total.files = (int) jobs.size();
    total.jobs = (int) numThreads;
    total.wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    juce::StringArray failed;

    for (const auto& job : jobs)
    {
        total.audioSeconds += job.audioSeconds;

        if (job.failed)
            failed.add (job.name);
    }

    total.failed = failed.size();
    std::printf ("%s\n", batchSummary (total).toRawUTF8());
    std::fflush (stdout);

    if (failed.isEmpty())
        return exitOk;

    printError (juce::String (failed.size()) + " of " + juce::String ((int) jobs.size()) + " files failed: "
                + failed.joinIntoString (", "));
    return exitFailure;
}

} // namespace murlane::render
