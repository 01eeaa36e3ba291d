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
#include "pipewire/LiveMicrophone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

namespace murlane::pwtest
{
namespace
{
    constexpr std::size_t rate = liveRate;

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

        // The effect's plug-in there, the noise reduction's not: that one is named, and the way without it.
        const std::filesystem::path onlyTheEffect = pipewire.path ("only-the-effect");
        std::filesystem::create_directories (onlyTheEffect);
        const std::filesystem::path effect (MURLANE_LV2_BUNDLE);
        std::filesystem::create_directory_symlink (effect, onlyTheEffect / effect.filename());
        pipewire.setLv2Path (onlyTheEffect);
        const auto withDenoise = mic ({ "on", "--denoise" });
        EXPECT_EQ (withDenoise.exitCode, 5) << withDenoise.output << microphoneLog();
        for (const auto* part : { "the plug-in (" MURLANE_DENOISE_LV2_URI ") could not be loaded", "murlane-mic denoise off, then murlane-mic on" })
            EXPECT_NE (withDenoise.output.find (part), std::string::npos) << part << " in\n"
                                                                          << withDenoise.output;
    }
} // namespace
} // namespace murlane::pwtest
