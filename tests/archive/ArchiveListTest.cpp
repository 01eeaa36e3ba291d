// An archive's inputs: lists (--files-from, --null, "-", --base) with the
// outputs keeping each input's path, the collisions refused before anything
// is rendered, the shards (--shard K/N) rendering every input exactly once by
// the documented hash, and the default number of jobs inside a scheduler's
// task.

#include "archive/ArchiveSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace
{

using namespace murlane::test;
using ArchiveList = ArchiveTest;

// Keeps only the relative paths of a filesBelow result, so a case's outputs can be compared with
// its expected names without their bytes.
std::set<std::string> namesOf (const std::map<std::string, std::string>& files)
{
    std::set<std::string> names;

    for (const auto& [name, bytes] : files)
        names.insert (name);

    return names;
}

TEST_F (ArchiveList, ListsPlaceEachOutputAtItsPathBelowTheBase)
{
    const auto arch = at ("arch");
    // The names include a leading dash, a space, a newline and a byte above 0x7F, so the list
    // reader and the output paths are checked with names a shell or a line-based reader would
    // mangle.
    const std::vector<std::string> recordings { "a/take.wav", "b/take.wav", "c/d/song.flac", "odd/-lead ing.wav",
                                                "odd/new\nline.wav", "odd/caf\xE9.wav" };

    // The index is the seed, so each recording differs; even indexes are mono, odd ones stereo.
    for (size_t i = 0; i < recordings.size(); ++i)
        writeRecording (arch + "/" + recordings[i], (int) i);

    struct Case
    {
        const char* what;
        std::vector<std::string> listed;
        // 'N' writes the list NUL-separated but leaves out --null, so the renderer has to notice
        // the NULs and refuse.
        char separator; // '\0' with --null; 'N': NUL-separated, read as lines
        int exitCode;
        std::set<std::string> outputs;
        const char* message;
    };

    // Exit 0 renders everything, 1 renders what it can and names the failures, and 2 refuses
    // before rendering anything, so those cases expect no outputs; in "names given again" five
    // names make two inputs, so 3 are left out.
    const std::vector<Case> cases {
        { "relative names, made normal", { "a/take.wav", "./b/take.wav", "c//d/../d/song.flac", "odd/caf\xE9.wav" }, '\n', 0, { "a/take.wav", "b/take.wav", "c/d/song.flac", "odd/caf\xE9.wav" }, "" },
        { "absolute names inside the base", { arch + "/a/take.wav", arch + "/c/d/song.flac" }, '\n', 0, { "a/take.wav", "c/d/song.flac" }, "" },
        { "NUL-separated, odd names", { "odd/new\nline.wav", "odd/-lead ing.wav", "a/take.wav" }, '\0', 0, { "odd/new\nline.wav", "odd/-lead ing.wav", "a/take.wav" }, "" },
        { "names given again", { "a/take.wav", "./a/take.wav", arch + "/a/take.wav", "b/take.wav", "b/take.wav" }, '\n', 0, { "a/take.wav", "b/take.wav" }, "3 names given again left out" },
        { "a missing file fails alone", { "a/take.wav", "gone.wav" }, '\n', 1, { "a/take.wav" }, "1 of 2 files failed: gone.wav" },
        { "a list for --null read as lines", { "a/take.wav", "b/take.wav" }, 'N', 2, {}, "give --null" },
        { "a name climbing out of the base", { "a/take.wav", "a/../../elsewhere.wav" }, '\n', 2, {}, "is not inside the base folder" },
        { "an absolute name elsewhere", { "/etc/hostname" }, '\n', 2, {}, "is not inside the base folder" },
        { "two inputs, one output", { "a/take.wav", "a/take.aiff" }, '\n', 2, {}, "would both be written to" },
        { "an output that is another's folder", { "x.wav/y.wav", "x.wav" }, '\n', 2, {}, "that the output of 'x.wav/y.wav' goes into" },
        { "an empty list", {}, '\n', 0, {}, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case gets its own output folder and list, named after its description, so one
        // case's outputs never show in another's.
        const auto out = at (std::string ("out-") + c.what);
        const auto list = at (std::string ("list-") + c.what);
        writeList (list, c.listed, c.separator == 'N' ? '\0' : c.separator);
        std::vector<std::string> arguments { "--files-from", list, "--base", arch, "--out-dir", out, "-q" };

        // Only a real '\0' separator adds --null; the 'N' case keeps it out on purpose.
        if (c.separator == '\0')
            arguments.push_back ("--null");

        const auto result = renderArchive (arguments);
        EXPECT_EQ (result.exitCode, c.exitCode) << result.err;
        EXPECT_TRUE (result.err.contains (c.message)) << result.err;
        EXPECT_EQ (namesOf (filesBelow (out)), c.outputs);
    }

    // "-": the list on standard input; the outputs equal the single-file form's.
    writeList (at ("stdin-list"), { "c/d/song.flac", "a/take.wav" });
    // The paths reach sh as $0 to $3, never spliced into the script text, so odd characters in
    // them stay intact; exec makes the exit status the renderer's own, reading the list from
    // standard input.
    const auto piped = runProgram ({ "sh", "-c", "exec \"$0\" --files-from - --base \"$1\" --out-dir \"$2\" -q < \"$3\"",
                                     MURLANE_RENDER_EXECUTABLE, arch, at ("piped"), at ("stdin-list") });
    ASSERT_EQ (piped.exitCode, 0) << piped.err;
    EXPECT_EQ (namesOf (filesBelow (at ("piped"))), (std::set<std::string> { "a/take.wav", "c/d/song.flac" }));

    // The single-file form (input, output) gives the bytes that the list form must match.
    const auto single = renderArchive ({ arch + "/c/d/song.flac", at ("single.flac") });
    ASSERT_EQ (single.exitCode, 0) << single.err;
    EXPECT_EQ (bytesOf (at ("piped/c/d/song.flac")), bytesOf (at ("single.flac")));
}

/** The shard an input belongs to, as the documentation computes it with sha256sum. */
unsigned shardBySha256sum (const std::string& relative, unsigned count)
{
    // printf '%s' adds no newline, so only the name's bytes are hashed; the first 16 hex digits
    // are 64 bits, which fit in stoull's result before the modulo.
    const auto result = runProgram ({ "sh", "-c", "printf '%s' \"$0\" | sha256sum | cut -c1-16", relative });
    const auto hex = result.out.trim().toStdString();
    EXPECT_EQ (hex.size(), 16u) << result.err;
    return (unsigned) (std::stoull (hex, nullptr, 16) % count);
}

TEST_F (ArchiveList, ShardsTogetherRenderEveryInputOnceByTheDocumentedHash)
{
    const auto arch = at ("arch");
    std::vector<std::string> names;

    // Nine names spread over x/, x/y/ and z/, one of them FLAC, so shards mix folders and formats.
    for (int i = 0; i < 9; ++i)
    {
        names.push_back (std::string (i % 3 == 0 ? "x/" : i % 3 == 1 ? "x/y/"
                                                                     : "z/")
                         + "take" + std::to_string (i) + (i == 4 ? ".flac" : ".wav"));
        writeRecording (arch + "/" + names.back(), i, 2400);
    }

    writeList (at ("list"), names);
    // The unsharded run is the reference that the shards together must equal byte for byte.
    const auto whole = renderArchive ({ "--files-from", at ("list"), "--base", arch, "--out-dir", at ("whole"), "--skip-done", "-q" });
    ASSERT_EQ (whole.exitCode, 0) << whole.err;
    const auto expected = filesBelow (at ("whole"));
    ASSERT_EQ (expected.size(), names.size());

    // Another order of the list changes no shard.
    auto shuffled = names;
    // A fixed seed (7) keeps the shuffle the same on every run; odd shard indexes read the
    // shuffled list, so a shard has to be chosen from the name, not from its place in the list.
    std::shuffle (shuffled.begin(), shuffled.end(), std::mt19937 (7));
    writeList (at ("shuffled"), shuffled);

    // With count 1, shard 0/1 must render all nine; 7 shards for 9 inputs lets some shards get few
    // inputs or none.
    for (const unsigned count : { 1u, 3u, 4u, 7u })
    {
        std::map<std::string, std::string> together;

        for (unsigned index = 0; index < count; ++index)
        {
            SCOPED_TRACE (std::to_string (index) + "/" + std::to_string (count));
            const auto out = at ("shards-" + std::to_string (count) + "/" + std::to_string (index));
            const auto result = renderArchive ({ "--files-from", at (index % 2 == 0 ? "list" : "shuffled"), "--base", arch, "--out-dir",
                                                 out, "--shard", std::to_string (index) + "/" + std::to_string (count), "--skip-done", "-q" });
            ASSERT_EQ (result.exitCode, 0) << result.err;

            for (const auto& [name, bytes] : filesBelow (out))
            {
                EXPECT_EQ (shardBySha256sum (name, count), index) << name;
                // emplace fails when a name is already there, which means two shards rendered the
                // same input.
                EXPECT_TRUE (together.emplace (name, bytes).second) << name << " rendered by two shards";
            }
        }

        // An empty difference proves every input was rendered exactly once across the shards, with
        // the reference's bytes.
        EXPECT_EQ (differences (together, expected), "") << count << " shards";
    }
}

TEST_F (ArchiveList, DefaultJobsAreTheCoresTheProcessMayUse)
{
    for (int i = 0; i < 4; ++i)
        writeRecording (at ("in/" + std::to_string (i) + ".wav"), i, 480);

    std::vector<std::string> inputs;

    for (int i = 0; i < 4; ++i)
        inputs.push_back (at ("in/" + std::to_string (i) + ".wav"));

    struct Case
    {
        const char* cores; // taskset's list
        const char* slurm; // SLURM_CPUS_PER_TASK
        const char* expected;
    };

    // The expected count is the smaller of the allowed cores and SLURM_CPUS_PER_TASK; a value that
    // is not a number, or an empty one, leaves the affinity alone to decide.
    const std::vector<Case> cases {
        { "0,1", "1", "with 1 job " },
        { "0", "2", "with 1 job " },
        { "0,1", "2", "with 2 jobs " },
        { "0,1", "many", "with 2 jobs " }, // no number: the affinity alone
        { "0,1", "", "with 2 jobs " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.cores) + " / " + c.slurm);
        // taskset wraps env and the renderer, so the affinity is inherited; -q is left out because
        // the check reads the job count from standard output.
        std::vector<std::string> command { "taskset", "-c", c.cores, "env", std::string ("SLURM_CPUS_PER_TASK=") + c.slurm, MURLANE_RENDER_EXECUTABLE,
                                           "--out-dir", at ("out") };
        command.insert (command.end(), inputs.begin(), inputs.end());
        const auto result = runProgram (command);

        // taskset cannot pin to core 1 on a machine with a single core, so the test is skipped
        // rather than failed.
        if (result.exitCode != 0 && result.err.contains ("failed to set"))
            GTEST_SKIP() << "this machine has fewer than two processor cores for the test";

        ASSERT_EQ (result.exitCode, 0) << result.err;
        EXPECT_TRUE (result.out.contains (c.expected)) << result.out;
    }
}

} // namespace
