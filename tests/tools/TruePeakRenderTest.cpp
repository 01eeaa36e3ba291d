// The renderer's loudness where the listener hears it: takes with energy up
// to the Nyquist frequency (hiss, noise beds, the chain's treble) through
// every mode, from telephone rates to 192 kHz, rendered with --target and
// checked with the tests' own 16x reconstruction and with ffmpeg's meter; and
// the levelling before the chain: the same performance recorded at -20, 0
// and +6 dB comes out alike.

#include "loudness/FfmpegMeter.h"
#include "loudness/LoudnessSignals.h"
#include "loudness/TruePeakReference.h"
#include "tools/RenderToolSupport.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

using namespace murlane::test;
using murlane::loudness::test::Channels;
using murlane::loudness::test::NoiseBed;
using TruePeakRender = RenderFolderTest;

juce::AudioBuffer<float> toBuffer (const Channels& audio)
{
    juce::AudioBuffer<float> buffer ((int) audio.size(), (int) audio[0].size());

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        buffer.copyFrom (c, 0, audio[(size_t) c].data(), buffer.getNumSamples());

    return buffer;
}

Channels toChannels (const juce::AudioBuffer<float>& buffer)
{
    Channels audio ((size_t) buffer.getNumChannels());

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        audio[(size_t) c].assign (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());

    return audio;
}

juce::var firstReportRow (const juce::File& file)
{
    juce::var row;
    EXPECT_TRUE (juce::JSON::parse (file.loadFileAsString().upToFirstOccurrenceOf ("\n", false, false), row).wasOk());
    return row;
}

