// Turning "Murlane Microphone" on and off in a PipeWire of the test's own,
// as a user does: the microphones murlane-mic lists and matches, the channel
// count it takes, what status says when something is wrong, other programs'
// sound going on without a gap while it is turned on and off (with
// WirePlumber, which links it to the default microphone), and mode changes
// at once that leave the saved mode running.
#include "pipewire/FloatAudio.h"
#include "pipewire/LiveMicrophone.h"
#include "support/FloatWav.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

namespace murlane::pwtest
{
namespace
{
    using test::writeFloatWav;

    bool contains (const std::string& text, const std::string& part) { return text.find (part) != std::string::npos; }

    class MicControl : public LiveMicrophoneTest
    {
    protected:
        std::string settings() const { return readText (pipewire.configHome() + "/murlane-mic.conf"); }

        /** A null source as a sound card's driver would list it. */
        void addMicrophone (const std::string& name, int channels, const std::string& description)
        {
            const auto made = pipewire.run ({ "pw-cli", "create-node", "adapter",
                                              "{ factory.name = support.null-audio-sink media.class = Audio/Source/Virtual object.linger = true node.name = "
                                                  + name + " node.description = \"" + description + "\" audio.channels = " + std::to_string (channels)
                                                  + " audio.position = " + (channels == 1 ? "[ MONO ]" : "[ FL FR ]") + " }" });
            ASSERT_EQ (made.exitCode, 0) << made.output;
            ASSERT_TRUE (pipewire.waitForNode (name, 5.0));
        }

        /** The channel count saved by on with these options. */
        std::string channelsAfterOn (std::vector<std::string> arguments)
        {
            arguments.insert (arguments.begin(), "on");
            const auto on = mic (arguments);
            EXPECT_EQ (on.exitCode, 0) << on.output << microphoneLog();
            std::smatch channels;
            const auto text = settings();
            return std::regex_search (text, channels, std::regex ("\nchannels=(.*)\n")) ? channels[1].str() : text;
        }
    };

    TEST_F (MicControl, ListsMatchesAndCountsTheMicrophones)
    {
        startPipeWire();
        if (IsSkipped() || HasFatalFailure())
            return;

        addMicrophone ("test_mono_mic", 1, "USB Headset Mono");
        addMicrophone ("test_stereo_mic", 2, "Studio Stereo Mic");
        // And one that a program makes, which lists no channel count: its ports tell.
        writeFloatWav (pipewire.path ("silence.wav"), { std::vector<float> (liveRate, 0.0f) }, liveRate);
        pipewire.spawn ({ "pw-cat", "--playback", "-P", "{ media.class = Audio/Source node.name = test_program_mic node.description = \"Program Mic\" adapter.auto-port-config = { mode = dsp } node.want-driver = false }", pipewire.path ("silence.wav") },
                        "test_program_mic.log");
        ASSERT_TRUE (pipewire.waitForPort ("test_program_mic:capture_MONO", 5.0));
        setDefault ("test_stereo_mic");

        const auto list = mic ({ "list" });
        EXPECT_EQ (list.exitCode, 0) << list.output;
        for (const auto& line : { std::regex ("\n  test_mono_mic +1 +USB Headset Mono\n"), std::regex ("\n\\* test_stereo_mic +2 +Studio Stereo Mic\n"),
                                  std::regex ("\n  test_program_mic +1 +Program Mic\n") })
            EXPECT_TRUE (std::regex_search (list.output, line)) << list.output;

        EXPECT_EQ (channelsAfterOn ({ "--device", "test_mono_mic" }), "1");
        EXPECT_EQ (channelsAfterOn ({ "--device", "studio STEREO" }), "2") << "a part of a description, in any case";
        EXPECT_TRUE (contains (settings(), "\ndevice=test_stereo_mic\n")) << settings();
        setDefault ("test_program_mic");
        EXPECT_EQ (channelsAfterOn ({ "--device", "default" }), "1") << "the default microphone's";
        EXPECT_EQ (channelsAfterOn ({ "--device", "test_stereo_mic", "--channels", "1" }), "1") << "--channels decides";

        // Refused, with the list (or the microphones that match), and nothing
        // saved: a typo of a node name, an ambiguous part, a hostile text.
        const auto saved = settings();
        const auto injected = pipewire.path ("injected");
        const std::string hostile = "\" } ] context.exec = [ { path = \"/bin/touch\" args = \"" + injected + "\" } ]";
        for (const auto& [device, shown] : { std::pair<std::string, std::string> { "test_mono", "test_mono_mic" },
                                             { "mic", "several microphones' descriptions" },
                                             { hostile, "Studio" } })
        {
            const auto on = mic ({ "on", "--device", device });
            EXPECT_EQ (on.exitCode, 6) << device << ": " << on.output;
            EXPECT_TRUE (contains (on.output, shown)) << on.output;
            EXPECT_EQ (settings(), saved);
        }
        EXPECT_FALSE (std::filesystem::exists (injected));
    }

