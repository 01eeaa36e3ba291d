// Records for merging: each shard's report (a row for every file, failures
// included) merged into the archive's table, its failures, and the list of
// the failed inputs that --files-from takes again; the exit status says
// whether any input failed or is missing.

#include "archive/ArchiveSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{

using namespace murlane::test;
using ArchiveMerge = ArchiveTest;

juce::StringArray tableLines (const RunResult& result)
{
    return juce::StringArray::fromLines (result.out.trimEnd());
}

TEST_F (ArchiveMerge, TheTableTheFailuresAndTheListToRunAgain)
{
    const std::vector<std::string> good { "a/1.wav", "a/2.wav", "b/3.flac", "b/c/4.wav", "caf\xE9.wav" };

    for (size_t i = 0; i < good.size(); ++i)
        writeRecording (at ("arch/" + good[i]), (int) i, 2400);

    std::filesystem::create_directories (at ("arch/bad"));
    std::ofstream (at ("arch/bad/noise.wav")) << "not audio\n";
    auto listed = good;
    listed.insert (listed.end(), { "bad/noise.wav", "gone.wav" });
    writeList (at ("list"), listed);

    const auto shard = [&] (int index, const std::string& list, const std::string& report) {
        return renderArchive ({ "--files-from", at (list), "--base", at ("arch"), "--out-dir", at ("out"), "--shard",
                                std::to_string (index) + "/2", "--skip-done", "--report", at (report), "-q" });
    };

    int failedShards = 0;

    for (int index = 0; index < 2; ++index)
        failedShards += shard (index, "list", "r" + std::to_string (index) + ".jsonl").exitCode == 1 ? 1 : 0;

    EXPECT_GE (failedShards, 1);

    // A report cut short by a run that was stopped while writing its last row.
    std::ofstream (at ("r1.jsonl"), std::ios::app) << "{\"input\":\"half";

    const auto merged = renderArchive ({ "--merge-reports", at ("r0.jsonl"), at ("r1.jsonl"), "--files-from", at ("list"), "--base",
                                         at ("arch"), "--failed-list", at ("again"), "--report", at ("all.jsonl") });
    EXPECT_EQ (merged.exitCode, 1) << merged.err;
    EXPECT_TRUE (merged.err.contains ("is cut short; left out")) << merged.err;
    EXPECT_TRUE (merged.err.contains ("7 files in 2 reports: 5 went well, 2 failed, 0 in no report")) << merged.err;
    EXPECT_TRUE (merged.err.contains ("bad/noise.wav: cannot read input")) << merged.err;

    // A line per input, in the byte order of the names, and the header.
    const auto lines = tableLines (merged);
    ASSERT_EQ (lines.size(), 8) << merged.out;
    EXPECT_TRUE (lines[0].startsWith ("input\tstatus\toutput\tmode\ttarget\tgain_db\tin_lufs")) << lines[0];
    EXPECT_TRUE (lines[1].startsWith ("a/1.wav\trendered\t" + at ("out") + "/a/1.wav\tMedium\t")) << lines[1];
    EXPECT_TRUE (lines[3].startsWith ("b/3.flac\trendered\t")) << lines[3];
    EXPECT_TRUE (lines[4].startsWith ("b/c/4.wav\trendered\t")) << lines[4];
    EXPECT_TRUE (lines[5].startsWith ("bad/noise.wav\tfailed\t\t")) << lines[5];
    EXPECT_TRUE (lines[6].startsWith (juce::String::fromUTF8 ("caf\xEF\xBF\xBD.wav\trendered"))) << lines[6];
    EXPECT_TRUE (lines[7].startsWith ("gone.wav\tfailed\t")) << lines[7];
    EXPECT_EQ (juce::StringArray::fromLines (juce::File (at ("all.jsonl")).loadFileAsString().trimEnd()).size(), 7);

    // The failed inputs, byte for byte as the list has them; once repaired,
    // running them again (their rows added to their shards' reports)
    // completes the archive.
    EXPECT_EQ (bytesOf (at ("again")), std::string ("bad/noise.wav\ngone.wav\n"));
    writeRecording (at ("arch/bad/noise.wav"), 8, 2400);
    writeRecording (at ("arch/gone.wav"), 9, 2400);

    for (int index = 0; index < 2; ++index)
        EXPECT_EQ (shard (index, "again", "r" + std::to_string (index) + ".jsonl").exitCode, 0);

    const auto complete = renderArchive ({ "--merge-reports", at ("r0.jsonl"), at ("r1.jsonl"), "--files-from", at ("list"), "--base",
                                           at ("arch"), "-q" });
    EXPECT_EQ (complete.exitCode, 0) << complete.err;
    EXPECT_TRUE (complete.err.contains ("7 files in 2 reports: 7 went well, 0 failed, 0 in no report")) << complete.err;

    // A shard's report left out: its inputs are missing.
    const auto partial = renderArchive ({ "--merge-reports", at ("r0.jsonl"), "--files-from", at ("list"), "--base", at ("arch"), "-q" });
    EXPECT_EQ (partial.exitCode, 1);
    EXPECT_TRUE (partial.err.contains ("in no report")) << partial.err;
}

TEST_F (ArchiveMerge, FailedNamesWithANewlineNeedANulList)
{
    std::filesystem::create_directories (at ("arch"));
    std::ofstream (at ("arch/two\nlines.wav")) << "not audio\n";
    writeList (at ("list"), { "two\nlines.wav" }, '\0');
    const auto rendered = renderArchive (
        { "--files-from", at ("list"), "--null", "--base", at ("arch"), "--out-dir", at ("out"), "--report", at ("r.jsonl"), "-q" });
    ASSERT_EQ (rendered.exitCode, 1) << rendered.err;

    const auto lines = renderArchive ({ "--merge-reports", at ("r.jsonl"), "--failed-list", at ("again"), "-q" });
    EXPECT_EQ (lines.exitCode, 1);
    EXPECT_TRUE (lines.err.contains ("its name holds a newline; give --null")) << lines.err;
    EXPECT_FALSE (juce::File (at ("again")).exists());

    const auto nul = renderArchive ({ "--merge-reports", at ("r.jsonl"), "--failed-list", at ("again"), "--null", "-q" });
    EXPECT_EQ (nul.exitCode, 1);
    EXPECT_EQ (bytesOf (at ("again")), std::string ("two\nlines.wav\0", 14));

    // Neither the merged report nor the list may replace a report read.
    const auto over = renderArchive ({ "--merge-reports", at ("r.jsonl"), "--report", at ("r.jsonl") });
    EXPECT_EQ (over.exitCode, 2);
    EXPECT_EQ (bytesOf (at ("r.jsonl")).empty(), false);
}

} // namespace
