// The renderer's loudness: the delivery stage brings takes of every level to
// their target under the true-peak ceiling, checked with a meter that is not
// the one that sets the gain (ffmpeg's ebur128 filter); the report and the
// summary line; what happens where the target cannot be reached; measuring
// alone; one gain for a batch.

#include "loudness/FfmpegMeter.h"
#include "loudness/LoudnessSignals.h"
#include "tools/RenderToolSupport.h"
#include "tools/render/loudness/GainSearch.h"
#include "tools/render/loudness/LoudnessMeter.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using namespace murlane::test;
using murlane::loudness::LoudnessMeter;
using murlane::loudness::test::Channels;
using LoudnessRender = RenderFolderTest;

juce::AudioBuffer<float> toBuffer (const Channels& audio)
{
    juce::AudioBuffer<float> buffer ((int) audio.size(), (int) audio[0].size());

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, audio[(size_t) c][(size_t) i]);

    return buffer;
}

double loudnessOf (const juce::AudioBuffer<float>& audio, double rate)
{
    LoudnessMeter meter (audio.getNumChannels(), rate, false);
    meter.addPlanar (audio.getArrayOfReadPointers(), audio.getNumSamples());
    return meter.figures().integratedLufs;
}

/** A voice-like take (pitch, syllables, pauses) at a loudness, or with its
    sample peak at full scale (hot: lufs is then ignored). */
juce::AudioBuffer<float> take (int channels, double rate, double seconds, double lufs, bool hot = false)
{
    auto audio = toBuffer (murlane::loudness::test::voiceLike (channels, rate, seconds, -20.0));
    const auto gainDb = hot ? -juce::Decibels::gainToDecibels (audio.getMagnitude (0, audio.getNumSamples()))
                            : lufs - loudnessOf (audio, rate);
    audio.applyGain (juce::Decibels::decibelsToGain ((float) gainDb, -1000.0f));
    return audio;
}

std::optional<murlane::loudness::test::FfmpegReading> ffmpeg (const juce::File& file)
{
    std::string error;
    const auto reading = murlane::loudness::test::measureFileWithFfmpeg (file.getFullPathName().toStdString(), error);
    EXPECT_TRUE (reading.has_value()) << error;
    return reading;
}