    TEST_F (MicControl, StatusSaysWhyAndTheMicrophoneComesBackWithPipeWire)
    {
        startPipeWire();
        if (IsSkipped() || HasFatalFailure())
            return;

        addMicrophone ("test_mic", 1, "Test Mic");
        auto result = mic ({ "on", "--device", "test_mic" });
        ASSERT_EQ (result.exitCode, 0) << result.output << microphoneLog();
        result = mic ({ "status" });
        EXPECT_EQ (result.exitCode, 0) << result.output;
        EXPECT_TRUE (contains (result.output, "running: yes, mode Medium\n")) << result.output;

        // The microphone unplugged.
        ASSERT_EQ (pipewire.run ({ "pw-cli", "destroy", "test_mic" }).exitCode, 0);
        result = mic ({ "status" });
        EXPECT_EQ (result.exitCode, 6) << result.output;
        EXPECT_TRUE (contains (result.output, "missing: the microphone test_mic is not in PipeWire")) << result.output;
        result = mic ({ "on" });
        EXPECT_EQ (result.exitCode, 6) << "on with the saved microphone says so too: " << result.output;
        EXPECT_TRUE (contains (result.output, "test_mic is not in PipeWire now")) << result.output;

        // PipeWire stopped, then started again (as its service restarts it):
        // the microphone's process waits for it and comes back by itself.
        ASSERT_EQ (mic ({ "on", "--device", "default" }).exitCode, 0);
        pipewire.stop();
        result = mic ({ "status" });
        EXPECT_EQ (result.exitCode, 4) << result.output;
        EXPECT_TRUE (contains (result.output, "running: no: PipeWire is not running\n")) << result.output;

        std::string reason;
        ASSERT_EQ (pipewire.start (reason), PrivatePipeWire::Start::running) << reason;
        EXPECT_TRUE (pipewire.waitForNode (sourceNode, 10.0)) << microphoneLog();
        result = mic ({ "status" });
        EXPECT_EQ (result.exitCode, 0) << result.output << microphoneLog();
        EXPECT_TRUE (contains (microphoneLog(), "PipeWire went away")) << microphoneLog();
    }

    TEST_F (MicControl, ModeCommandsAtOnceLeaveTheSavedModeRunning)
    {
        // A hot key pressed twice: two mode commands at once, twenty times.
        startPipeWire();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ (mic ({ "on", "--mode", "Gentle", "--channels", "2" }).exitCode, 0) << microphoneLog();

        const auto liveValue = [this] {
            const auto params = pipewire.run ({ "pw-cli", "enum-params", captureNode, "Props" }).output;
            std::smatch value;
            return std::regex_search (params, value, std::regex ("String \"murlane:mode\"\\s+Float ([0-9.]+)")) ? value[1].str() : params;
        };
        const std::map<std::string, std::string> printed { { "Gentle", "0.111111" }, { "Powerful", "0.333333" } };

        for (int pair = 0; pair < 20; ++pair)
        {
            const auto first = pipewire.spawn ({ MURLANE_MIC_COMMAND, "mode", "gentle" }, "first.log");
            const auto second = pipewire.spawn ({ MURLANE_MIC_COMMAND, "mode", "powerful" }, "second.log");
            EXPECT_EQ (pipewire.finish (first, 0, 60.0), 0) << readText (pipewire.path ("first.log"));
            EXPECT_EQ (pipewire.finish (second, 0, 60.0), 0) << readText (pipewire.path ("second.log"));

            std::smatch saved;
            const auto text = settings();
            ASSERT_TRUE (std::regex_search (text, saved, std::regex ("\nmode=(\\w+)\n"))) << text;
            ASSERT_EQ (liveValue(), printed.at (saved[1])) << "pair " << pair << ": saved " << saved[1];
        }
    }

