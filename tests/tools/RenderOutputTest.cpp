// The renderer's output file: what replacing an existing output keeps
// (permissions, symbolic links), names up to the file system's limit, what it
// refuses to replace, and the reason it gives when the disk is full.

#include "support/SameBits.h"
#include "tools/RenderToolSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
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

    // The files in the way are no outputs of ours: --overwrite.
    for (const auto* name : { "out.wav", "link.wav", "dangling.wav" })
    {
        SCOPED_TRACE (name);
        const auto result = runRenderer ({ "--overwrite", path ("in.wav"), path (name) });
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

/** The text has no control character but the newlines that end its lines. */
bool onlyWholeLines (const juce::String& text)
{
    const auto bytes = text.toStdString();
    return std::none_of (bytes.begin(), bytes.end(), [] (char c) { return ((unsigned char) c < 0x20 && c != '\n') || c == 0x7f; })
        && bytes.find ("\xC2\x9B") == std::string::npos;
}

// Names that are not UTF-8 (here Latin-1 bytes) or that hold control
// characters (a terminal's escape sequence, a newline) work like any other,
// in both forms; messages and lines show such bytes as \xNN, so that a name
// can neither drive the terminal nor break "one line per file".
TEST_F (RenderOutput, NamesOfAnyBytesWorkAndAreShownEscaped)
{
    const auto input = makeTestSignal (1, 3000, testRate);
    const std::string folder = directory.getFullPathName().toStdString() + "/";
    writeAudio (file ("in.wav"), input, testRate);

    struct Case
    {
        const char* what;
        std::string name; // of the input, and (in a folder of that name) of the batch's output
        const char* shown;
    };

    const std::vector<Case> cases {
        { "Latin-1", "caf\xe9", "caf\\xE9" },
        { "a terminal's escape sequence and a newline", "t\x1b]0;owned\x07\nx\xC2\x9B", "t\\x1B]0;owned\\x07\\x0Ax\\xC2\\x9B" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto name = folder + c.name + ".wav";
        ASSERT_EQ (std::rename (path ("in.wav").toRawUTF8(), name.c_str()), 0);

        struct Form
        {
            const char* what;
            std::vector<std::string> arguments;
            std::string output; // where the render is expected
            int lines;          // on stdout
        };

        const std::vector<Form> forms {
            { "single", { "--report", folder + "r.jsonl", name, folder + "out-" + c.name + ".wav" }, folder + "out-" + c.name + ".wav", 1 },
            { "batch", { "--out-dir", folder + "d" + c.name, name }, folder + "d" + c.name + "/" + c.name + ".wav", 2 },
        };

        for (const auto& form : forms)
        {
            SCOPED_TRACE (form.what);
            std::vector<std::string> command { MURLANE_RENDER_EXECUTABLE };
            command.insert (command.end(), form.arguments.begin(), form.arguments.end());
            const auto result = runProgram (command);
            ASSERT_EQ (result.exitCode, 0) << result.err;
            EXPECT_TRUE (onlyWholeLines (result.out) && onlyWholeLines (result.err)) << result.out << result.err;
            EXPECT_EQ (juce::StringArray::fromLines (result.out.trimEnd()).size(), form.lines) << result.out;
            EXPECT_TRUE (result.out.contains (c.shown)) << result.out;

            const auto temporary = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("raw", ".wav");
            ASSERT_EQ (::link (form.output.c_str(), temporary.getFullPathName().toRawUTF8()), 0) << form.output;
            EXPECT_TRUE (holdsTheRender (temporary, input));
            temporary.deleteFile();
        }

        // The report is JSON on one line: the controls are escaped there as JSON does.
        EXPECT_TRUE (onlyWholeLines (file ("r.jsonl").loadFileAsString()));
        EXPECT_EQ (juce::StringArray::fromLines (file ("r.jsonl").loadFileAsString().trimEnd()).size(), 1);

        const auto missing = runProgram ({ MURLANE_RENDER_EXECUTABLE, folder + "abs" + c.name + ".wav", folder + "out.wav" });
        EXPECT_EQ (missing.exitCode, 1);
        EXPECT_TRUE (missing.err.contains (juce::String ("abs") + c.shown + ".wav' does not exist")) << missing.err;
        EXPECT_TRUE (onlyWholeLines (missing.err)) << missing.err;
        ASSERT_EQ (std::rename (name.c_str(), path ("in.wav").toRawUTF8()), 0);
    }
}

// An output that is an input of the run, by its name or through a link (its
// own input or another's), would destroy the recording: refused in both
// forms, with nothing written, --overwrite or not, and whether the input is a
// recording or an earlier output of ours (rendered again).
TEST_F (RenderOutput, NoInputIsEverAnOutput)
{
    writeAudio (file ("take.wav"), makeTestSignal (1, 3000, testRate), testRate);
    ASSERT_TRUE (file ("out").createDirectory().wasOk());
    ASSERT_TRUE (file ("q").createDirectory().wasOk());
    ASSERT_EQ (runRenderer ({ path ("take.wav"), path ("q/ours.wav") }).exitCode, 0);
    ASSERT_TRUE (file ("take.wav").copyFileTo (file ("q/b.wav")));
    const auto original = file ("take.wav").loadFileAsString();
    const auto ours = file ("q/ours.wav").loadFileAsString();
    ASSERT_EQ (::symlink ("take.wav", path ("symbolic.wav").toRawUTF8()), 0);
    ASSERT_EQ (::link (path ("take.wav").toRawUTF8(), path ("hard.wav").toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("../take.wav", path ("out/take.wav").toRawUTF8()), 0);
    ASSERT_EQ (::link (path ("take.wav").toRawUTF8(), path ("out/hard.wav").toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("../take.wav", path ("out/b.wav").toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("../q/ours.wav", path ("out/c.wav").toRawUTF8()), 0);
    ASSERT_TRUE (file ("q/b.wav").copyFileTo (file ("q/c.wav")));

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
        { "--overwrite", "--out-dir", path ("out"), path ("take.wav"), path ("q/b.wav") }, // out/b.wav leads to take.wav
        { "--out-dir", path ("out"), path ("q/ours.wav"), path ("q/c.wav") },              // out/c.wav leads to q/ours.wav
        { "--overwrite", "--out-dir", path ("out"), path ("q/ours.wav"), path ("q/c.wav") },
        { path ("q/ours.wav"), path ("out/c.wav") },
    };

    for (const auto& arguments : cases)
    {
        SCOPED_TRACE (arguments.joinIntoString (" "));
        const auto result = runRenderer (arguments);
        EXPECT_EQ (result.exitCode, 2);
        EXPECT_TRUE (result.err.contains ("would replace the input")) << result.err;
        EXPECT_EQ (file ("take.wav").loadFileAsString(), original);
        EXPECT_EQ (file ("q/ours.wav").loadFileAsString(), ours);
    }

    EXPECT_EQ (filesInDirectory(), juce::StringArray ({ "hard.wav", "out", "q", "symbolic.wav", "take.wav" }));
    EXPECT_EQ (file ("out").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 4);
    EXPECT_EQ (file ("q").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);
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
