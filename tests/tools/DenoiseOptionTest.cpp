// --denoise as users give it: alone, in a batch, with a loudness target and
// one gain for an album; the line, the report and the output's software tag
// say that the noise reduction ran (and without it, that it did not);
// --measure measures the input as it is and says so; a bad strength is
// refused in one line, and every rate is taken.

#include "support/FloatWav.h"
#include "support/TestNoise.h"
#include "tools/RenderToolSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using namespace murlane::test;
using DenoiseOption = RenderFolderTest;

constexpr double pi = 3.14159265358979323846;

/** Tone bursts (a quarter second on, a quarter off) over white noise at -50 dBFS RMS. */
juce::AudioBuffer<float> burstsOverNoise (int channels, double rate, double seconds)
{
    juce::AudioBuffer<float> audio (channels, (int) (rate * seconds));
    TestNoise noise (5u);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const double t = i / rate;
            const double tone = std::fmod (t, 0.5) < 0.25 ? 0.2 * std::sin (2.0 * pi * (250.0 + 100.0 * c) * t) : 0.0;
            audio.setSample (c, i, (float) tone + 0.00548f * noise.nextUniform());
        }

    return audio;
}

/** The RMS level in dBFS of the pauses after the first second (their edges aside). */
double pauseLevelDb (const juce::AudioBuffer<float>& audio, double rate)
{
    double sum = 0.0;
    long count = 0;

    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = (int) rate; i < audio.getNumSamples(); ++i)
            if (const double phase = std::fmod (i / rate, 0.5); phase > 0.3 && phase < 0.45)
            {
                sum += (double) audio.getSample (c, i) * audio.getSample (c, i);
                ++count;
            }

    return 10.0 * std::log10 (sum / (double) count + 1e-30);
}

TEST_F (DenoiseOption, TheLineTheReportAndTheTagSaySoAndMeasuringTakesTheInputAsItIs)
{
    writeAudio (file ("a.wav"), burstsOverNoise (2, 48000.0, 3.0), 48000.0);
    writeAudio (file ("b.wav"), burstsOverNoise (1, 44100.0, 3.0), 44100.0);
    const juce::String version (MURLANE_VERSION_TEXT);

    // Alone, and without it.
    const auto single = runRenderer ({ "--denoise", "--report", path ("single.jsonl"), path ("a.wav"), path ("single.wav") });
    ASSERT_EQ (single.exitCode, 0) << single.err;
    EXPECT_TRUE (single.out.contains ("Hz; room noise reduced; peak")) << single.out;
    EXPECT_TRUE (softwareTagOf (file ("single.wav")).startsWith ("murlane-render " + version + " --denoise ("));

    const auto plain = runRenderer ({ "--report", path ("plain.jsonl"), path ("a.wav"), path ("plain.wav") });
    ASSERT_EQ (plain.exitCode, 0) << plain.err;
    EXPECT_FALSE (plain.out.contains ("room noise")) << plain.out;
    EXPECT_TRUE (softwareTagOf (file ("plain.wav")).startsWith ("murlane-render " + version + " (")) << softwareTagOf (file ("plain.wav"));

    const auto singleRows = readReport (file ("single.jsonl")), plainRows = readReport (file ("plain.jsonl"));
    ASSERT_EQ (singleRows.size(), 1u);
    ASSERT_EQ (plainRows.size(), 1u);
    EXPECT_TRUE (singleRows[0]["denoise"].isBool() && (bool) singleRows[0]["denoise"]);
    EXPECT_EQ (singleRows[0]["denoise_strength"].toString(), "normal");
    EXPECT_TRUE (plainRows[0]["denoise"].isBool() && ! (bool) plainRows[0]["denoise"]);
    EXPECT_TRUE (plainRows[0]["denoise_strength"].isVoid());
    EXPECT_LT (pauseLevelDb (*readWithSndfile (file ("single.wav")), 48000.0), pauseLevelDb (*readWithSndfile (file ("plain.wav")), 48000.0) - 6.0);

    // In a batch each output is the single-file render.
    const auto batch = runRenderer ({ "--denoise", "--out-dir", path ("batch"), path ("a.wav") });
    ASSERT_EQ (batch.exitCode, 0) << batch.err;
    EXPECT_TRUE (file ("batch/a.wav").hasIdenticalContentTo (file ("single.wav")));

    // With --skip-done the record follows the option, and the option is part
    // of the settings: a run with it leaves its outputs, one without renders again.
    const auto resumable = [&] (const juce::StringArray& extra) {
        juce::StringArray arguments { "--skip-done", "--out-dir", path ("resumable"), path ("a.wav") };
        arguments.addArray (extra);
        return runRenderer (arguments);
    };

    ASSERT_EQ (resumable ({ "--denoise" }).exitCode, 0);
    EXPECT_TRUE (softwareTagOf (file ("resumable/a.wav")).startsWith ("murlane-render " + version + " --denoise; input "));
    EXPECT_TRUE (resumable ({ "--denoise" }).out.contains ("1 done before"));
    EXPECT_FALSE (resumable ({}).out.contains ("done before"));
    EXPECT_TRUE (softwareTagOf (file ("resumable/a.wav")).startsWith ("murlane-render " + version + "; input "));

    // Strong, with a target and one gain for both files: both passes of each
    // file go through the stage (the output's pauses stay down).
    const auto album = runRenderer ({ "--denoise=strong", "--target", "-20", "--album", "--report", path ("album.jsonl"), "--out-dir",
                                      path ("album"), path ("a.wav"), path ("b.wav") });
    ASSERT_EQ (album.exitCode, 0) << album.err;
    int strongLines = 0;

    for (const auto& line : juce::StringArray::fromLines (album.out))
        strongLines += line.contains ("Hz; room noise reduced (strong); peak") ? 1 : 0;

    EXPECT_EQ (strongLines, 2) << album.out;

    for (const auto* name : { "a.wav", "b.wav" })
        EXPECT_TRUE (softwareTagOf (file ("album").getChildFile (name)).startsWith ("murlane-render " + version + " --denoise=strong (")) << name;

    for (const auto& row : readReport (file ("album.jsonl")))
    {
        EXPECT_TRUE ((bool) row["denoise"]);
        EXPECT_EQ (row["denoise_strength"].toString(), "strong");
    }

    const auto targetOnly = runRenderer ({ "--target", "-20", path ("a.wav"), path ("target.wav") });
    ASSERT_EQ (targetOnly.exitCode, 0) << targetOnly.err;
    EXPECT_LT (pauseLevelDb (*readWithSndfile (file ("album/a.wav")), 48000.0), pauseLevelDb (*readWithSndfile (file ("target.wav")), 48000.0) - 6.0);

    // Measuring takes the input as it is, and says that --denoise does not apply.
    const auto measured = runRenderer ({ "--measure", "--denoise", "--report", path ("measure.jsonl"), path ("a.wav") });
    ASSERT_EQ (measured.exitCode, 0) << measured.err;
    EXPECT_EQ (measured.err, "murlane-render: option --denoise does not apply to --measure: the inputs are measured as they are\n");
    const auto measuredRows = readReport (file ("measure.jsonl"));
    ASSERT_EQ (measuredRows.size(), 1u);
    EXPECT_TRUE (measuredRows[0]["denoise"].isVoid());
    EXPECT_EQ (measuredRows[0]["in"]["rms_dbfs"], singleRows[0]["in"]["rms_dbfs"]);
}