    class MicWithSessionManager : public LiveMicrophoneTest
    {
    protected:
        MicWithSessionManager()
            : LiveMicrophoneTest (true)
        {
        }
    };

    TEST_F (MicWithSessionManager, OtherProgramsSoundGoesOnWithoutAGapAcrossOnOffOn)
    {
        startPipeWire();
        if (IsSkipped() || HasFatalFailure())
            return;
        std::string reason;
        const bool withManager = pipewire.startSessionManager (reason);
        if (! withManager)
            std::cout << "without a session manager: " << reason << "\n";

        // A program's microphone (the default one) plays a count that never
        // repeats within the test, and a recorder takes it: a sample lost or
        // repeated anywhere shows. Neither waits for Murlane Microphone.
        constexpr std::size_t frames = 30 * liveRate;
        std::vector<float> count (frames);
        for (std::size_t k = 0; k < frames; ++k)
            count[k] = static_cast<float> (k % 65521 + 1) / 65536.0f;
        writeFloatWav (pipewire.path ("count.wav"), { count }, liveRate);

        const auto recorder = pipewire.startRecorder (pipewire.path ("take.wav"), 1, "test_recorder", true);
        const auto player = pipewire.startPlayer (pipewire.path ("count.wav"), "test_program_mic", true,
                                                  "media.class = Audio/Source priority.session = 2000");
        ASSERT_TRUE (pipewire.waitForPort ("test_recorder:input_MONO", 5.0));
        ASSERT_TRUE (pipewire.waitForPort ("test_program_mic:capture_MONO", 5.0));
        ASSERT_TRUE (pipewire.link ("test_program_mic:capture_MONO", "test_recorder:input_MONO"));
        if (! withManager)
            setDefault ("test_program_mic");

        for (const auto* command : { "on", "off", "on" })
        {
            const auto result = mic ({ command });
            EXPECT_EQ (result.exitCode, 0) << command << ": " << result.output << microphoneLog();
            if (withManager && std::string (command) == "on")
            {
                // WirePlumber links the default microphone to the filter by itself.
                const auto linked = [&] {
                    return contains (pipewire.run ({ "pw-link", "--links" }).output, captureNode + ":input_MONO\n  |<- test_program_mic:capture_MONO\n");
                };
                for (int tries = 0; tries < 50 && ! linked(); ++tries)
                    std::this_thread::sleep_for (std::chrono::milliseconds (100));
                EXPECT_TRUE (linked()) << pipewire.run ({ "pw-link", "--links" }).output;
            }
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        EXPECT_NE (pipewire.finish (player, SIGINT, 10.0), -1);
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        EXPECT_NE (pipewire.finish (recorder, SIGINT, 10.0), -1);

        // From the count's first sample to its last recorded one, every sample in order.
        const auto take = readFloatWav (pipewire.path ("take.wav"));
        ASSERT_EQ (take.size(), 1u);
        const auto& recorded = take.front();
        const auto start = firstSoundingFrame (take);
        auto end = recorded.size();
        while (end > start && recorded[end - 1] == 0.0f)
            --end;
        ASSERT_GT (end - start, liveRate) << "over a second of the count recorded";
        const auto mismatch = compareBits ({ std::vector<float> (recorded.begin() + static_cast<long> (start), recorded.begin() + static_cast<long> (end)) },
                                           { std::vector<float> (count.begin(), count.begin() + static_cast<long> (end - start)) }, 0, end - start);
        EXPECT_EQ (mismatch.count, 0u) << "from frame " << mismatch.first << " to " << mismatch.last << " of " << end - start;
    }
} // namespace
} // namespace murlane::pwtest