//==============================================================================
// Quiet, nominal and hot takes through every named mode, mono and stereo, at
// 48 kHz and at 44.1 and 96 kHz, to -16, -19 and -23 LUFS. The written file
// is measured by ffmpeg: integrated loudness within 0.5 LU of the target and
// true peak at or below the ceiling. The content is voice-like (its peaks come
// from below 5 kHz, where ffmpeg's true peak reads right: docs/loudness.md).
TEST_F (LoudnessRender, BringsTakesOfEveryLevelToTheTargetUnderTheCeiling)
{
    struct Row
    {
        const char* what;
        int channels;
        double rate;
        double inputLufs;
        bool hot;
        const char* mode;
        const char* target;
        double targetLufs;
        double ceiling;
    };

    const std::vector<Row> rows {
        { "quiet stereo, Powerful, podcast under -3 dBTP", 2, 48000.0, -50.0, false, "Powerful", "podcast", -16.0, -3.0 },
        { "quiet mono, Gentle, podcast (mono)", 1, 48000.0, -50.0, false, "Gentle", "podcast", -19.0, -1.0 },
        { "nominal stereo, Medium, -16 under -4 dBTP", 2, 48000.0, -27.0, false, "Medium", "-16", -16.0, -4.0 },
        { "nominal mono at 44.1 kHz, Medium, -19 under -3 dBTP", 1, 44100.0, -27.0, false, "Medium", "-19", -19.0, -3.0 },
        { "nominal stereo at 96 kHz, bypass, broadcast under -14 dBTP", 2, 96000.0, -27.0, false, "bypass", "broadcast", -23.0, -14.0 },
        { "hot stereo, Powerful, broadcast", 2, 48000.0, 0.0, true, "Powerful", "broadcast", -23.0, -1.0 },
        { "hot mono, Gentle, -16 under -2 dBTP", 1, 48000.0, 0.0, true, "Gentle", "-16", -16.0, -2.0 },
        { "hot stereo at 44.1 kHz, bypass, -16 under -6 dBTP", 2, 44100.0, 0.0, true, "bypass", "-16", -16.0, -6.0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto input = take (row.channels, row.rate, 4.0, row.inputLufs, row.hot);
        writeAudio (file ("in.wav"), input, row.rate);
        file ("report.jsonl").deleteFile();

        const auto result = runRenderer ({ "--mode", row.mode, "--target", row.target, "--true-peak", juce::String (row.ceiling, 1),
                                           "--report", path ("report.jsonl"), path ("in.wav"), path ("out.wav") });
        ASSERT_EQ (result.exitCode, 0) << result.err << result.out;

        const auto reading = ffmpeg (file ("out.wav"));
        ASSERT_TRUE (reading.has_value());
        EXPECT_NEAR (reading->integratedLufs, row.targetLufs, 0.5);
        EXPECT_LE (reading->truePeakDbtp, row.ceiling);

        // The report's figures are the renderer's own meter on what it wrote.
        const auto report = readReport (file ("report.jsonl"));
        ASSERT_EQ (report.size(), 1u);
        const auto& out = report[0]["out"];
        EXPECT_NEAR ((double) out["lufs"], reading->integratedLufs, 0.15);
        EXPECT_LE ((double) out["true_peak_dbtp"], row.ceiling);
        EXPECT_TRUE ((bool) report[0]["reached"]);
        EXPECT_EQ ((double) report[0]["target"], row.targetLufs);
    }
}

//==============================================================================
// The report itself, on the calibration signals, measured without rendering:
// a stereo 1 kHz sine at -23 dBFS reads -23.0 LUFS (EBU Tech 3341), and a
// sine at a quarter of the rate with a 45-degree phase, whose samples are
// 3.01 dB below its peak, reads its true peak. Nothing is written but the
// report; a name that is not UTF-8 still makes valid JSON.
TEST_F (LoudnessRender, MeasuresWithoutRendering)
{
    using murlane::loudness::test::sine;
    const std::string folder = directory.getFullPathName().toStdString() + "/";
    const std::string latin1 = folder + "caf\xe9.wav";
    writeAudio (file ("tone.wav"), toBuffer (sine (2, 48000.0, 5.0, 1000.0, -23.0)), 48000.0);
    writeAudio (file ("quarter.wav"), toBuffer (sine (2, 44100.0, 3.0, 44100.0 / 4.0, -6.0, M_PI / 4.0)), 44100.0);
    ASSERT_EQ (std::rename (path ("quarter.wav").toRawUTF8(), latin1.c_str()), 0);
    const auto before = filesInDirectory();

    const auto result = runProgram ({ MURLANE_RENDER_EXECUTABLE, "--measure", "-j", "2", "--report", folder + "report.jsonl",
                                      folder + "tone.wav", latin1 });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.err.isEmpty()) << result.err;

    auto after = filesInDirectory();
    after.removeString ("report.jsonl");
    EXPECT_EQ (after, before) << "nothing rendered";

    const auto lines = juce::StringArray::fromLines (result.out.trimEnd());
    ASSERT_EQ (lines.size(), 3) << result.out;
    EXPECT_TRUE (lines[2].startsWith ("2 files: 2 measured, 0 failed")) << lines[2];

    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE (lines[i].contains ("loudness ") && lines[i].contains (" LUFS, LRA ") && lines[i].contains ("true peak ")
                     && ! lines[i].contains ("->"))
            << lines[i];

    const auto report = readReport (file ("report.jsonl"));
    ASSERT_EQ (report.size(), 2u);
    const auto& tone = report[0]["input"].toString().endsWith ("tone.wav") ? report[0] : report[1];
    const auto& quarter = &tone == &report[0] ? report[1] : report[0];

    EXPECT_NEAR ((double) tone["in"]["lufs"], -23.0, 0.05);
    EXPECT_NEAR ((double) tone["in"]["true_peak_dbtp"], -23.0, 0.05);
    EXPECT_NEAR ((double) quarter["in"]["sample_peak_dbfs"], -9.03, 0.02);
    EXPECT_NEAR ((double) quarter["in"]["true_peak_dbtp"], -6.0, 0.15); // the 4x meter's ripple at a quarter of the rate

    EXPECT_EQ (quarter["input"].toString(), juce::String::fromUTF8 ((folder + "caf\xEF\xBF\xBD.wav").c_str()));

    for (const auto* key : { "output", "mode", "target", "gain_db", "out", "reached" })
        EXPECT_TRUE (tone[key].isVoid()) << key << " is null";

    // One file: its line alone.
    const auto single = runRenderer ({ "--measure", path ("tone.wav") });
    ASSERT_EQ (single.exitCode, 0) << single.err;
    EXPECT_EQ (juce::StringArray::fromLines (single.out.trimEnd()).size(), 1) << single.out;
}

