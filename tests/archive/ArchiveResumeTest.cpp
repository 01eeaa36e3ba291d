// Resuming an archive (--skip-done): a run ended at any moment (SIGKILL at
// the first pass, the second, just before and just after the rename) and
// started again ends with every output as a run that was never stopped
// writes it, nothing left behind, and what was finished left as it is; an
// output or input changed since, or other settings, render again.

#include "archive/ArchiveSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using namespace murlane::test;

const std::vector<std::string> recordings { "a/one.wav", "b/two.flac", "b/c/three.wav" };

class ArchiveResume : public ArchiveTest
{
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();

        for (size_t i = 0; i < recordings.size(); ++i)
            writeRecording (at ("arch/" + recordings[i]), (int) i, 24000);

        writeList (at ("list"), recordings);
    }

    /** The archive's command into the folder, with the report beside it. */
    std::vector<std::string> command (const std::string& out, std::vector<std::string> more = {}) const
    {
        std::vector<std::string> arguments { "--files-from", at ("list"), "--base", at ("arch"), "--out-dir", at (out), "--skip-done",
                                             "--report", at (out + ".jsonl"), "-j", "1", "-q" };
        arguments.insert (arguments.end(), more.begin(), more.end());
        return arguments;
    }

    std::map<std::string, unsigned long> inodes (const std::string& out) const
    {
        std::map<std::string, unsigned long> result;

        for (const auto& name : recordings)
            result[name] = inodeOf (at (out + "/" + name));

        return result;
    }
};

TEST_F (ArchiveResume, ARunKilledAtAnyMomentCompletesWhenRunAgain)
{
    // With a loudness target each file takes two passes: the first reads and
    // measures, the second writes.
    const std::vector<std::string> target { "--target", "-20" };
    const auto reference = renderArchive (command ("reference", target));
    ASSERT_EQ (reference.exitCode, 0) << reference.err;
    const auto expected = filesBelow (at ("reference"));

    struct Case
    {
        const char* killAt;
        std::vector<std::string> leftAsTheyWere; // finished before the kill, with their rows
    };

    const std::vector<Case> cases {
        { "first-pass", {} },
        { "writing", {} },
        { "rename:2", { "a/one.wav" } },
        { "renamed:2", { "a/one.wav" } }, // b/two.flac is in place, its row is not: it is rendered again
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.killAt);
        const auto out = std::string ("out-") + c.killAt;
        const auto killed = renderArchive (command (out, target), { "LD_PRELOAD=" MURLANE_KILL_AT_LIBRARY, std::string ("MURLANE_TEST_KILL_AT=") + c.killAt });
        ASSERT_EQ (killed.exitCode, -1) << "not killed: " << killed.err;

        const auto before = inodes (out);
        const auto resumed = renderArchive (command (out, target));
        ASSERT_EQ (resumed.exitCode, 0) << resumed.err;

        EXPECT_EQ (differences (filesBelow (at (out)), expected), ""); // every output whole, and nothing else
        const auto after = inodes (out);

        for (const auto& name : recordings)
        {
            const bool kept = std::find (c.leftAsTheyWere.begin(), c.leftAsTheyWere.end(), name) != c.leftAsTheyWere.end();
            EXPECT_EQ (after.at (name) == before.at (name), kept) << name;
        }

        // The report, the killed run's rows and the new ones, has every file as rendered.
        const auto merged = renderArchive ({ "--merge-reports", at (out + ".jsonl"), "-q" });
        EXPECT_EQ (merged.exitCode, 0) << merged.err;
        EXPECT_TRUE (merged.err.contains ("3 files in 1 report: 3 went well, 0 failed")) << merged.err;
    }
}

