// The noise reduction's own LV2 plug-in, as hosts that are not ours run it:
// it describes itself with its own identity and reports its latency; through
// the tests' lilv host and through lv2apply it gives what the stage gives,
// bit for bit, stereo and mono (the second channel left out), normal and
// strong; off, the input passes through delayed by its latency.
#include "denoise/NoiseReduction.h"
#include "host/Lv2TestSupport.h"

#include <gtest/gtest.h>

using hosttest::Channels;
using murlane::denoise::NoiseReduction;
using murlane::denoise::Strength;
using murlane::test::Lv2Host;

namespace
{

// Hosts and the live microphone's graph name it by this URI: it never changes.
constexpr const char* denoiseUri = "https://www.tavrik-audio.com/plugins/murlane-denoise";

const juce::File denoiseBundle { MURLANE_DENOISE_LV2_BUNDLE };

/** What the stage itself makes of the input. */
Channels reduce (const Channels& input, Strength strength)
{
    NoiseReduction stage (hosttest::testSampleRate, (int) input.size(), strength);
    Channels output (input);
    std::vector<const float*> in;
    std::vector<float*> out;

    for (size_t c = 0; c < input.size(); ++c)
    {
        in.push_back (input[c].data());
        out.push_back (output[c].data());
    }

    stage.process (in.data(), out.data(), (int) input[0].size());
    return output;
}

lv2test::RunResult lv2Tool (const juce::StringArray& arguments)
{
    juce::StringArray command { "env", "LV2_PATH=" + denoiseBundle.getParentDirectory().getFullPathName() };
    command.addArray (arguments);
    return lv2test::runToEnd (command);
}

} // namespace

TEST (Lv2Denoise, DescribesItselfWithItsOwnIdentityAndReportsItsLatency)
{
    const auto info = lv2Tool ({ "lv2info", denoiseUri });
    ASSERT_EQ (info.exitCode, 0) << info.output;

    for (const char* line : { "Name:              Tavrik Murlane Denoise", "Author:            Tavrik", "Has latency:       yes, reported by port 6",
                              "Symbol:      audio_in_1", "Symbol:      audio_out_2", "Symbol:      enabled", "Symbol:      strong", "Symbol:      latency" })
        EXPECT_TRUE (info.output.contains (line)) << line << "\n"
                                                  << info.output;

    EXPECT_FALSE (info.output.contains ("Required Features")) << info.output;
}

TEST (Lv2Denoise, GivesWhatTheStageGivesStereoOrMonoAndPassesTheInputWhenOff)
{
    const auto stereo = hosttest::makeTestSignal (2, 30000, false);

    const struct
    {
        const char* what;
        Channels input;
        float strong, enabled;
    } cases[] = {
        { "stereo", stereo, 0.0f, 1.0f },
        { "mono: the second channel left out", { stereo[0] }, 0.0f, 1.0f },
        { "stereo, strong", stereo, 1.0f, 1.0f },
        { "stereo, off", stereo, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Lv2Host host (denoiseBundle.getFullPathName().toStdString(), denoiseUri, hosttest::testSampleRate, Lv2Host::Features::none);
        ASSERT_TRUE (host.isOpen()) << host.getError();
        ASSERT_TRUE (host.setControl ("strong", c.strong));
        ASSERT_TRUE (host.setControl ("enabled", c.enabled));

        const auto output = host.process (c.input, 333);
        EXPECT_EQ (host.getControl ("latency"), 959.0f);

        if (c.enabled == 1.0f)
        {
            EXPECT_TRUE (hosttest::sameBits (output, reduce (c.input, c.strong == 1.0f ? Strength::strong : Strength::normal)));
            continue;
        }

        // Off from the start: the first frame fades, then every frame is the input's, 959 frames later.
        size_t differing = 0;

        for (size_t ch = 0; ch < output.size(); ++ch)
            for (size_t i = 959 + 2 * 480; i < output[ch].size(); ++i)
                differing += output[ch][i] != c.input[ch][i - 959];

        EXPECT_EQ (differing, 0u);
    }
}

TEST (Lv2Denoise, Lv2applyGivesWhatTheStageGives)
{
    const auto input = hosttest::makeTestSignal (2, 30000, false);
    const juce::TemporaryFile inputFile (".wav"), applied (".wav");
    ASSERT_TRUE (hosttest::writeFloatWav (inputFile.getFile(), input));

    const auto run = lv2Tool ({ "lv2apply", "-i", inputFile.getFile().getFullPathName(), "-o", applied.getFile().getFullPathName(), "-c", "strong", "1", denoiseUri });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (hosttest::sameBits (hosttest::readWavSamples (applied.getFile()), reduce (input, Strength::strong)));
}
