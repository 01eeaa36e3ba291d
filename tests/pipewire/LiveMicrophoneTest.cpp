// "Murlane Microphone" in a PipeWire of the test's own: murlane-mic turns it
// on there (its own PipeWire client joins the running daemon, as for a
// user), pw-cat plays speech into the filter's input and records the
// virtual microphone, and the recording is compared, sample for sample, with
// murlane-render's output for the same input in the same mode.
//
// The plug-in starts with the recorder (linked first) and runs on silence
// until the speech reaches it, and its gate and compressor remember that
// silence: the renderer gets the same lead-in. Its length is the recording's
// first frame that is not zero (the speech starts with room noise, and
// silence gives silence out), and the renderer's output must then equal the
// recording from the first frame to the end of the speech: every sample, as
// PipeWire's float path here converts nothing (F32 files, F32P ports, no
// volume, no channel mixing, no resampling).
#include "pipewire/FloatAudio.h"
#include "pipewire/LiveMicrophone.h"
#include "support/FloatWav.h"
#include "tools/voice/VoiceSignal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <iostream>
#include <thread>

namespace murlane::pwtest
{
namespace
{
    using test::writeFloatWav;

    constexpr int quantum = liveQuantum;
    constexpr std::size_t rate = liveRate;

    /** The silence in front of the speech in the file played: half a second, in whole cycles. */
    constexpr std::size_t playedSilence = quantum * ((rate / 2 + quantum - 1) / quantum);

    /** Speech, in whole cycles: stereo, or its left channel alone. */
    Planar speech (int channels, double seconds)
    {
        const auto voice = murlane::voice::VoiceSignal::make (static_cast<std::size_t> (seconds * rate));
        auto result = channels == 1 ? Planar { voice.left } : Planar { voice.left, voice.right };
        for (auto& channel : result)
            channel.resize (channel.size() / quantum * quantum);
        return result;
    }

    class LiveMicrophone : public LiveMicrophoneTest
    {
    protected:
        /** Starts PipeWire, turns the microphone on and gives its streams ports. */
        void startWithMicrophone (const std::string& mode, int channels)
        {
            startPipeWire();
            if (IsSkipped() || HasFatalFailure())
                return;

            const auto on = mic ({ "on", "--mode", mode, "--channels", std::to_string (channels) });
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
            writeFloatWav (pipewire.path ("speech.wav"), played, rate);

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

            const auto seconds = static_cast<double> (played.front().size()) / rate;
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

        /** murlane-render's output for leadIn frames of silence, then the signal (a mono one on both channels). */
        Planar render (const Planar& signal, std::size_t leadIn, const std::string& mode)
        {
            Planar input;
            for (std::size_t c = 0; c < 2; ++c)
            {
                input.emplace_back (leadIn, 0.0f);
                const auto& source = signal[c % signal.size()];
                input.back().insert (input.back().end(), source.begin(), source.end());
            }

            const auto in = pipewire.path ("render-in.wav"), out = pipewire.path ("render-" + mode + ".wav");
            writeFloatWav (in, input, rate);
            const auto rendered = pipewire.run ({ MURLANE_RENDER_EXECUTABLE, "--mode", mode, in, out }, 60.0);
            EXPECT_EQ (rendered.exitCode, 0) << rendered.output;
            return readFloatWav (out);
        }
    };

    struct Case
    {
        const char* mode;
        int channels;
    };

    void PrintTo (const Case& c, std::ostream* out)
    {
        *out << c.mode << (c.channels == 1 ? ", mono" : ", stereo");
    }

    class LiveMicrophoneModes : public LiveMicrophone, public ::testing::WithParamInterface<Case>
    {
    };

