#include "BatchRendering.h"
#include "RenderArguments.h"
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

    juce::String channelText (int numChannels)
    {
        return numChannels == 1 ? "mono" : numChannels == 2 ? "stereo"
                                                            : juce::String (numChannels) + " channels";
    }

    juce::String speedText (double audioSeconds, double wallSeconds)
    {
        return wallSeconds > 0.0 ? juce::String (juce::roundToInt (audioSeconds / wallSeconds)) + "x real time"
                                 : juce::String ("instant");
    }

    juce::String summaryLine (const Job& job, const FileRenderReport& report)
    {
        return job.name + ": " + juce::String (job.audioSeconds, job.audioSeconds < 10.0 ? 2 : 1) + " s " + channelText (report.numChannels) + " at "
            + juce::String (report.sampleRate, 0) + " Hz; peak " + formatDecibels (report.input.peakDecibels())
            + " -> " + formatDecibels (report.output.peakDecibels()) + ", RMS "
            + formatDecibels (report.input.rmsDecibels()) + " -> " + formatDecibels (report.output.rmsDecibels())
            + "; " + juce::String (report.seconds, 2) + " s (" + speedText (job.audioSeconds, report.seconds) + ")";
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
            job.audioSeconds = report.sampleRate > 0.0 ? (double) report.frames / report.sampleRate : 0.0;

            const std::lock_guard<std::mutex> lock (printing);

            if (job.failed)
            {
                printError (rendered.getErrorMessage());
                continue;
            }

            for (const auto& note : report.notes)
                printError (job.name + ": " + note);

            std::printf ("%s\n", summaryLine (job, report).toRawUTF8());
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

    const double wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    double audioSeconds = 0.0;
    juce::StringArray failed;

    for (const auto& job : jobs)
    {
        audioSeconds += job.audioSeconds;

        if (job.failed)
            failed.add (job.name);
    }

    std::printf ("%d file%s: %d rendered, %d failed; %s s of audio in %s s with %d job%s (%s)\n", (int) jobs.size(),
                 jobs.size() == 1 ? "" : "s", (int) (jobs.size() - (size_t) failed.size()), failed.size(),
                 juce::String (audioSeconds, 1).toRawUTF8(), juce::String (wallSeconds, 2).toRawUTF8(), (int) numThreads,
                 numThreads == 1 ? "" : "s", speedText (audioSeconds, wallSeconds).toRawUTF8());
    std::fflush (stdout);

    if (failed.isEmpty())
        return exitOk;

    printError (juce::String (failed.size()) + " of " + juce::String ((int) jobs.size()) + " files failed: "
                + failed.joinIntoString (", "));
    return exitFailure;
}

} // namespace murlane::render