TEST_F (DenoiseOption, ABadStrengthIsRefusedInOneLineAndAnyRateIsTaken)
{
    writeAudio (file ("in.wav"), burstsOverNoise (1, 48000.0, 0.5), 48000.0);
    writeAudio (file ("low.wav"), burstsOverNoise (1, 800.0, 2.0), 800.0);

    const struct
    {
        juce::StringArray arguments;
        int exitCode;
        const char* says;
    } cases[] = {
        { { "--denoise=loud", path ("in.wav"), path ("out.wav") }, 2, "bad noise reduction strength 'loud' (expected --denoise or --denoise=strong)" },
        { { "--denoise=", path ("in.wav"), path ("out.wav") }, 2, "bad noise reduction strength ''" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto result = runRenderer (c.arguments);
        EXPECT_EQ (result.exitCode, c.exitCode);
        EXPECT_TRUE (result.err.startsWith ("murlane-render: ")) << result.err;
        EXPECT_TRUE (result.err.contains (c.says)) << result.err;
        EXPECT_EQ (result.err.trimEnd().indexOfChar ('\n'), -1) << result.err;
        EXPECT_FALSE (file ("out.wav").exists());
    }

    // Every rate the renderer takes, the noise reduction takes.
    const auto low = runRenderer ({ "--denoise", path ("low.wav"), path ("out.wav") });
    EXPECT_EQ (low.exitCode, 0) << low.err;
}

TEST_F (DenoiseOption, SamplesNoAudioHoldsAreNamedAsTheFileHoldsThem)
{
    // A damaged float file: one sample at +580 dBFS, one NaN. The note counts
    // them as read, before the noise reduction, and says what it does to them.
    auto damaged = burstsOverNoise (1, 48000.0, 1.0);
    damaged.setSample (0, 100, 1.0e29f);
    damaged.setSample (0, 200, std::numeric_limits<float>::quiet_NaN());
    writeFloatWav (path ("damaged.wav").toStdString(), { std::vector<float> (damaged.getReadPointer (0), damaged.getReadPointer (0) + damaged.getNumSamples()) }, 48000.0);

    const auto result = runRenderer ({ "--denoise", path ("damaged.wav"), path ("out.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.err.contains ("1 sample beyond +60 dBFS (up to +580.0 dBFS) and 1 sample that is not a number")) << result.err;
    EXPECT_TRUE (result.err.contains ("the noise reduction in front of the effect clips them to +6 dBFS (a NaN to silence)")) << result.err;

    const auto out = readWithSndfile (file ("out.wav"));
    ASSERT_TRUE (out.has_value());

    for (int i = 0; i < out->getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (out->getSample (0, i))) << i;
}

} // namespace
