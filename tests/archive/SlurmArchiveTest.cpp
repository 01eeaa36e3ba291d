// The archive on a scheduler people already run: the project's Slurm job
// array script (tools/archive/render-shard.sbatch) on a Slurm of one machine
// (see PrivateSlurm.h) renders 4 shards of a small archive in nested folders
// into exactly what one machine's batch writes; a shard cancelled half-way
// (scancel) and submitted again completes, leaving what it had finished.

#include "archive/ArchiveSupport.h"
#include "archive/PrivateSlurm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{

using namespace murlane::test;

const std::string script = MURLANE_SOURCE_DIR "/tools/archive/render-shard.sbatch";

/** The job's number, from sbatch --parsable ("12" or "12;cluster"). */
std::string jobNumber (const RunResult& submitted)
{
    // --parsable prints the job number, optionally followed by ";cluster"; the text up to the
    // first ";" is kept, so "12;cluster" gives "12".
    return submitted.out.trim().upToFirstOccurrenceOf (";", false, false).toStdString();
}

TEST (SlurmArchive, AJobArrayRendersWhatOneMachineRendersAndAShardCancelledCompletes)
{
    PrivateSlurm slurm;
    const auto arch = slurm.path ("arch");
    std::vector<std::string> names;

    // Twelve inputs spread over nested folders with mixed formats; for example, i = 5 gives
    // "s2/t1/take 5.flac", because 5 % 4 == 1.
    for (int i = 0; i < 12; ++i)
    {
        names.push_back ("s" + std::to_string (i % 3) + "/t" + std::to_string (i % 2) + "/take " + std::to_string (i)
                         + (i % 4 == 1 ? ".flac" : ".wav"));
        writeRecording (arch + "/" + names.back(), i, 2400);
    }

    writeList (slurm.path ("list"), names);
    // The one-machine render of the same list, whose files the cluster's output must match byte
    // for byte.
    const auto single = renderArchive ({ "--files-from", slurm.path ("list"), "--base", arch, "--out-dir", slurm.path ("single"), "--skip-done", "-q" });
    ASSERT_EQ (single.exitCode, 0) << single.err;
    const auto expected = filesBelow (slurm.path ("single"));
    ASSERT_EQ (expected.size(), names.size());

    std::string reason;

    // A missing Slurm or munge, or a non-root run, skips the test; any other outcome must be
    // running.
    if (const auto started = slurm.start (reason); started == PrivateSlurm::Start::unavailable)
        GTEST_SKIP() << reason;
    else
        ASSERT_EQ (started, PrivateSlurm::Start::running) << reason;

    // environment is taken by value so the renderer's path can be appended without touching the
    // caller's list; the script gets the same 4 as the 0-3 array, and wait makes sbatch block
    // until the array ends.
    const auto submit = [&] (const std::string& tasks, const std::string& out, std::vector<std::string> environment, bool wait) {
        environment.push_back ("MURLANE_RENDER=" MURLANE_RENDER_EXECUTABLE);
        std::vector<std::string> command { "sbatch", "--parsable", "--array=" + tasks, "--cpus-per-task=1", "--chdir=" + slurm.path (""),
                                           "--output=" + slurm.path ("job-%A-%a.log") };

        if (wait)
            command.push_back ("--wait");

        command.insert (command.end(), { script, "4", slurm.path ("list"), arch, slurm.path (out), slurm.path (out + "-reports"), "-q" });
        return slurm.run (command, environment, 60.0);
    };

    // sh receives the folder as $0, so the glob expands inside it and every job-*.log is printed.
    const auto jobLogs = [&] { return runProgram ({ "sh", "-c", "cat \"$0\"/job-*.log", slurm.path ("") }).out; };

    // The whole array; its reports merged give every input of the list.
    const auto array = submit ("0-3", "cluster", {}, true);
    ASSERT_EQ (array.exitCode, 0) << array.err << jobLogs() << slurm.logs();
    EXPECT_EQ (differences (filesBelow (slurm.path ("cluster")), expected), "");

    const auto merged = renderArchive ({ "--merge-reports", slurm.path ("cluster-reports/shard-0.jsonl"), slurm.path ("cluster-reports/shard-1.jsonl"),
                                         slurm.path ("cluster-reports/shard-2.jsonl"), slurm.path ("cluster-reports/shard-3.jsonl"),
                                         "--files-from", slurm.path ("list"), "--base", arch, "-q" });
    EXPECT_EQ (merged.exitCode, 0) << merged.err;
    EXPECT_TRUE (merged.err.contains ("12 files in 4 reports: 12 went well, 0 failed, 0 in no report")) << merged.err;

    // The largest shard, slowed down (a second before each output appears),
    // cancelled once its first output is there.
    int shard = 0;
    size_t most = 0;

    // Chooses the shard with the most report rows; on a tie the strict > keeps the lower index.
    for (int k = 0; k < 4; ++k)
    {
        const auto rows = juce::StringArray::fromLines (
            juce::File (slurm.path ("cluster-reports/shard-" + std::to_string (k) + ".jsonl")).loadFileAsString().trimEnd());

        if ((size_t) rows.size() > most)
            most = (size_t) rows.size(), shard = k;
    }

    // At least 3 outputs means a cancel after the first leaves some work unfinished.
    ASSERT_GE (most, 3u);
    const auto slow = submit (std::to_string (shard), "cancelled", { "LD_PRELOAD=" MURLANE_KILL_AT_LIBRARY, "MURLANE_TEST_SLOW_RENAME=1.5" }, false);
    ASSERT_EQ (slow.exitCode, 0) << slow.err;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    std::map<std::string, std::string> outputs;

    // Polls every 50 ms, ignoring names that begin with or contain ".murlane-render-", until the
    // first finished output shows up or 30 s pass.
    while (outputs.empty() && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));

        for (const auto& [name, bytes] : filesBelow (slurm.path ("cancelled")))
            if (name.find ("/.murlane-render-") == std::string::npos && name.rfind (".murlane-render-", 0) != 0)
                outputs[name] = bytes;
    }

    // Exactly one output must be seen, so the slowdown has to leave room for the cancel before a
    // second output lands.
    ASSERT_EQ (outputs.size(), 1u) << jobLogs();
    const auto first = outputs.begin()->first;
    // The inode detects whether the resubmitted shard replaces this file rather than keeping it.
    const auto firstInode = inodeOf (slurm.path ("cancelled/" + first));
    ASSERT_EQ (slurm.run ({ "scancel", jobNumber (slow) }).exitCode, 0);

    // Waits, within the same deadline, until squeue no longer lists the job.
    while (slurm.run ({ "squeue", "-h", "-j", jobNumber (slow) }).out.trim().isNotEmpty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (100));

    const auto cancelled = filesBelow (slurm.path ("cancelled"));
    EXPECT_LT (cancelled.size(), most) << "the shard was not cancelled half-way";
    EXPECT_TRUE (temporariesBelow (slurm.path ("cancelled")).empty()) << "left behind by the cancelled shard";

    // Resubmitted without the preload and waited on, into the same folder.
    const auto again = submit (std::to_string (shard), "cancelled", {}, true);
    ASSERT_EQ (again.exitCode, 0) << again.err << jobLogs();
    EXPECT_EQ (inodeOf (slurm.path ("cancelled/" + first)), firstInode) << "a finished output was rendered again";

    const auto completed = filesBelow (slurm.path ("cancelled"));
    EXPECT_EQ (completed.size(), most);

    // Each file must equal the one-machine render of the same name.
    for (const auto& [name, bytes] : completed)
        EXPECT_TRUE (expected.count (name) > 0 && expected.at (name) == bytes) << name;
}

} // namespace
