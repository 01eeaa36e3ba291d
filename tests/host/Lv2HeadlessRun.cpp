// Runs the built LV2 plug-in as a headless host does (PipeWire's filter chain
// inside the user's audio daemon): instantiated, run and saved, its window
// never shown. For Lv2HeadlessTest, which runs it in a process of its own,
// since what it guards against ends the whole process. Plain C++ and lilv
// (support/Lv2Host): nothing here opens a display.
//
//     murlane_lv2_headless_run <bundle> <plug-in URI> no-display
//         without DISPLAY: instantiates, runs, saves and restores the
//         state, twice.
//     murlane_lv2_headless_run <bundle> <plug-in URI> display-goes-away
//         the same with DISPLAY naming a private Xvfb, which it ends
//         between the two rounds.
//
// Exit status 0 when every step worked, 1 when one failed (the reason on
// stderr), 77 when the private Xvfb could not start.

#include "support/Lv2Host.h"
#include "support/PrivateXvfb.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
using murlane::test::Lv2Host;
using murlane::test::PrivateXvfb;

constexpr int exitSkipped = 77;

Lv2Host::Channels testSignal()
{
    Lv2Host::Channels signal (2, std::vector<float> (4096));

    for (std::size_t i = 0; i < signal[0].size(); ++i)
    {
        signal[0][i] = 0.25f * std::sin (0.031f * (float) i);
        signal[1][i] = 0.25f * std::sin (0.017f * (float) i);
    }

    return signal;
}

/** Runs a few blocks, saves the state and gives it back; false (with the
    reason on stderr) when a step fails. */
bool runSaveAndRestore (Lv2Host& host, const char* when)
{
    const auto output = host.process (testSignal(), 512);

    if (output.size() != 2 || output[0].size() != 4096)
    {
        std::fprintf (stderr, "%s: the plug-in gave no output\n", when);
        return false;
    }

    const auto state = host.saveState();

    if (state.empty() || ! host.restoreState (state))
    {
        std::fprintf (stderr, "%s: the plug-in did not save or restore its state\n", when);
        return false;
    }

    return true;
}
}

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: %s <bundle> <plug-in URI> no-display|display-goes-away\n", argv[0]);
        return 1;
    }

    const std::string bundle = argv[1], uri = argv[2], mode = argv[3];
    std::unique_ptr<PrivateXvfb> xvfb;

    if (mode == "display-goes-away")
    {
        xvfb = std::make_unique<PrivateXvfb>();

        if (xvfb->getDisplay().empty())
        {
            std::fprintf (stderr, "no private Xvfb could be started\n");
            return exitSkipped;
        }

        setenv ("DISPLAY", xvfb->getDisplay().c_str(), 1);
    }
    else
    {
        unsetenv ("DISPLAY");
    }

    Lv2Host host (bundle, uri, 48000.0, Lv2Host::Features::full);

    if (! host.isOpen())
    {
        std::fprintf (stderr, "%s\n", host.getError().c_str());
        return 1;
    }

    if (! runSaveAndRestore (host, "at first"))
        return 1;

    // A process holding a connection to the server now loses it, and Xlib
    // ends it as soon as a thread of it looks at the connection. The pause
    // gives the plug-in's message thread time for that, and for whatever the
    // calls above left it to do.
    if (xvfb != nullptr)
        xvfb->stop();

    std::this_thread::sleep_for (std::chrono::milliseconds (500));

    if (! runSaveAndRestore (host, "afterwards"))
        return 1;

    std::printf ("ran and saved\n");
    return 0;
}
