#include "BatchRendering.h"
#include "RenderArguments.h"
#include "RenderSummary.h"
#include "tools/render/common/RenderMessages.h"
#include "tools/render/output/SndfileWriter.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace murlane::render
{

namespace
{

    struct Job
    {
        std::string name;   // as given on the command line
        juce::String shown; // the name in messages
        FilePath input, output;
        bool failed = false;
        double audioSeconds = 0.0;
    };

    /** Two inputs that would write the same output, or an output that would
        replace its own input, make the command line wrong. */
    juce::Result checkOutputs (const std::vector<Job>& jobs)
    {
        std::map<std::string, const Job*> byOutput;

        for (const auto& job : jobs)
        {
            if (isSameFile (job.input, job.output))
                return juce::Result::fail ("the output of " + quoted (job.shown) + " would replace the input itself; "
                                                                                   "choose another --out-dir");

            const auto [existing, added] = byOutput.emplace (job.output.bytes(), &job);

            if (! added)
                return juce::Result::fail ("inputs " + quoted (existing->second->shown) + " and " + quoted (job.shown)
                                           + " would both be written to " + quoted (job.output.shown()));
        }

        return juce::Result::ok();
    }

    /** Files in the output folder that would be replaced but are no outputs
        of ours (a recording, or anything else) need --overwrite. */
    juce::Result checkExistingOutputs (const std::vector<Job>& jobs)
    {
        juce::StringArray foreign;

        for (const auto& job : jobs)
        {
            struct stat status
            {
            };

            if (::stat (job.output.c_str(), &status) == 0 && S_ISREG (status.st_mode) && ! SndfileWriter::wroteFile (job.output))
                foreign.add (quoted (job.output.shown()));
        }

        if (foreign.isEmpty())
            return juce::Result::ok();

        return juce::Result::fail (
            (foreign.size() == 1 ? foreign[0] + " exists and is not"
                                 : juce::String (foreign.size()) + " files in the output folder, e.g. " + foreign[0] + ", are not")
            + " an output of " + programName + "; give --overwrite to replace " + (foreign.size() == 1 ? "it" : "them"));
    }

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

    /** Starts up to count - 1 threads beside this one; as many as the
        system allows (it may refuse, e.g. under a process limit). */
    std::vector<std::thread> startThreads (size_t count, const std::function<void()>& work, juce::String& refusal)
    {
        std::vector<std::thread> threads;

        for (size_t t = 1; t < count; ++t)
        {
            try
            {
                threads.emplace_back (work);
            }
            catch (const std::system_error& error)
            {
                refusal = error.code().message();
                break;
            }
        }

        return threads;
    }

} // namespace

std::string outputNameFor (const FilePath& input)
{
    const auto extension = input.extension();

    if (extension == ".wav" || extension == ".flac")
        return input.fileName();

    return input.fileNameWithoutExtension() + ".wav";
}

int renderBatch (const std::vector<std::string>& inputNames, const BatchSettings& settings)
{
    const auto started = std::chrono::steady_clock::now();
    std::vector<Job> jobs;

    for (const auto& name : inputNames)
    {
        Job job;
        job.name = name;
        job.shown = shownText (name);
        job.input = FilePath (name);
        job.output = settings.outputFolder.child (outputNameFor (job.input));
        jobs.push_back (job);
    }

    if (const auto checked = checkOutputs (jobs); checked.failed())
    {
        printError (checked.getErrorMessage());
        return exitUsage;
    }

    if (! settings.overwrite)
    {
        if (const auto checked = checkExistingOutputs (jobs); checked.failed())
        {
            printError (checked.getErrorMessage());
            return exitUsage;
        }
    }

    if (const auto made = makeFolder (settings.outputFolder); made.failed())
    {
        printError ("cannot make the output folder " + quoted (settings.outputFolder.shown()) + ": " + made.getErrorMessage());
        return exitFailure;
    }

    std::atomic<size_t> nextJob { 0 };
    std::mutex printing;

    const std::function<void()> work = [&] {
        for (size_t index; (index = nextJob++) < jobs.size();)
        {
            auto& job = jobs[index];
            FileRenderReport report;
            const auto rendered = renderFile (job.input, job.output, settings.render, report);
            job.failed = rendered.failed();
            job.audioSeconds = job.failed ? 0.0 : report.audioSeconds();

            const std::lock_guard<std::mutex> lock (printing);

            if (job.failed)
            {
                printError (rendered.getErrorMessage());
                continue;
            }

            for (const auto& note : report.notes)
                printError (job.shown + ": " + note);

            std::printf ("%s\n", fileSummary (job.shown, report).toRawUTF8());
            std::fflush (stdout);
        }
    };

    const auto wanted = std::min<size_t> ((size_t) std::max (1, settings.jobs), jobs.size());
    juce::String refusal;
    auto threads = startThreads (wanted, work, refusal);
    const auto running = threads.size() + 1;

    if (running < wanted)
        printError ("could start only " + juce::String ((int) running) + " of " + juce::String ((int) wanted)
                    + " jobs (" + refusal + "); rendering with " + juce::String ((int) running));

    work();

    for (auto& thread : threads)
        thread.join();

    BatchTotal total;
    total.files = (int) jobs.size();
    total.jobs = (int) running;
    total.wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    juce::StringArray failed;

    for (const auto& job : jobs)
    {
        total.audioSeconds += job.audioSeconds;

        if (job.failed)
            failed.add (job.shown);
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