//==============================================================================
// The summary line shows what was measured and never more: the sample peak
// where the true peak was not asked for; the true peak of what was written
// with a target; nothing at all with -q.
TEST_F (LoudnessRender, TheLineSaysWhatWasMeasured)
{
    writeAudio (file ("in.wav"), take (2, 48000.0, 3.0, -27.0), 48000.0);

    struct Case
    {
        juce::StringArray options;
        juce::StringArray mentions, leavesOut;
    };

    const std::vector<Case> cases {
        { {}, { "peak ", " dBFS -> ", "loudness -27.0 LUFS -> ", "LRA " }, { "dBTP" } },
        { { "--report", path ("r.jsonl") }, { "true peak ", " dBTP -> " }, { "true peak out" } },
        { { "--target", "-16" }, { "true peak out ", "gain +", " dB to -16.0 LUFS" }, { " dBTP -> " } },
        { { "-q" }, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.options.joinIntoString (" "));
        auto arguments = c.options;
        arguments.addArray ({ path ("in.wav"), path ("out.wav") });
        const auto result = runRenderer (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;
        EXPECT_TRUE (result.err.isEmpty()) << result.err;

        if (c.options.contains ("-q"))
        {
            EXPECT_TRUE (result.out.isEmpty()) << result.out;
            continue;
        }

        EXPECT_TRUE (result.out.startsWith (path ("in.wav") + ": 3.00 s stereo at 48000 Hz; ")) << result.out;
        EXPECT_EQ (juce::StringArray::fromLines (result.out.trimEnd()).size(), 1) << result.out;

        for (const auto& text : c.mentions)
            EXPECT_TRUE (result.out.contains (text)) << text << "\n"
                                                     << result.out;

        for (const auto& text : c.leavesOut)
            EXPECT_FALSE (result.out.contains (text)) << text << "\n"
                                                      << result.out;
    }
}

//==============================================================================
// Where the target cannot be reached the file is rendered all the same, the
// report and stderr say what was reached and why (too quiet is not too
// short), and the exit status is 3;
// in a batch a failure (1) comes before it.
TEST_F (LoudnessRender, ATargetThatCannotBeReachedIsSaid)
{
    juce::AudioBuffer<float> almostSilent (2, 4 * 48000);
    almostSilent.clear();
    almostSilent.setSample (0, 1000, 0.001f);
    writeAudio (file ("silent.wav"), almostSilent, 48000.0);
    writeAudio (file ("hot.wav"), take (2, 48000.0, 4.0, 0.0, true), 48000.0);
    writeAudio (file ("fine.wav"), take (2, 48000.0, 4.0, -27.0), 48000.0);
    writeAudio (file ("short.wav"), take (2, 48000.0, 0.399, 0.0, true), 48000.0);
    file ("garbage.wav").replaceWithText ("not audio");

    struct Case
    {
        const char* what;
        juce::StringArray arguments;
        int exitCode;
        const char* note;
    };

    const std::vector<Case> cases {
        { "almost all silence", { "--target", "-16", path ("silent.wav"), path ("out.wav") }, 3, "too quiet to measure" },
        { "loud, but shorter than a block of the measurement", { "--target", "-16", path ("short.wav"), path ("out.wav") }, 3, "too short to measure" },
        { "a ceiling that leaves no room", { "--mode", "bypass", "--target", "-3", "--true-peak", "-20", path ("hot.wav"), path ("out.wav") }, 3, "the true-peak ceiling of -20.0 dBTP leaves no room: limiting holds the loudness at " },
        { "batch: one reached, one not", { "--target", "-16", "--out-dir", path ("batch"), path ("fine.wav"), path ("silent.wav") }, 3, "too quiet to measure" },
        { "batch: and one failed", { "--target", "-16", "--out-dir", path ("batch"), path ("fine.wav"), path ("silent.wav"), path ("garbage.wav") }, 1, "too quiet to measure" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        file ("out.wav").deleteFile();
        file ("batch").deleteRecursively();
        juce::StringArray arguments { "--report", path ("r.jsonl") };
        arguments.addArray (c.arguments);
        const auto result = runRenderer (arguments);
        EXPECT_EQ (result.exitCode, c.exitCode) << result.err;
        EXPECT_TRUE (result.err.contains ("was not reached: " + juce::String (c.note))) << result.err;

        const auto report = readReport (file ("r.jsonl"));
        int notReached = 0;

        for (const auto& row : report)
        {
            // A file that failed has its row, with its message and no output.
            if (row["error"].isString())
            {
                EXPECT_TRUE (row["input"].toString().endsWith ("garbage.wav")) << row["input"].toString();
                EXPECT_TRUE (row["output"].isVoid());
                continue;
            }

            EXPECT_TRUE (juce::File (row["output"].toString()).existsAsFile()) << "rendered all the same";

            if (! (bool) row["reached"])
            {
                ++notReached;
                EXPECT_TRUE (row["note"].toString().startsWith (c.note)) << row["note"].toString();

                // What was reached, as the file holds it (after renders that
                // each began the temporary file anew).
                if (row["out"]["lufs"].isDouble())
                    if (const auto reading = ffmpeg (juce::File (row["output"].toString())))
                        EXPECT_NEAR (reading->integratedLufs, (double) row["out"]["lufs"], 0.15);
            }
        }

        EXPECT_EQ (notReached, 1);
    }
}

//==============================================================================
// Where the first render with a gain misses (hard limiting: this take in
// Gentle at -12 LUFS is rendered twice), the file is rendered again into the
// same temporary file: the FLAC that appears is the last render alone, whole
// and clean (the renderer's own reader, which notes any byte after the
// audio, measures it as the report says).
TEST_F (LoudnessRender, ASecondRenderReplacesTheFirst)
{
    writeAudio (file ("in.wav"), take (2, 48000.0, 4.0, -27.0), 48000.0);
    const auto result = runRenderer ({ "--mode", "Gentle", "--target", "-12", "--report", path ("r.jsonl"), path ("in.wav"), path ("out.flac") });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto measured = runRenderer ({ "--measure", "--report", path ("m.jsonl"), path ("out.flac") });
    ASSERT_EQ (measured.exitCode, 0) << measured.err;
    EXPECT_TRUE (measured.err.isEmpty()) << measured.err;

    const auto rendered = readReport (file ("r.jsonl")), remeasured = readReport (file ("m.jsonl"));
    ASSERT_EQ (rendered.size(), 1u);
    ASSERT_EQ (remeasured.size(), 1u);
    EXPECT_NEAR ((double) remeasured[0]["in"]["lufs"], (double) rendered[0]["out"]["lufs"], 0.01);
    EXPECT_NEAR ((double) remeasured[0]["in"]["true_peak_dbtp"], (double) rendered[0]["out"]["true_peak_dbtp"], 0.01);
    EXPECT_NEAR ((double) rendered[0]["out"]["lufs"], -12.0, murlane::loudness::GainSearch::closeEnough);

    const auto output = readWithSndfile (file ("out.flac"));
    ASSERT_TRUE (output.has_value());
    EXPECT_EQ (output->getNumSamples(), 4 * 48000);
}

//==============================================================================
// One gain for a batch: the files keep the levels they have relative to each
// other, and together they are at the target. Levelled before the chain,
// they are levelled by one gain too (from their loudness together): the
// album is then what the chain makes of the levelled takes, with one gain.
TEST_F (LoudnessRender, AnAlbumKeepsItsRelativeLevels)
{
    const auto a = take (2, 48000.0, 4.0, -20.0), b = take (2, 48000.0, 3.0, -32.0);
    writeAudio (file ("a.wav"), a, 48000.0);
    writeAudio (file ("b.wav"), b, 48000.0);

    const auto outLufs = [] (const std::vector<juce::var>& rows, const char* name) {
        for (const auto& row : rows)
            if (row["input"].toString().endsWith (name))
                return (double) row["out"]["lufs"];

        ADD_FAILURE() << name;
        return 0.0;
    };

    for (const bool prelevel : { false, true })
    {
        SCOPED_TRACE (prelevel ? "levelled first" : "--no-prelevel");
        juce::StringArray arguments { "--target", "broadcast", "--album", "--report", path ("album.jsonl"), "--out-dir", path ("album") };

        if (! prelevel)
            arguments.add ("--no-prelevel");

        arguments.addArray ({ path ("a.wav"), path ("b.wav") });
        const auto album = runRenderer (arguments);
        ASSERT_EQ (album.exitCode, 0) << album.err;
        const auto albumRows = readReport (file ("album.jsonl"));
        ASSERT_EQ (albumRows.size(), 2u);
        EXPECT_EQ ((double) albumRows[0]["gain_db"], (double) albumRows[1]["gain_db"]);
        EXPECT_EQ (albumRows[0]["prelevel_db"].isVoid(), ! prelevel);

        // What the chain makes of each (no target), levelled as the album
        // levelled them; the album at -23 LUFS, where the ceiling does not
        // come into it, is that with a pure gain.
        const double levelDb = prelevel ? (double) albumRows[0]["prelevel_db"] : 0.0;
        EXPECT_EQ ((double) albumRows[1]["prelevel_db"], levelDb);
        const auto levelled = [levelDb] (juce::AudioBuffer<float> audio) {
            audio.applyGain (juce::Decibels::decibelsToGain ((float) levelDb));
            return audio;
        };
        ASSERT_TRUE (file ("levelled").createDirectory().wasOk());
        writeAudio (file ("levelled/a.wav"), levelled (a), 48000.0);
        writeAudio (file ("levelled/b.wav"), levelled (b), 48000.0);
        const auto plain = runRenderer ({ "--report", path ("plain.jsonl"), "--out-dir", path ("plain"), path ("levelled/a.wav"),
                                          path ("levelled/b.wav") });
        ASSERT_EQ (plain.exitCode, 0) << plain.err;
        const auto plainRows = readReport (file ("plain.jsonl"));

        EXPECT_NEAR (outLufs (albumRows, "a.wav") - outLufs (albumRows, "b.wav"), outLufs (plainRows, "a.wav") - outLufs (plainRows, "b.wav"), 0.02);
        EXPECT_GT (outLufs (albumRows, "a.wav") - outLufs (albumRows, "b.wav"), 0.5) << "not each at the target";

        // Together, as one programme, they are at the target.
        const auto outA = readAudio (file ("album/a.wav")), outB = readAudio (file ("album/b.wav"));
        ASSERT_TRUE (outA.has_value() && outB.has_value());
        juce::AudioBuffer<float> both (2, outA->samples.getNumSamples() + outB->samples.getNumSamples());

        for (int c = 0; c < 2; ++c)
        {
            both.copyFrom (c, 0, outA->samples, c, 0, outA->samples.getNumSamples());
            both.copyFrom (c, outA->samples.getNumSamples(), outB->samples, c, 0, outB->samples.getNumSamples());
        }

        writeAudio (file ("both.wav"), both, 48000.0);
        const auto reading = ffmpeg (file ("both.wav"));
        ASSERT_TRUE (reading.has_value());
        EXPECT_NEAR (reading->integratedLufs, -23.0, 0.5);
    }
}

// A file that fails while the album's gain is sought (here: its output
// outgrows a file-size limit) is not counted among the files that share it.
TEST_F (LoudnessRender, AFileFailingInAnAlbumIsNotCountedInIt)
{
    writeAudio (file ("long.wav"), take (2, 48000.0, 8.0, -20.0), 48000.0);
    writeAudio (file ("short.wav"), take (2, 48000.0, 1.0, -32.0), 48000.0);

    // 2048 blocks (of 512 or 1024 bytes, as the shell counts them): the long
    // file's output (3 MB) outgrows them, the short one's (384 kB) does not.
    const auto result = runProgram ({ "sh", "-c", "ulimit -f 2048 && exec \"$@\"", "sh", MURLANE_RENDER_EXECUTABLE, "--target",
                                      "broadcast", "--album", "--report", path ("album.jsonl").toStdString(), "--out-dir",
                                      path ("album").toStdString(), path ("long.wav").toStdString(), path ("short.wav").toStdString() });
    EXPECT_EQ (result.exitCode, 1) << result.err;
    EXPECT_TRUE (result.err.contains ("File too large")) << result.err;

    // The failed file's row says why; the other's names the one file of its gain.
    const auto rows = readReport (file ("album.jsonl"));
    ASSERT_EQ (rows.size(), 2u);
    const auto& failed = rows[0]["error"].isString() ? rows[0] : rows[1];
    const auto& rendered = rows[0]["error"].isString() ? rows[1] : rows[0];
    EXPECT_TRUE (failed["input"].toString().endsWith ("long.wav"));
    EXPECT_TRUE (failed["error"].toString().contains ("File too large")) << failed["error"].toString();
    EXPECT_TRUE (rendered["input"].toString().endsWith ("short.wav"));
    EXPECT_TRUE (rendered["error"].isVoid());
    EXPECT_TRUE (rendered["note"].toString().startsWith ("one gain for 1 file:")) << rendered["note"].toString();
}

//==============================================================================
// Two passes over the input, whatever its length: memory stays bounded by
// the chunks (here: three minutes take no more than three seconds, give or
// take a little).
TEST_F (LoudnessRender, MemoryDoesNotGrowWithTheLength)
{
    const double rate = 8000.0;
    const auto shortTake = take (1, rate, 3.0, -27.0);
    juce::AudioBuffer<float> longTake (1, (int) (180 * rate));

    for (int start = 0; start < longTake.getNumSamples(); start += shortTake.getNumSamples())
        longTake.copyFrom (0, start, shortTake, 0, 0, std::min (shortTake.getNumSamples(), longTake.getNumSamples() - start));

    writeAudio (file ("short.wav"), shortTake, rate);
    writeAudio (file ("long.wav"), longTake, rate);

    long memory[2] = {};

    for (const int i : { 0, 1 })
    {
        const auto result = runRenderer ({ "--target", "-16", "--report", path ("r.jsonl"), path (i == 0 ? "short.wav" : "long.wav"), path ("out.wav") });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        memory[i] = result.peakMemoryKilobytes;
    }

    // The long file's samples alone would take 5760 KB.
    EXPECT_LT (memory[1] - memory[0], 2000) << memory[0] << " KB, then " << memory[1] << " KB";
}

} // namespace