    TEST_P (LiveMicrophoneModes, RecordingEqualsTheRenderer)
    {
        const auto [mode, channels] = GetParam();
        startWithMicrophone (mode, channels);
        if (IsSkipped() || HasFatalFailure())
            return;

        const auto signal = speech (channels, 2.5);
        const auto take = playAndRecord (signal);
        ASSERT_EQ (take.size(), signal.size()) << "the virtual microphone has the microphone's channel count";

        const auto leadIn = firstSoundingFrame (take);
        const auto end = leadIn + signal.front().size();
        ASSERT_GE (take.front().size(), end) << "the recording holds the whole signal";

        const auto reference = render (signal, leadIn, mode);
        ASSERT_EQ (reference.size(), 2u);
        if (channels == 1)
            ASSERT_EQ (compareBits ({ reference[0] }, { reference[1] }, 0, end).count, 0u) << "a mono input gives two equal outputs";

        const auto mismatch = compareBits (take, reference, 0, end);
        EXPECT_EQ (mismatch.count, 0u) << "from frame " << mismatch.first << " to " << mismatch.last << " (lead-in " << leadIn << ")";
    }

    INSTANTIATE_TEST_SUITE_P (Modes, LiveMicrophoneModes,
                              ::testing::Values (Case { "Gentle", 2 }, Case { "Powerful", 2 }, Case { "Medium", 1 }),
                              [] (const auto& info) { return std::string (info.param.mode) + (info.param.channels == 1 ? "Mono" : "Stereo"); });

    TEST_F (LiveMicrophone, ModeChangesLiveAndIsSaved)
    {
        startWithMicrophone ("Gentle", 2);
        if (IsSkipped() || HasFatalFailure())
            return;

        const auto signal = speech (2, 8.0);
        RunResult change;
        const auto take = playAndRecord (signal, [&] {
            std::this_thread::sleep_for (std::chrono::milliseconds (1500));
            change = mic ({ "mode", "powerful" });
        });
        EXPECT_EQ (change.exitCode, 0) << change.output;
        EXPECT_NE (change.output.find ("changed live"), std::string::npos) << change.output;

        const auto leadIn = firstSoundingFrame (take);
        const auto end = leadIn + signal.front().size();
        ASSERT_GE (take.front().size(), end);

        // Gentle up to the change, then Powerful: once the cells have settled,
        // the recording is the Powerful render of the same input.
        const auto before = compareBits (take, render (signal, leadIn, "Gentle"), 0, end);
        const auto after = compareBits (take, render (signal, leadIn, "Powerful"), 0, end);
        ASSERT_GT (before.count, 0u) << "the mode did not change";
        EXPECT_GT (before.first, leadIn + rate / 2) << "Gentle until the change";
        EXPECT_LT (after.last + rate, end) << "the last second is Powerful's";
        std::cout << "changed at frame " << before.first - leadIn << " of the speech, equal to Powerful's render from frame "
                  << after.last + 1 - leadIn << "\n";

        const auto status = mic ({ "status" });
        EXPECT_EQ (status.exitCode, 0) << status.output;
        EXPECT_NE (status.output.find ("mode: Powerful\n"), std::string::npos) << status.output;
        EXPECT_NE (status.output.find ("running: yes, mode Powerful\n"), std::string::npos) << status.output;
    }

    TEST_F (LiveMicrophone, WithoutThePlugInOnAndStatusSayWhyAndPipeWireGoesOn)
    {
        // A user who removed the plug-in keeps a working PipeWire, without the microphone.
        pipewire.setLv2Path (pipewire.path ("no-plugins"));
        startPipeWire();
        if (IsSkipped() || HasFatalFailure())
            return;

        const auto on = mic ({ "on", "--channels", "1" });
        EXPECT_EQ (on.exitCode, 5) << on.output << microphoneLog();
        for (const auto& part : { std::string ("could not be loaded"), "LV2 folders: " + pipewire.path ("no-plugins") })
            EXPECT_NE (on.output.find (part), std::string::npos) << part << " in\n"
                                                                 << on.output;
        const auto status = mic ({ "status" });
        EXPECT_EQ (status.exitCode, 5) << status.output;
        EXPECT_NE (status.output.find ("running: no: the plug-in"), std::string::npos) << status.output;

        EXPECT_FALSE (pipewire.waitForNode (sourceNode, 0.2));
        EXPECT_TRUE (pipewire.waitForNode ("Dummy-Driver", 0.2)) << "PipeWire runs on";
    }
} // namespace
} // namespace murlane::pwtest
