// "Murlane Microphone" with the noise reduction in front of the effect
// (murlane-mic on --denoise, murlane-mic denoise off|on), in a PipeWire of the
// test's own, recorded as LiveMicrophoneTest records the effect alone.
//
// The live graph gives exactly murlane-render's output (without --denoise)
// for the stage's own output: the stage delays the microphone by its latency
// (959 frames at 48 kHz), and the effect behind it gets that delay as more
// silence in front. murlane-render --denoise takes the delay back out, so
// there the effect gets 959 frames less of silence in front of the same
// input. Otherwise the two are the same (murlane-render --denoise equals
// murlane-render of the stage's output with the latency cut off, bit for
// bit), but the effect's gate and compressor remember the silence: that
// render, shifted by the latency, differs a little at first and less and
// less as the voice goes on. On this test's signal, by 0.0009 to 0.0028 at
// the most for each lead-in from the shortest it can get, 0.51 s, to 2.56 s
// in whole cycles (the shortest gives the most), hence the bound of 0.004
// (about -48 dBFS). So the strongest check is the first, sample for sample;
// the second is held to its bound.
//
// The stage's output is made here as the filter chain makes it: the stage of
// denoise/ (which the plug-in runs, one call per cycle), fed the cycles the
// graph fed it, with the switches where they landed. A switch takes effect
// at the stage's next frame, and the effect has no latency: the recording
// departs from the render without that switch at the frame the switch first
// reaches, which tells the cycle it landed on.
#include "denoise/NoiseReduction.h"
#include "pipewire/LiveMicrophone.h"
#include "support/TestNoise.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <utility>

namespace murlane::pwtest
{
namespace
{
    constexpr std::size_t rate = liveRate, quantum = liveQuantum;

    /** The most that the recording may differ from murlane-render --denoise (shifted by the latency), and why: above. */
    constexpr double maxFromDenoiseRender = 0.004;

    /** Room noise: white, -50 dBFS RMS, each channel its own. */
    void addRoomNoise (Planar& signal)
    {
        const float amplitude = std::sqrt (3.0f) * std::pow (10.0f, -50.0f / 20.0f);
        std::uint32_t seed = 26;
        for (auto& channel : signal)
        {
            test::TestNoise noise (seed++);
            for (auto& sample : channel)
                sample += amplitude * noise.nextUniform();
        }
    }

    /** Where the stage is switched: the first frame of a cycle, and on or off from there. */
    using Switches = std::vector<std::pair<std::size_t, bool>>;

    /** The stage's output for the input (two channels), a cycle at a time, switched where asked. */
    Planar stageOutput (const Planar& input, const Switches& switches)
    {
        denoise::NoiseReduction stage (rate, 2);
        Planar output (2, std::vector<float> (input.front().size()));
        for (std::size_t at = 0; at < input.front().size(); at += quantum)
        {
            for (const auto& [frame, on] : switches)
                if (frame == at)
                    stage.setEnabled (on);
            const auto count = static_cast<int> (std::min (quantum, input.front().size() - at));
            const float* in[] = { input[0].data() + at, input[1].data() + at };
            float* out[] = { output[0].data() + at, output[1].data() + at };
            stage.process (in, out, count);
        }
        return output;
    }

    /** The cycle a switch landed on, from the first frame where the recording departs from the render without it:
        the stage's first frame that completes in that cycle is the first to change, and its first sample comes out
        a frame less one sample after it. */
    std::size_t cycleOfSwitch (std::size_t departure)
    {
        const auto frame = static_cast<std::size_t> (denoise::NoiseReduction::frameLengthFor (rate));
        const auto firstChanged = [&] (std::size_t cycle) { return (cycle / frame + 1) * frame - 1; };
        std::size_t cycle = 0;
        while (firstChanged (cycle + quantum) <= departure)
            cycle += quantum;
        return cycle;
    }

    class LiveMicrophoneDenoise : public LiveMicrophone
    {
    };

