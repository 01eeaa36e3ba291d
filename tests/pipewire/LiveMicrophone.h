// What the tests of "Murlane Microphone" in a PipeWire of their own share:
// the PipeWire, murlane-mic run in it, and the start that skips a test only
// where PipeWire cannot run at all; and for the tests that record it, the
// speech, its playing and recording through the microphone, and
// murlane-render's output for the same input.
#pragma once

#include "pipewire/FloatAudio.h"
#include "pipewire/PrivatePipeWire.h"
#include "support/FloatWav.h"
#include "tools/voice/VoiceSignal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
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

/** The silence in front of the speech in the file played: half a second, in whole cycles. */
constexpr std::size_t playedSilence = liveQuantum * ((liveRate / 2 + liveQuantum - 1) / liveQuantum);

/** Speech, in whole cycles: stereo, or its left channel alone. */
inline Planar speech (int channels, double seconds)
{
    const auto voice = murlane::voice::VoiceSignal::make (static_cast<std::size_t> (seconds * liveRate));
    auto result = channels == 1 ? Planar { voice.left } : Planar { voice.left, voice.right };
    for (auto& channel : result)
        channel.resize (channel.size() / liveQuantum * liveQuantum);
    return result;
}

/** leadIn frames of silence, then the signal, in two channels (a mono signal on both). */
inline Planar withLeadIn (const Planar& signal, std::size_t leadIn)
{
    Planar input;
    for (std::size_t c = 0; c < 2; ++c)
    {
        input.emplace_back (leadIn, 0.0f);
        const auto& source = signal[c % signal.size()];
        input.back().insert (input.back().end(), source.begin(), source.end());
    }
    return input;
}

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

/** A microphone turned on, with speech played into it and recorded from it. */
class LiveMicrophone : public LiveMicrophoneTest
{
protected:
    /** Starts PipeWire, turns the microphone on (with more options of on) and gives its streams ports. */
    void startWithMicrophone (const std::string& mode, int channels, const std::vector<std::string>& moreOptions = {})
    {
        startPipeWire();
        if (IsSkipped() || HasFatalFailure())
            return;

        std::vector<std::string> arguments { "on", "--mode", mode, "--channels", std::to_string (channels) };
        arguments.insert (arguments.end(), moreOptions.begin(), moreOptions.end());
        const auto on = mic (arguments);
        ASSERT_EQ (on.exitCode, 0) << on.output << microphoneLog();
        ASSERT_TRUE (pipewire.waitForNode (captureNode, 5.0)) << microphoneLog();
        ASSERT_TRUE (pipewire.waitForNode (sourceNode, 5.0)) << microphoneLog();
        ASSERT_TRUE (pipewire.configurePorts (captureNode, true, channels));
        ASSERT_TRUE (pipewire.configurePorts (sourceNode, false, channels));
    }

    /**
        Plays the signal into the microphone's input and records its output;
        whilePlaying runs once the player is linked.

        The player starts with its first link, and the link of its second
        channel may come a cycle later, when that channel's first cycle has
        gone to no one: so the file played begins with half a second of
        silence, which the plug-in gets either way. pw-cat leaves out a
        last cycle that the file does not fill: the silence, like the
        speech, is a whole number of cycles.
    */
    Planar playAndRecord (const Planar& signal, const std::function<void()>& whilePlaying = {})
    {
        const auto channels = static_cast<int> (signal.size());
        const auto names = channelNames (channels);
        Planar played;
        for (const auto& channel : signal)
        {
            played.emplace_back (playedSilence, 0.0f);
            played.back().insert (played.back().end(), channel.begin(), channel.end());
        }
        test::writeFloatWav (pipewire.path ("speech.wav"), played, liveRate);

        const auto recorder = pipewire.startRecorder (pipewire.path ("take.wav"), channels, "murlane_test_recorder");
        for (const auto& name : names)
        {
            EXPECT_TRUE (pipewire.waitForPort ("murlane_test_recorder:input_" + name, 5.0));
            EXPECT_TRUE (pipewire.link (sourceNode + ":capture_" + name, "murlane_test_recorder:input_" + name));
        }

        const auto player = pipewire.startPlayer (pipewire.path ("speech.wav"), "murlane_test_player");
        for (const auto& name : names)
        {
            EXPECT_TRUE (pipewire.waitForPort ("murlane_test_player:output_" + name, 5.0));
            EXPECT_TRUE (pipewire.link ("murlane_test_player:output_" + name, captureNode + ":input_" + name));
        }

        if (whilePlaying)
            whilePlaying();

        const auto seconds = static_cast<double> (played.front().size()) / liveRate;
        EXPECT_EQ (pipewire.finish (player, 0, seconds + 20.0), 0) << "the player did not finish:\n"
                                                                   << readText (pipewire.path ("murlane_test_player.log"))
                                                                   << "daemon:\n"
                                                                   << pipewire.daemonLog();

        // A few cycles more, so that the last one reaches the recorder.
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        // pw-cat ends with status 1 when interrupted, once its file is complete.
        EXPECT_NE (pipewire.finish (recorder, SIGINT, 10.0), -1) << "the recorder did not stop";
        return readFloatWav (pipewire.path ("take.wav"));
    }

    /** murlane-render's output for the input, with the options (--mode NAME...); name tells the files apart. */
    Planar renderFile (const Planar& input, std::vector<std::string> options, const std::string& name)
    {
        const auto in = pipewire.path (name + "-in.wav"), out = pipewire.path (name + ".wav");
        test::writeFloatWav (in, input, liveRate);
        options.insert (options.begin(), MURLANE_RENDER_EXECUTABLE);
        options.insert (options.end(), { in, out });
        const auto rendered = pipewire.run (options, 60.0);
        EXPECT_EQ (rendered.exitCode, 0) << rendered.output;
        return readFloatWav (out);
    }

    /** murlane-render's output for leadIn frames of silence, then the signal (a mono one on both channels). */
    Planar render (const Planar& signal, std::size_t leadIn, const std::string& mode)
    {
        return renderFile (withLeadIn (signal, leadIn), { "--mode", mode }, "render-" + mode);
    }
};

} // namespace murlane::pwtest
