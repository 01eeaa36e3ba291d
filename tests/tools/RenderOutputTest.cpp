// The renderer's output file: what replacing an existing output keeps
// (permissions, symbolic links), names up to the file system's limit, what it
// refuses to replace, and the reason it gives when the disk is full.

#include "support/SameBits.h"
#include "tools/RenderToolSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

using namespace murlane::test;
using RenderOutput = RenderFolderTest;

constexpr double testRate = 48000.0;

unsigned permissionsOf (const juce::File& file)
{
    struct stat status
    {
    };
    return ::stat (file.getFullPathName().toRawUTF8(), &status) == 0 ? (unsigned) (status.st_mode & 07777) : 0u;
}

bool isSymbolicLink (const juce::File& file)
{
    struct stat status
    {
    };
    return ::lstat (file.getFullPathName().toRawUTF8(), &status) == 0 && S_ISLNK (status.st_mode);
}

bool holdsTheRender (const juce::File& output, const juce::AudioBuffer<float>& input)
{
    const auto rendered = readAudio (output);
    return rendered.has_value() && sameBits (processDirectly (input, testRate, mediumValue).samples, rendered->samples);
}

TEST_F (RenderOutput, ReplacingKeepsPermissionsAndWritesThroughLinks)
{
    const auto input = makeTestSignal (2, 6000, testRate);
    writeAudio (file ("in.wav"), input, testRate);
    ASSERT_TRUE (file ("real").createDirectory().wasOk());

    // A plain file with unusual permissions.
    file ("out.wav").replaceWithText ("older render");
    ::chmod (path ("out.wav").toRawUTF8(), 0640);

    // A link (relative) to a file elsewhere, and a link to a file not made yet.
    file ("real/target.wav").replaceWithText ("older render");
    ::chmod (path ("real/target.wav").toRawUTF8(), 0604);
    ASSERT_EQ (::symlink ("real/target.wav", path ("link.wav").toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("real/new.wav", path ("dangling.wav").toRawUTF8()), 0);

    for (const auto* name : { "out.wav", "link.wav", "dangling.wav" })
    {
        SCOPED_TRACE (name);
        const auto result = runRenderer ({ path ("in.wav"), path (name) });
        EXPECT_EQ (result.exitCode, 0) << result.err;
    }

    EXPECT_EQ (permissionsOf (file ("out.wav")), 0640u);
    EXPECT_TRUE (holdsTheRender (file ("out.wav"), input));

    EXPECT_TRUE (isSymbolicLink (file ("link.wav")));
    EXPECT_EQ (permissionsOf (file ("real/target.wav")), 0604u);
    EXPECT_TRUE (holdsTheRender (file ("real/target.wav"), input));

    EXPECT_TRUE (isSymbolicLink (file ("dangling.wav")));
    EXPECT_TRUE (holdsTheRender (file ("real/new.wav"), input));

    EXPECT_EQ (filesInDirectory(), juce::StringArray ({ "dangling.wav", "in.wav", "link.wav", "out.wav", "real" }));
    EXPECT_EQ (file ("real").getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 2);
    EXPECT_EQ (file ("real").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << "no temporary left";
}

// The temporary file has a short name of its own, so the longest output name
// the file system takes works too.
TEST_F (RenderOutput, NamesUpToTheFileSystemsLimitWork)
{
    const auto input = makeTestSignal (1, 3000, testRate);
    writeAudio (file ("in.wav"), input, testRate);
    const auto longest = (int) ::pathconf (directory.getFullPathName().toRawUTF8(), _PC_NAME_MAX);

    for (const int length : { 232, longest })
    {
        SCOPED_TRACE (length);
        const auto name = juce::String::repeatedString ("n", length - 4) + ".wav";
        const auto result = runRenderer ({ path ("in.wav"), path (name) });
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_TRUE (holdsTheRender (file (name), input));
        file (name).deleteFile();
    }

    EXPECT_EQ (filesInDirectory(), juce::StringArray ({ "in.wav" }));
}

// Names that are not UTF-8 (here Latin-1 bytes) work like any other, in
// both forms; messages show such a byte as \xNN.
TEST_F (RenderOutput, NamesThatAreNotUtf8Work)
{
    const auto input = makeTestSignal (1, 3000, testRate);
    const std::string folder = directory.getFullPathName().toStdString() + "/";
    const std::string latin1 = "caf\xe9";
    writeAudio (file ("in.wav"), input, testRate);
    ASSERT_EQ (std::rename (path ("in.wav").toRawUTF8(), (folder + latin1 + ".wav").c_str()), 0);

    struct Case
    {
        const char* what;
        std::vector<std::string> arguments;
        std::string output; // where the render is expected
    };

    const std::vector<Case> cases {
        { "single", { folder + latin1 + ".wav", folder + "out-" + latin1 + ".wav" }, folder + "out-" + latin1 + ".wav" },
        { "batch", { "--out-dir", folder + "d\xefr", folder + latin1 + ".wav" }, folder + "d\xefr/" + latin1 + ".wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<std::string> command { MURLANE_RENDER_EXECUTABLE };
        command.insert (command.end(), c.arguments.begin(), c.arguments.end());
        const auto result = runProgram (command);
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto temporary = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("raw", ".wav");
        ASSERT_EQ (::link (c.output.c_str(), temporary.getFullPathName().toRawUTF8()), 0) << c.output;
        EXPECT_TRUE (holdsTheRender (temporary, input));
        temporary.deleteFile();
    }

    const auto missing = runProgram ({ MURLANE_RENDER_EXECUTABLE, folder + "abs\xe9nt.wav", folder + "out.wav" });
    EXPECT_EQ (missing.exitCode, 1);
    EXPECT_TRUE (missing.err.contains ("abs\\xE9nt.wav' does not exist")) << missing.err;
}

// An output that is the input itself, by its name or through a link, would
// destroy the recording: refused in both forms, with nothing written.
TEST_F (RenderOutput, TheInputIsNeverItsOwnOutput)
{
    writeAudio (file ("take.wav"), makeTestSignal (1, 3000, testRate), testRate);
    const auto original = file ("take.wav").loadFileAsString();
    ASSERT_TRUE (file ("out").createDirectory().wasOk());
    ASSERT_EQ (::symlink ("take.wav", path ("symbolic.wav").toRawUTF8()), 0);
    ASSERT_EQ (::link (path ("take.wav").toRawUTF8(), path ("hard.wav").toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("../take.wav", path ("out/take.wav").toRawUTF8()), 0);
    ASSERT_EQ (::link (path ("take.wav").toRawUTF8(), path ("out/hard.wav").toRawUTF8()), 0);

    const std::vector<juce::StringArray> cases {
        { path ("take.wav"), path ("take.wav") },
        { path ("take.wav"), directory.getFullPathName() + "/./take.wav" },
        { path ("take.wav"), path ("symbolic.wav") },
        { path ("symbolic.wav"), path ("take.wav") },
        { path ("take.wav"), path ("hard.wav") },
        { "--out-dir", directory.getFullPathName(), path ("take.wav") },
        { "--out-dir", path ("out"), path ("take.wav") },
        { "--out-dir", path ("out"), path ("hard.wav") },
        { "--overwrite", "--out-dir", path ("out"), path ("hard.wav") },
    };

    for (const auto& arguments : cases)
    {
        SCOPED_TRACE (arguments.joinIntoString (" "));
        const auto result = runRenderer (arguments);
        EXPECT_EQ (result.exitCode, 2);
        EXPECT_TRUE (result.err.contains ("would replace the input itself")) << result.err;
        EXPECT_EQ (file ("take.wav").loadFileAsString(), original);
    }

    EXPECT_EQ (filesInDirectory(), juce::StringArray ({ "hard.wav", "out", "symbolic.wav", "take.wav" }));
    EXPECT_EQ (file ("out").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
}

// A pipe (or a device) at the output's name is not replaced by a file.
TEST_F (RenderOutput, OnlyRegularFilesAreReplaced)
{
    writeAudio (file ("in.wav"), makeTestSignal (1, 3000, testRate), testRate);
    ASSERT_EQ (::mkfifo (path ("pipe.wav").toRawUTF8(), 0600), 0);

    const auto result = runRenderer ({ path ("in.wav"), path ("pipe.wav") });
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_TRUE (result.err.contains ("not a regular file")) << result.err;

    struct stat status
    {
    };
    ASSERT_EQ (::lstat (path ("pipe.wav").toRawUTF8(), &status), 0);
    EXPECT_TRUE (S_ISFIFO (status.st_mode));
    EXPECT_EQ (filesInDirectory(), juce::StringArray ({ "in.wav", "pipe.wav" }));
}

// Limits of the system do not leave temporary files behind: a file-size
// limit (ulimit -f) fails the write like a full disk, and a process limit
// that lets no thread start leaves the batch to the main thread.
TEST_F (RenderOutput, SystemLimitsLeaveNoTemporaryFile)
{
    writeAudio (file ("in.wav"), makeTestSignal (2, 200000, testRate), testRate);
    writeAudio (file ("other.wav"), makeTestSignal (2, 20000, testRate), testRate);
    auto renderer = std::string (MURLANE_RENDER_EXECUTABLE);
    const auto in = path ("in.wav").toStdString(), other = path ("other.wav").toStdString();
    const auto out = path ("out").toStdString();

    // A process limit binds every user but root: as root the renderer runs as
    // nobody, from a copy in the test's folder (the build tree may lie in a
    // folder only its owner can enter, such as one made by mktemp).
    std::vector<std::string> nobody;

    if (::geteuid() == 0)
    {
        nobody = { "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups" };
        ::chmod (directory.getFullPathName().toRawUTF8(), 0777);
        const auto copy = file ("murlane-render");
        ASSERT_TRUE (juce::File (MURLANE_RENDER_EXECUTABLE).copyFileTo (copy));
        ASSERT_EQ (::chmod (copy.getFullPathName().toRawUTF8(), 0755), 0);
        renderer = copy.getFullPathName().toStdString();
    }

    const auto processLimit = [&nobody] (std::vector<std::string> command) {
        std::vector<std::string> limited (nobody);
        limited.insert (limited.end(), { "prlimit", "--nproc=1", "--" });
        limited.insert (limited.end(), command.begin(), command.end());
        return limited;
    };

    const auto fileSizeLimit = [] (std::vector<std::string> command) {
        command.insert (command.begin(), { "sh", "-c", "ulimit -f 64 && exec \"$@\"", "sh" });
        return command;
    };

    struct Case
    {
        const char* what;
        std::vector<std::string> command;
        int exitCode;
        const char* mentions;
    };

    const std::vector<Case> cases {
        { "file size, WAV", fileSizeLimit ({ renderer, in, path ("out.wav").toStdString() }), 1, "File too large" },
        { "file size, FLAC", fileSizeLimit ({ renderer, in, path ("out.flac").toStdString() }), 1, "File too large" },
        { "file size, batch", fileSizeLimit ({ renderer, "-j", "2", "--out-dir", out, in, other }), 1, "File too large" },
        { "processes, batch", processLimit ({ renderer, "-j", "2", "--out-dir", out, in, other }), 0, "could start only 1 of 2 jobs" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        file ("out").deleteRecursively();
        const auto result = runProgram (c.command);
        EXPECT_EQ (result.exitCode, c.exitCode) << result.err;
        EXPECT_TRUE (result.err.contains (c.mentions)) << result.err;

        EXPECT_FALSE (file ("out.wav").exists() || file ("out.flac").exists());

        for (const auto& folder : { directory, file ("out") })
            for (const auto& entry : folder.findChildFiles (juce::File::findFiles, false))
                EXPECT_FALSE (entry.getFileName().startsWithChar ('.')) << entry.getFileName() << ": a temporary left behind";
    }

    EXPECT_TRUE (holdsTheRender (file ("out/in.wav"), makeTestSignal (2, 200000, testRate)));
}

// On a full disk the message gives the system's reason. The disk is a small
// tmpfs in a mount namespace of the test's own (skipped where the system
// does not allow one).
TEST_F (RenderOutput, AFullDiskSaysSo)
{
    const std::string mountFolder = path ("small-disk").toStdString();
    ASSERT_TRUE (file ("small-disk").createDirectory().wasOk());

    // $1: folder to mount over, $2: renderer, $3: input, $4: output name.
    // The folder's listing afterwards shows what the render left behind.
    const std::string script = "mount -t tmpfs -o size=128k tmpfs \"$1\" || exit 77\n"
                               "\"$2\" \"$3\" \"$1/$4\"; status=$?\n"
                               "ls -A \"$1\"\n"
                               "exit $status\n";

    const auto probe = runProgram ({ "unshare", "-rm", "sh", "-c", "mount -t tmpfs tmpfs \"$0\"", mountFolder });

    if (probe.exitCode != 0)
        GTEST_SKIP() << "no mount namespace here: " << probe.err;

    // Noise, so that FLAC cannot squeeze it into the small disk either.
    juce::AudioBuffer<float> noise (2, (int) testRate * 2);
    juce::Random random (7);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (c, i, random.nextFloat() - 0.5f);

    writeAudio (file ("in.wav"), noise, testRate);

    for (const auto* name : { "out.wav", "out.flac" })
    {
        SCOPED_TRACE (name);
        const auto result = runProgram ({ "unshare", "-rm", "sh", "-c", script, "sh", mountFolder,
                                          MURLANE_RENDER_EXECUTABLE, path ("in.wav").toStdString(), name });
        EXPECT_EQ (result.exitCode, 1) << result.err;
        EXPECT_TRUE (result.err.contains ("No space left on device")) << result.err;
        EXPECT_EQ (result.err.trimEnd().indexOfChar ('\n'), -1) << "one line: " << result.err;
        EXPECT_TRUE (result.out.trim().isEmpty()) << "left behind: " << result.out;
    }
}

} // namespace