    TEST_F (LiveMicrophoneDenoise, RecordingIsTheRendererOnTheStagesOutputAndSwitchesLive)
    {
        startWithMicrophone ("Medium", 2, { "--denoise" });
        if (IsSkipped() || HasFatalFailure())
            return;

        auto signal = speech (2, 3.5);
        addRoomNoise (signal);

        // Off about 1.3 s into the speech, on again a second later: live, and the process goes on.
        RunResult off, on;
        const auto take = playAndRecord (signal, [&] {
            std::this_thread::sleep_for (std::chrono::milliseconds (1800));
            off = mic ({ "denoise", "off" });
            std::this_thread::sleep_for (std::chrono::milliseconds (1000));
            on = mic ({ "denoise", "on" });
        });
        for (const auto* result : { &off, &on })
        {
            EXPECT_EQ (result->exitCode, 0) << result->output;
            EXPECT_NE (result->output.find ("switched live"), std::string::npos) << result->output;
        }
        ASSERT_EQ (take.size(), 2u);

        // The speech reaches the stage at the start of a cycle (the player starts with one), and the
        // stage's output starts within a frame of its latency after that (the onset as the library spreads it).
        const auto latency = static_cast<std::size_t> (denoise::NoiseReduction (rate, 2).getLatency());
        const auto sounding = firstSoundingFrame (take);
        ASSERT_GT (sounding, latency + quantum / 2);
        const auto leadIn = (sounding - latency + quantum / 2) / quantum * quantum;
        const auto end = leadIn + latency + signal.front().size();
        ASSERT_GE (take.front().size(), end) << "the recording holds the whole signal";

        // What the stage got: the lead-in, the speech, then silence to the end.
        auto input = withLeadIn (signal, leadIn);
        for (auto& channel : input)
            channel.resize (end, 0.0f);

        // Switched off, then on: each switch found where the recording departs from the render without it.
        Switches switches;
        Mismatch mismatch;
        for (const bool switchedOn : { false, true })
        {
            const auto name = "stage-" + std::to_string (switches.size());
            mismatch = compareBits (take, renderFile (stageOutput (input, switches), { "--mode", "Medium" }, name), 0, end);
            ASSERT_GT (mismatch.count, 0u) << "the noise reduction was not switched " << (switchedOn ? "on" : "off");
            switches.emplace_back (cycleOfSwitch (mismatch.first), switchedOn);
        }
        const auto [offAt, onAt] = std::pair (switches[0].first, switches[1].first);
        EXPECT_GT (offAt, leadIn + rate / 2) << "on for the first half second of the speech at least";
        EXPECT_GT (onAt, offAt + rate / 2) << "off for half a second at least";

        mismatch = compareBits (take, renderFile (stageOutput (input, switches), { "--mode", "Medium" }, "stage-2"), 0, end);
        EXPECT_EQ (mismatch.count, 0u) << "from frame " << mismatch.first << " to " << mismatch.last << " (lead-in " << leadIn << ", off at "
                                       << offAt << ", on at " << onAt << ")";

        // Against murlane-render --denoise of the same input, up to the switch off.
        const auto rendered = renderFile (withLeadIn (signal, leadIn), { "--mode", "Medium", "--denoise" }, "denoise");
        double largest = 0.0;
        std::size_t where = 0;
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = latency; i < offAt && i - latency < rendered[c].size(); ++i)
                if (const auto difference = std::abs (static_cast<double> (take[c][i]) - rendered[c][i - latency]); difference > largest)
                    std::tie (largest, where) = std::pair (difference, i);
        EXPECT_LE (largest, maxFromDenoiseRender) << "at frame " << where;
        std::cout << "lead-in " << leadIn << " frames; off at frame " << offAt - leadIn << " of the speech, on at " << onAt - leadIn
                  << "; murlane-render --denoise (shifted by " << latency << " frames) differs by at most " << largest << " (frame "
                  << where - leadIn - latency << " of the speech)\n";

        const auto status = mic ({ "status" });
        EXPECT_EQ (status.exitCode, 0) << status.output;
        for (const auto* line : { "\nnoise reduction: on\n", "\nrunning: yes, mode Medium, noise reduction on\n" })
            EXPECT_NE (status.output.find (line), std::string::npos) << line << " in\n"
                                                                     << status.output;
        const auto log = microphoneLog();
        const auto started = log.find ("murlane-mic: starting: ");
        EXPECT_TRUE (started != std::string::npos && log.find ("murlane-mic: starting: ", started + 1) == std::string::npos)
            << "the microphone's process started once:\n"
            << log;
    }
} // namespace
} // namespace murlane::pwtest
