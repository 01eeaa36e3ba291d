// What the tests of "Murlane Microphone" in a PipeWire of their own share:
// the PipeWire, murlane-mic run in it, and the start that skips a test only
// where PipeWire cannot run at all.
#pragma once

#include "pipewire/PrivatePipeWire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace murlane::pwtest
{

// Cycles of 85 ms. Nothing here runs with real-time priority, and a cycle's
// deadline is missed (a stretch of output lost or repeated) when the daemon,
// the microphone's process or pw-cat wait for a processor longer than a
// cycle: long cycles and running alone (RUN_SERIAL) keep that from happening.
constexpr int liveQuantum = 4096;
constexpr std::size_t liveRate = 48000;

inline const std::string captureNode = "murlane_microphone.capture";
inline const std::string sourceNode = "murlane_microphone";

class LiveMicrophoneTest : public ::testing::Test
{
protected:
    explicit LiveMicrophoneTest (bool withSessionManager = false)
        : pipewire (liveQuantum, withSessionManager)
    {
    }

    PrivatePipeWire pipewire;

    RunResult mic (std::vector<std::string> arguments) const
    {
        arguments.insert (arguments.begin(), MURLANE_MIC_COMMAND);
        return pipewire.run (arguments);
    }

    /** Starts PipeWire; skips the test when PipeWire cannot run here at all. */
    void startPipeWire()
    {
        std::string reason;
        const auto started = pipewire.start (reason);
        if (started == PrivatePipeWire::Start::unavailable)
            GTEST_SKIP() << "PipeWire cannot start here: " << reason;
        ASSERT_EQ (started, PrivatePipeWire::Start::running) << "PipeWire fails with this configuration: " << reason << "\n"
                                                             << pipewire.daemonLog();
    }

    /** Names the default microphone, as a session manager does. */
    void setDefault (const std::string& name) const
    {
        ASSERT_EQ (pipewire.run ({ "pw-metadata", "-n", "default", "0", "default.audio.source", "{ \"name\": \"" + name + "\" }", "Spa:String:JSON" }).exitCode, 0);
    }

    /** The messages of the microphone's process (its latest start). */
    std::string microphoneLog() const { return readText (pipewire.runtimeDir() + "/murlane-mic/log"); }
};

} // namespace murlane::pwtest
