// The renderer's temporary files and signals: every signal that ends the
// program removes what it was writing, and what a run that is gone left
// behind (SIGKILL) goes with the next run into the same folder, but never
// what a run still going writes. The renderer runs in the background here,
// is stopped while it writes, and gets its signal then.

#include "tools/RenderToolSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using namespace murlane::test;
using RenderTemporaries = RenderFolderTest;

constexpr double testRate = 48000.0;

/** Starts murlane-render in the background (its output thrown away), with
    every signal at its default action but those ignored here (as nohup
    does), and no core file. */
pid_t startRenderer (const std::vector<std::string>& arguments, int ignoredSignal = 0)
{
    std::vector<std::string> command { MURLANE_RENDER_EXECUTABLE };
    command.insert (command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;

    for (auto& argument : command)
        argv.push_back (argument.data());

    argv.push_back (nullptr);
    const pid_t child = ::fork();

    if (child == 0)
    {
        const struct rlimit noCore
        {
        };
        ::setrlimit (RLIMIT_CORE, &noCore);
        sigset_t none;
        sigemptyset (&none);
        ::sigprocmask (SIG_SETMASK, &none, nullptr);

        for (int number = 1; number < NSIG; ++number)
            ::signal (number, number == ignoredSignal ? SIG_IGN : SIG_DFL);

        const int nowhere = ::open ("/dev/null", O_RDWR);

        for (int stream = 0; stream < 3; ++stream)
            ::dup2 (nowhere, stream);

        ::execv (argv[0], argv.data());
        ::_exit (127);
    }

    return child;
}

/** The renderer's own files in a folder (temporaries and lock files) of the
    process, or of all. */
juce::StringArray rendererFilesIn (const juce::File& folder, pid_t process = 0)
{
    juce::StringArray names;

    for (const auto& entry : folder.findChildFiles (juce::File::findFiles, false))
        if (entry.getFileName().startsWith (".murlane-render-")
            && (process == 0 || entry.getFileName().contains ("-" + juce::String (process) + "-")))
            names.add (entry.getFileName());

    names.sort (false);
    return names;
}

/** Waits until the process has its temporary file in the folder (it is then
    writing), and stops it there. */
::testing::AssertionResult stopWhileWriting (pid_t process, const juce::File& folder)
{
    for (int waited = 0; waited < 10000; ++waited)
    {
        for (const auto& name : rendererFilesIn (folder, process))
            if (name.endsWith (".tmp"))
                return ::kill (process, SIGSTOP) == 0 ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "gone";

        ::usleep (1000);
    }

    return ::testing::AssertionFailure() << "no temporary file after 10 s";
}

// Every signal whose default action ends the program removes its temporary
// file and its lock file on the way out (the report's too: an earlier report
// stays as it was); a signal ignored when it started (nohup's hang-up) stays
// ignored, and the render goes on to its end.
TEST_F (RenderTemporaries, SignalsThatEndTheProgramLeaveNothingBehind)
{
    writeAudio (file ("long.wav"), makeTestSignal (1, (int) testRate * 60, testRate), testRate, false, 16);
    writeAudio (file ("short.wav"), makeTestSignal (1, 4800, testRate), testRate);
    ASSERT_EQ (runRenderer ({ "--report", path ("report.jsonl"), path ("short.wav"), path ("earlier.wav") }).exitCode, 0);
    const auto earlierReport = file ("report.jsonl").loadFileAsString();
    file ("earlier.wav").deleteFile();

    struct Case
    {
        int signal;
        bool ignoredAtStart;
    };

    const std::vector<Case> cases {
        { SIGINT, false },
        { SIGQUIT, false },
        { SIGTERM, false },
        { SIGHUP, false },
        { SIGPIPE, false },
        { SIGUSR1, false },
        { SIGALRM, false },
        { SIGSEGV, false },
        { SIGXCPU, false },
        { SIGRTMIN + 4, false },
        { SIGHUP, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (::strsignal (c.signal)) + (c.ignoredAtStart ? ", ignored at the start" : ""));
        const auto renderer = startRenderer ({ "--report", path ("report.jsonl").toStdString(), path ("long.wav").toStdString(),
                                               path ("out.wav").toStdString() },
                                             c.ignoredAtStart ? c.signal : 0);
        ASSERT_TRUE (stopWhileWriting (renderer, directory));
        ::kill (renderer, c.signal);
        ::kill (renderer, SIGCONT);
        int status = 0;
        ASSERT_EQ (::waitpid (renderer, &status, 0), renderer);

        if (c.ignoredAtStart)
        {
            EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << status;
            EXPECT_TRUE (file ("out.wav").existsAsFile());
            EXPECT_NE (file ("report.jsonl").loadFileAsString(), earlierReport);
            file ("out.wav").deleteFile();
            file ("report.jsonl").replaceWithText (earlierReport);
        }
        else
        {
            EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == c.signal) << status;
            EXPECT_FALSE (file ("out.wav").exists());
            EXPECT_EQ (file ("report.jsonl").loadFileAsString(), earlierReport);
        }

        EXPECT_EQ (rendererFilesIn (directory), juce::StringArray()) << "left behind";
    }
}

// What a run that is gone left behind (SIGKILL: its temporary file and its
// lock file) is removed by the next run that writes into the same folder;
// the files of a run still going (here stopped) are not, nor temporaries of
// older versions (they name no run), nor an input that has a leftover's name.
TEST_F (RenderTemporaries, LeftoversOfRunsThatAreGoneAreRemovedByTheNext)
{
    writeAudio (file ("long.wav"), makeTestSignal (1, (int) testRate * 60, testRate), testRate, false, 16);
    const auto going = startRenderer ({ path ("long.wav").toStdString(), path ("going.wav").toStdString() });
    ASSERT_TRUE (stopWhileWriting (going, directory));
    const auto killed = startRenderer ({ path ("long.wav").toStdString(), path ("killed.wav").toStdString() });
    ASSERT_TRUE (stopWhileWriting (killed, directory));
    ::kill (killed, SIGKILL);
    int status = 0;
    ASSERT_EQ (::waitpid (killed, &status, 0), killed);

    // Made after the runs above took the folder (they would have removed the first).
    const auto leftoverName = juce::String (".murlane-render-gone-4711-0123abcd-0123456789ab.tmp");
    writeAudio (file (leftoverName), makeTestSignal (1, 4800, testRate), testRate);
    file (".murlane-render-0123456789ab.tmp").replaceWithText ("an older version's");

    const auto goingFiles = rendererFilesIn (directory, going);
    EXPECT_EQ (goingFiles.size(), 2) << goingFiles.joinIntoString (" ");
    EXPECT_EQ (rendererFilesIn (directory, killed).size(), 2) << "a temporary and a lock file";

    const auto next = runRenderer ({ path (leftoverName), path ("next.wav") });
    EXPECT_EQ (next.exitCode, 0) << next.err;

    EXPECT_EQ (rendererFilesIn (directory, killed), juce::StringArray()) << "the leftovers of the run that is gone";
    EXPECT_EQ (rendererFilesIn (directory, going), goingFiles) << "the files of the run still going";
    EXPECT_TRUE (file (leftoverName).existsAsFile()) << "an input of the next run";
    EXPECT_TRUE (file (".murlane-render-0123456789ab.tmp").existsAsFile()) << "an older version's";

    ::kill (going, SIGTERM);
    ::kill (going, SIGCONT);
    ASSERT_EQ (::waitpid (going, &status, 0), going);
    EXPECT_EQ (rendererFilesIn (directory, going), juce::StringArray());
}

} // namespace
