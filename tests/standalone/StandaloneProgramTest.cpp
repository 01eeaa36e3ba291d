// The standalone program, run as users run it, on an X display without a
// sound card: it starts, shows its window, takes its settings from its
// settings file and writes them back whichever way it is told to quit.
#include "standalone/StandaloneTestSupport.h"
#include "support/SettingsDocuments.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace standalonetest;
using murlane::test::settingsDocument;

namespace
{
constexpr std::chrono::milliseconds closeRetry = 1s;
}

TEST (StandaloneProgram, ShowsItsWindowAndKeepsItsSettingsHoweverItQuits)
{
    const auto display = openDisplay();

    if (display == nullptr)
        GTEST_SKIP() << "no X display";

    const struct
    {
        const char* how;
        int signal; // 0: the window's close request
    } quits[] = {
        { "closing the window", 0 },
        { "SIGTERM", SIGTERM },
        { "Ctrl-C (SIGINT)", SIGINT },
    };

    for (const auto& quit : quits)
    {
        SCOPED_TRACE (quit.how);
        const juce::TemporaryFile home;
        ASSERT_TRUE (home.getFile().createDirectory());

        // Powerful, and an attribute of the user's own that must survive.
        writeSettings (settingsFile (home.getFile()), settingsDocument ("0.3333"));

        Program program (home.getFile());
        ASSERT_GT (program.getPid(), 0);

        const auto window = waitForWindow (display.get(), program);
        ASSERT_NE (window, 0u) << "no window shown";

        int exitStatus = -1;

        if (quit.signal == 0)
        {
            // While it starts, the program may put a new window in place of
            // the first one, which then never sees the request: like a user,
            // ask the window it shows now, again, until it has ended.
            for (auto waited = 0ms; waited < quitTimeout && ! program.hasExited(); waited += closeRetry)
            {
                if (const auto shown = findWindowOf (display.get(), program.getPid()); shown != 0)
                    askToClose (display.get(), shown);

                exitStatus = program.waitForExit (closeRetry);
            }
        }
        else
        {
            kill (program.getPid(), quit.signal);
            exitStatus = program.waitForExit();
        }

        EXPECT_EQ (exitStatus, 0) << program.getOutput();

        const auto saved = readSettingsDocument (settingsFile (home.getFile()));
        ASSERT_NE (saved, nullptr) << settingsFile (home.getFile()).loadFileAsString();
        EXPECT_EQ (saved->getStringAttribute ("mode"), "0.3333");
        EXPECT_EQ (saved->getStringAttribute ("projectnote"), "kept");
        EXPECT_EQ (saved->getStringAttribute ("plugin"), "Tavrik Murlane");
    }
}