//==============================================================================
// The rows of the table, then sibilant speech over no bed, pink and
// white noise at 44.1 to 192 kHz, mono and stereo, every named mode, hot
// (peaks +4 dBFS) and quiet (-26 dBFS). The ceiling is -1 dBTP. Each output:
//   the 16x reference: its true peak at or below the ceiling + 0.1 dB, and
//     the reported true peak within 0.1 dB of it;
//   ffmpeg's meter: the integrated loudness within 0.5 LU of the target, and
//     its true peak at or below the ceiling + 0.2 dB on hiss and treble-heavy
//     takes, + 0.1 dB on voices (ffmpeg reads steady high sines high, and
//     hiss close to the Nyquist frequency low: docs/loudness.md).
TEST_F (TruePeakRender, HoldsTheTruePeakWhereTheListenerHearsIt)
{
    enum class Take
    {
        sibilant,
        voice
    };

    struct Row
    {
        const char* what;
        Take take;
        double rate;
        int channels;
        NoiseBed bed;
        double peakDb;
        const char* mode;
        const char* target;
        double targetLufs;
        double ffmpegTolerance;
    };

    const std::vector<Row> rows {
        { "sibilant speech over white noise, hot, 48 kHz, Gentle, -16", Take::sibilant, 48000.0, 2, NoiseBed::white, 4.0, "Gentle", "-16", -16.0, 0.2 },
        { "sibilant speech at 8 kHz, mono, Gentle, streaming", Take::sibilant, 8000.0, 1, NoiseBed::none, -6.0, "Gentle", "streaming", -14.0, 0.2 },
        { "the same at 11.025 kHz", Take::sibilant, 11025.0, 1, NoiseBed::none, -6.0, "Gentle", "streaming", -14.0, 0.2 },
        { "the same at 16 kHz", Take::sibilant, 16000.0, 1, NoiseBed::none, -6.0, "Gentle", "streaming", -14.0, 0.2 },
        { "a voice at 8 kHz, Gentle, streaming", Take::voice, 8000.0, 1, NoiseBed::none, -6.0, "Gentle", "streaming", -14.0, 0.1 },
        { "a voice at 16 kHz, bypass, -12", Take::voice, 16000.0, 2, NoiseBed::none, -6.0, "bypass", "-12", -12.0, 0.1 },
        { "pink bed, 44.1 kHz, mono, Medium, hot", Take::sibilant, 44100.0, 1, NoiseBed::pink, 4.0, "Medium", "-16", -16.0, 0.2 },
        { "white bed, 44.1 kHz, stereo, Powerful, quiet", Take::sibilant, 44100.0, 2, NoiseBed::white, -26.0, "Powerful", "-16", -16.0, 0.2 },
        { "no bed, 48 kHz, mono, Powerful, hot", Take::sibilant, 48000.0, 1, NoiseBed::none, 4.0, "Powerful", "-16", -16.0, 0.2 },
        { "pink bed, 48 kHz, stereo, Gentle, quiet", Take::sibilant, 48000.0, 2, NoiseBed::pink, -26.0, "Gentle", "-16", -16.0, 0.2 },
        { "a voice, 48 kHz, stereo, Medium, quiet", Take::voice, 48000.0, 2, NoiseBed::none, -26.0, "Medium", "-16", -16.0, 0.1 },
        { "white bed, 96 kHz, stereo, Medium, hot", Take::sibilant, 96000.0, 2, NoiseBed::white, 4.0, "Medium", "-16", -16.0, 0.2 },
        { "no bed, 96 kHz, mono, Gentle, quiet", Take::sibilant, 96000.0, 1, NoiseBed::none, -26.0, "Gentle", "-16", -16.0, 0.2 },
        { "pink bed, 192 kHz, stereo, Powerful, hot", Take::sibilant, 192000.0, 2, NoiseBed::pink, 4.0, "Powerful", "-16", -16.0, 0.2 },
        { "white bed, 192 kHz, mono, Medium, quiet", Take::sibilant, 192000.0, 1, NoiseBed::white, -26.0, "Medium", "-16", -16.0, 0.2 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const double seconds = row.rate > 50000.0 ? 1.0 : 2.0;
        auto input = row.take == Take::sibilant
            ? murlane::loudness::test::sibilantSpeech (row.channels, row.rate, seconds, row.peakDb, row.bed, -24.0)
            : murlane::loudness::test::voiceLike (row.channels, row.rate, seconds, row.peakDb - 6.0);
        writeAudio (file ("in.wav"), toBuffer (input), row.rate);
        file ("report.jsonl").deleteFile();

        const auto result = runRenderer ({ "--mode", row.mode, "--target", row.target, "--report", path ("report.jsonl"), path ("in.wav"),
                                           path ("out.wav") });
        ASSERT_EQ (result.exitCode, 0) << result.err << result.out;

        const auto output = readAudio (file ("out.wav"));
        ASSERT_TRUE (output.has_value());
        const double reference = murlane::loudness::test::referenceTruePeakDb (toChannels (output->samples));
        const double reported = firstReportRow (file ("report.jsonl"))["out"]["true_peak_dbtp"];
        EXPECT_LE (reference, -1.0 + 0.1);
        EXPECT_NEAR (reported, reference, 0.1);

        std::string error;
        const auto reading = murlane::loudness::test::measureFileWithFfmpeg (file ("out.wav").getFullPathName().toStdString(), error);
        ASSERT_TRUE (reading.has_value()) << error;
        EXPECT_NEAR (reading->integratedLufs, row.targetLufs, 0.5);
        EXPECT_LE (reading->truePeakDbtp, -1.0 + row.ffmpegTolerance);
    }
}

//==============================================================================
// A quiet take levelled like a loud one: the demo take (a voice at changing
// levels over room noise) recorded at -20, 0 and +6 dB, in Medium to -16
// LUFS: with the levelling before the chain their loudness ranges (ffmpeg's)
// are within 1.5 LU of each other, each at the target within 0.5 LU under the
// ceiling. Without it (--no-prelevel) the compressor lets the quiet take
// through almost untouched and squeezes the hot one: they are further apart.
TEST_F (TruePeakRender, LevelsAQuietTakeLikeALoudOne)
{
    const auto made = runProgram ({ MURLANE_DEMO_VOICE_EXECUTABLE, path ("take.wav").toStdString() });
    ASSERT_EQ (made.exitCode, 0) << made.err;
    const auto take = readAudio (file ("take.wav"));
    ASSERT_TRUE (take.has_value());

    const auto spread = [this, &take] (bool prelevel) {
        double lowest = 1.0e9, highest = -1.0e9;

        for (const double levelDb : { -20.0, 0.0, 6.0 })
        {
            SCOPED_TRACE (testing::Message() << levelDb << " dB" << (prelevel ? "" : ", --no-prelevel"));
            auto samples = take->samples;
            samples.applyGain (juce::Decibels::decibelsToGain ((float) levelDb));
            writeAudio (file ("in.wav"), samples, take->sampleRate);

            juce::StringArray arguments { "--mode", "Medium", "--target", "-16" };

            if (! prelevel)
                arguments.add ("--no-prelevel");

            arguments.addArray ({ path ("in.wav"), path ("out.wav") });
            const auto result = runRenderer (arguments);
            EXPECT_EQ (result.exitCode, 0) << result.err;

            std::string error;
            const auto reading = murlane::loudness::test::measureFileWithFfmpeg (file ("out.wav").getFullPathName().toStdString(), error);

            if (! reading.has_value())
            {
                ADD_FAILURE() << error;
                continue;
            }

            EXPECT_NEAR (reading->integratedLufs, -16.0, 0.5);
            EXPECT_LE (reading->truePeakDbtp, -1.0 + 0.1);
            lowest = std::min (lowest, reading->loudnessRangeLu);
            highest = std::max (highest, reading->loudnessRangeLu);
        }

        return highest - lowest;
    };

    EXPECT_LE (spread (true), 1.5);
    EXPECT_GT (spread (false), 1.5) << "the takes do not show what levelling is for";
}

} // namespace
