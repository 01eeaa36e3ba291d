// The LV2 plug-in in a headless host (such as PipeWire's filter chain, inside
// the user's audio daemon) is no X client: only its window, when a host shows
// it, connects to a display. An X connection that breaks ends the process that
// holds it, so each case runs the plug-in in a process of its own
// (murlane_lv2_headless_run).
#include "host/Lv2TestSupport.h"

#include <gtest/gtest.h>

using lv2test::runToEnd;

namespace
{
juce::StringArray headlessRun (const char* mode)
{
    return { MURLANE_LV2_HEADLESS_RUN, lv2test::bundle().getFullPathName(), lv2test::pluginUri, mode };
}

constexpr int skipped = 77;
}

TEST (Lv2Headless, KeepsRunningAndSavingWhenTheDisplayGoesAway)
{
    const auto run = runToEnd (headlessRun ("display-goes-away"));

    if (run.exitCode == skipped)
        GTEST_SKIP() << run.output;

    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("ran and saved")) << run.output;
}

TEST (Lv2Headless, ConnectsToNoDisplay)
{
    const auto trace = juce::File::createTempFile ("connect.trace");

    if (runToEnd ({ "strace", "-f", "-qq", "-e", "trace=connect", "-o", trace.getFullPathName(), "true" }).exitCode != 0)
        GTEST_SKIP() << "strace cannot trace processes here";

    // Without DISPLAY an X client tries display :0.
    for (const char* mode : { "no-display", "display-goes-away" })
    {
        SCOPED_TRACE (mode);
        juce::StringArray command { "strace", "-f", "-qq", "-e", "trace=connect", "-o", trace.getFullPathName() };
        command.addArray (headlessRun (mode));
        const auto run = runToEnd (command);

        if (run.exitCode == skipped)
            continue;

        EXPECT_EQ (run.exitCode, 0) << run.output;
        juce::StringArray xConnections;

        for (const auto& line : juce::StringArray::fromLines (trace.loadFileAsString()))
            if (line.contains (".X11-unix"))
                xConnections.add (line);

        EXPECT_TRUE (xConnections.isEmpty()) << xConnections.joinIntoString ("\n");
    }

    trace.deleteFile();
}