void setModificationTime (const std::string& path, const struct stat& status)
{
    const timespec times[2] = { status.st_atim, status.st_mtim };
    ASSERT_EQ (::utimensat (AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F (ArchiveResume, WhatChangedSinceIsRenderedAgain)
{
    struct Case
    {
        const char* what;
        std::function<void (ArchiveResume&, const std::string& out)> change;
        std::vector<std::string> more; // options of the run again
        std::vector<std::string> renderedAgain;
        int exitCode = 0;
    };

    const std::vector<std::string> all = recordings;

    const std::vector<Case> cases {
        { "nothing", {}, {}, {} },
        { "options that change no output", {}, { "-j", "2", "--block", "512", "--overwrite" }, {} },
        { "another mode", {}, { "--mode", "Gentle" }, all },
        { "the same mode by its value", {}, { "--mode", "0.222222224" }, {} },
        { "an input touched",
          [] (ArchiveResume& t, const std::string&) { ASSERT_EQ (::utimensat (AT_FDCWD, t.at ("arch/a/one.wav").c_str(), nullptr, 0), 0); },
          {},
          { "a/one.wav" } },
        { "an input replaced, its time kept",
          [] (ArchiveResume& t, const std::string&) {
              struct stat status
              {
              };
              ::stat (t.at ("arch/b/c/three.wav").c_str(), &status);
              writeRecording (t.at ("arch/b/c/three.wav"), 7, 20000);
              setModificationTime (t.at ("arch/b/c/three.wav"), status);
          },
          {},
          { "b/c/three.wav" } },
        { "an output cut short",
          [] (ArchiveResume& t, const std::string& out) {
              const auto path = t.at (out + "/a/one.wav");
              std::filesystem::resize_file (path, std::filesystem::file_size (path) - 64);
          },
          {},
          { "a/one.wav" } },
        { "a FLAC output cut short",
          [] (ArchiveResume& t, const std::string& out) {
              const auto path = t.at (out + "/b/two.flac");
              std::filesystem::resize_file (path, std::filesystem::file_size (path) * 2 / 3);
          },
          {},
          { "b/two.flac" } },
        { "an output with bytes after it",
          [] (ArchiveResume& t, const std::string& out) {
              std::ofstream (t.at (out + "/b/c/three.wav"), std::ios::app | std::ios::binary) << "appended by a copy";
          },
          {},
          { "b/c/three.wav" } },
        { "an output without a record (a run without --skip-done)",
          [] (ArchiveResume& t, const std::string& out) {
              ASSERT_EQ (renderArchive ({ t.at ("arch/a/one.wav"), t.at (out + "/a/one.wav") }).exitCode, 0);
          },
          {},
          { "a/one.wav" } },
        { "its report gone (no row: rendered again, so that the report has every file)",
          [] (ArchiveResume& t, const std::string& out) { std::filesystem::remove (t.at (out + ".jsonl")); },
          {},
          all },
        { "an output another program wrote (kept: it needs --overwrite)",
          [] (ArchiveResume& t, const std::string& out) { writeRecording (t.at (out + "/a/one.wav"), 9, 4800); },
          {},
          {},
          2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto out = std::string ("out-") + std::to_string (&c - cases.data());
        ASSERT_EQ (renderArchive (command (out)).exitCode, 0);
        const auto first = filesBelow (at (out));

        if (c.change)
            c.change (*this, out);

        const auto before = inodes (out);
        const auto again = renderArchive (command (out, c.more));
        EXPECT_EQ (again.exitCode, c.exitCode) << again.err;
        const auto after = inodes (out);

        for (const auto& name : recordings)
        {
            const bool rendered = std::find (c.renderedAgain.begin(), c.renderedAgain.end(), name) != c.renderedAgain.end();
            EXPECT_EQ (after.at (name) != before.at (name), rendered) << name;
        }

        // Rendered again from the same input with the same settings: the same bytes.
        if (c.more.empty() && c.exitCode == 0 && std::string (c.what).find ("input") == std::string::npos)
            EXPECT_EQ (differences (filesBelow (at (out)), first), "");
    }
}

} // namespace
