// What a podcaster's file goes through: an M4A (or any recording FFmpeg's
// libraries read) in, with its tags, cover and chapters; MP3, M4A, Opus,
// Vorbis, FLAC or WAV out with them, as far as each format holds them;
// with --target, the decoded file at the target under the ceiling. Checked
// with instruments that are not the renderer's: ffprobe, ffmpeg's ebur128
// meter and a 16x reconstruction through libsoxr (MediaProbe.h).

#include "loudness/FfmpegMeter.h"
#include "tools/MediaProbe.h"
#include "tools/RenderToolSupport.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <vector>

namespace
{

using namespace murlane::test;
using PodcastRender = RenderFolderTest;

//==============================================================================
// An M4A with tags, a cover and three chapters, to every output format: what
// each holds comes out (ffprobe reads it back), and what it does not is named
// in a note. Then the command line's changes to them.
TEST_F (PodcastRender, TagsCoverAndChaptersReachEveryFormatThatHoldsThem)
{
    makeSpeechTake (directory, file ("take.wav"), 2, 48000);
    directory.getChildFile ("meta.txt")
        .replaceWithText (";FFMETADATA1\ntitle=The Title\nartist=The Artist\nalbum=The Album\nalbum_artist=The Album Artist\n"
                          "date=2024\ngenre=Podcast\ntrack=3\ncomment=A comment\n"
                          "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=Intro\n"
                          "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=3250\ntitle=Middle part\n"
                          "[CHAPTER]\nTIMEBASE=1/1000\nSTART=3250\nEND=8000\ntitle=Ending\n");
    ASSERT_TRUE (runFfmpeg ({ "-f", "lavfi", "-i", "color=c=red:s=64x48", "-frames:v", "1", pathOf (file ("cover.png")) }));
    ASSERT_TRUE (runFfmpeg ({ "-f", "lavfi", "-i", "color=c=blue:s=32x32", "-frames:v", "1", pathOf (file ("other.jpg")) }));
    ASSERT_TRUE (runFfmpeg ({ "-i", pathOf (file ("take.wav")), "-i", pathOf (file ("meta.txt")), "-i", pathOf (file ("cover.png")), "-map",
                              "0:a", "-map", "2:v", "-map_metadata", "1", "-map_chapters", "1", "-c:a", "aac", "-b:a", "96k", "-c:v", "copy",
                              "-disposition:v", "attached_pic", "-metadata:s:a", "language=eng", "-movflags", "+faststart",
                              pathOf (file ("episode.m4a")) }));
    directory.getChildFile ("chapters.txt").replaceWithText ("# the show's marks\n00:00:00 Cold open\n\n00:00:02.5 Guest\r\n00:00:05.125 Ending\n");

    struct Chapter
    {
        double start;
        const char* title;
    };

    const std::vector<Chapter> fromInput { { 0.0, "Intro" }, { 1.5, "Middle part" }, { 3.25, "Ending" } };
    const std::vector<Chapter> fromFile { { 0.0, "Cold open" }, { 2.5, "Guest" }, { 5.125, "Ending" } };

    struct Row
    {
        const char* output;
        juce::StringArray options;
        bool holdsAll; // album artist, language, cover and chapters (all but WAV)
        const char* title;
        const char* artist;
        const char* coverCodec; // nullptr: no cover
        const std::vector<Chapter>* chapters;
        const char* note; // on stderr
    };

    const std::vector<Row> rows {
        { "out.wav", {}, false, "The Title", "The Artist", nullptr, nullptr, "holds no album artist, language, cover picture or chapters" },
        { "out.flac", {}, true, "The Title", "The Artist", "png", &fromInput, "" },
        { "out.mp3", {}, true, "The Title", "The Artist", "png", &fromInput, "" },
        { "out.m4a", {}, true, "The Title", "The Artist", "png", &fromInput, "" },
        { "out.opus", {}, true, "The Title", "The Artist", "png", &fromInput, "" },
        { "out.ogg", {}, true, "The Title", "The Artist", "png", &fromInput, "" },
        { "changed.mp3", { "--id3v2.4", "--tag", "title=Episode 12", "--tag=artist=", "--cover", path ("other.jpg"), "--chapters", path ("chapters.txt") }, true, "Episode 12", "", "mjpeg", &fromFile, "" },
        { "changed.flac", { "--tag", "title=Episode 12", "--cover", path ("other.jpg"), "--chapters", path ("chapters.txt") }, true, "Episode 12", "The Artist", "mjpeg", &fromFile, "" },
        { "bare.ogg", { "--no-tags" }, false, "", "", nullptr, nullptr, "" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.output);
        auto arguments = row.options;
        arguments.addArray ({ path ("episode.m4a"), path (row.output) });
        const auto result = runRenderer (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;
        EXPECT_TRUE (result.err.contains (row.note)) << result.err;

        if (juce::String (row.note).isEmpty())
            EXPECT_TRUE (result.err.isEmpty()) << result.err;

        const auto probe = probeMedia (file (row.output));
        ASSERT_TRUE (probe.isObject());
        EXPECT_EQ (probedTag (probe, "title"), row.title);
        EXPECT_EQ (probedTag (probe, "artist"), row.artist);
        const bool tagged = juce::String (row.title).isNotEmpty();

        for (const auto& [key, value] : { std::pair { "album", "The Album" }, { "date", "2024" }, { "genre", "Podcast" }, { "track", "3" }, { "comment", "A comment" } })
            EXPECT_EQ (probedTag (probe, key), tagged ? value : "") << key;

        EXPECT_EQ (probedTag (probe, "album_artist"), row.holdsAll ? "The Album Artist" : "");
        EXPECT_EQ (probedTag (probe, "language"), row.holdsAll ? "eng" : "");
        EXPECT_TRUE ((probedTag (probe, "software") + probedTag (probe, "encoder")).startsWith ("murlane-render ")); // the software tag

        // The cover: an attached picture of the codec given.
        juce::String coverCodec;

        for (const auto& stream : *probe["streams"].getArray())
            if ((int) stream["disposition"]["attached_pic"] == 1)
                coverCodec = stream["codec_name"].toString();

        EXPECT_EQ (coverCodec, row.coverCodec != nullptr ? row.coverCodec : "");

        // The chapters: their starts within 1 ms, their titles.
        const auto* chapters = probe["chapters"].getArray();
        ASSERT_NE (chapters, nullptr);
        ASSERT_EQ ((size_t) chapters->size(), row.chapters != nullptr ? row.chapters->size() : 0u);

        for (int i = 0; i < chapters->size(); ++i)
        {
            EXPECT_NEAR (chapters->getReference (i)["start_time"].toString().getDoubleValue(), (*row.chapters)[(size_t) i].start, 0.001) << i;
            EXPECT_EQ (chapters->getReference (i)["tags"]["title"].toString(), (*row.chapters)[(size_t) i].title) << i;
        }
    }

    // ID3v2.3 unless asked for 2.4 (the tag's header gives its version).
    EXPECT_EQ (file ("out.mp3").loadFileAsString().substring (0, 4), juce::String ("ID3") + juce::juce_wchar (3));
    EXPECT_EQ (file ("changed.mp3").loadFileAsString().substring (0, 4), juce::String ("ID3") + juce::juce_wchar (4));
}

//==============================================================================
// Takes of every level, mono and stereo, at 44.1 and 48 kHz, to MP3 and AAC at
// 128 and 64 kbps (and Opus, Vorbis) with --target podcast: the decoded file
// (as ffmpeg decodes it) is within 0.5 LU of the target (-16 stereo, -19
// mono) and its true peak at or below -1.0 dBTP, by ffmpeg's meter and by a
// 16x reconstruction. The renderer's own reading of the decoded true peak is
// its loudness library's detector: the accurate one of the issue "A true
// peak that holds where the listener hears it" where that has landed (on the
// lossy encoders' low-passed output the detector before it reads within a
// few hundredths of a dB of the reconstruction, so these rows hold with both).
TEST_F (PodcastRender, DecodedFilesHoldTheTargetAndTheCeiling)
{
    enum Level
    {
        quiet = -20,
        nominal = 0,
        hot = 12
    };

    struct Row
    {
        int channels, rate;
        bool mixDown; // --mono on a stereo take
        const char* output;
        const char* bitrate;
        Level level;
    };

    const std::vector<Row> rows {
        { 2, 48000, false, "out.mp3", "128", nominal },
        { 2, 44100, false, "out.mp3", "64", quiet },
        { 2, 48000, true, "out.mp3", "64", hot },
        { 1, 44100, false, "out.mp3", "128", hot },
        { 2, 48000, false, "out.m4a", "128", hot },
        { 2, 44100, false, "out.m4a", "64", nominal },
        { 2, 44100, true, "out.m4a", "64", quiet },
        { 1, 48000, false, "out.m4a", "128", quiet },
        { 2, 44100, false, "out.opus", "64", nominal },
        { 2, 48000, false, "out.ogg", "112", hot },
    };

    for (const auto& row : rows)
    {
        const auto what = juce::String (row.channels) + " channel(s) at " + juce::String (row.rate) + " Hz"
            + (row.mixDown ? " mixed down" : "") + " to " + row.output + " at " + row.bitrate + " kbps, level " + juce::String ((int) row.level);
        SCOPED_TRACE (what);
        const auto take = file ("take-" + juce::String (row.channels) + "-" + juce::String (row.rate) + "-" + juce::String ((int) row.level) + ".wav");

        if (! take.existsAsFile())
            makeSpeechTake (directory, take, row.channels, row.rate, row.level);

        const auto output = file (row.output);
        juce::StringArray arguments { "--target", "podcast", "--bitrate", row.bitrate, "--report", path ("report.jsonl") };

        if (row.mixDown)
            arguments.add ("--mono");

        arguments.addArray ({ take.getFullPathName(), output.getFullPathName() });
        const auto result = runRenderer (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err << result.out;
        const bool mono = row.channels == 1 || row.mixDown;
        const double target = mono ? -19.0 : -16.0;

        std::string error;
        const auto reading = murlane::loudness::test::measureFileWithFfmpeg (pathOf (output), error);
        ASSERT_TRUE (reading.has_value()) << error;
        EXPECT_NEAR (reading->integratedLufs, target, 0.5);
        EXPECT_LE (reading->truePeakDbtp, -1.0);

        double rate = 0.0;
        const auto decoded = decodeWithFfmpeg (output, rate);
        ASSERT_TRUE (decoded.has_value());
        EXPECT_EQ (decoded->getNumChannels(), mono ? 1 : 2);
        EXPECT_LE (reconstructedPeakDb (*decoded, rate), -1.0);

        // The line and the report give the decoded figures beside the master's.
        const auto report = juce::JSON::parse (file ("report.jsonl").loadFileAsString());
        EXPECT_NEAR ((double) report["decoded"]["lufs"], reading->integratedLufs, 0.15);
        EXPECT_LE ((double) report["decoded"]["true_peak_dbtp"], -1.0);
        EXPECT_TRUE (report["out"]["lufs"].isDouble());
        EXPECT_GE ((int) report["encodes"], 1);
        EXPECT_LE ((int) report["encodes"], 3);
        EXPECT_TRUE (result.out.contains ("; decoded ")) << result.out;
        EXPECT_EQ (result.out.contains ("mixed down from stereo"), row.mixDown) << result.out;

        // Opus takes 48 kHz, not 44.1: converted, and said.
        EXPECT_EQ (rate, juce::String (row.output).endsWith (".opus") ? 48000.0 : (double) row.rate);
        EXPECT_EQ (result.out.contains ("at 48000 Hz (libsoxr"), rate != row.rate) << result.out;
    }
}

//==============================================================================
// --bits: the sample format asked for, and the same bytes whether the file
// is rendered alone or in a batch (16-bit dither starts from the same seed
// for every file).
TEST_F (PodcastRender, BitDepthsAreTheSameAloneAndInABatch)
{
    constexpr int rate = 48000;
    writeAudio (file ("take.wav"), makeTestSignal (2, rate, rate), rate);
    writeAudio (file ("take.flac"), makeTestSignal (2, rate, rate), rate, true);

    struct Row
    {
        const char* input;
        const char* bits;
        const char* sampleFormat; // ffprobe's
        const char* rawBits;      // ffprobe's bits_per_raw_sample, where it gives them
    };

    for (const auto& row : { Row { "take.flac", "16", "s16", "16" }, Row { "take.wav", "16", "s16", "" },
                             Row { "take.flac", "24", "s32", "24" }, Row { "take.wav", "24", "s32", "24" },
                             Row { "take.wav", "32f", "flt", "" } })
    {
        SCOPED_TRACE (juce::String (row.input) + " at " + row.bits);
        const auto alone = file (juce::String ("alone-") + row.input);
        const auto batch = directory.getChildFile ("batch").getChildFile (row.input);
        batch.deleteFile();

        ASSERT_EQ (runRenderer ({ "--bits", row.bits, path (row.input), alone.getFullPathName() }).exitCode, 0);
        juce::StringArray inBatch { "--bits", row.bits, "--out-dir", path ("batch"), path ("take.wav") }; // two files at once

        if (juce::String (row.input) != "take.wav")
            inBatch.add (path (row.input));

        ASSERT_EQ (runRenderer (inBatch).exitCode, 0);
        EXPECT_EQ (bytesOf (alone), bytesOf (batch));

        const auto probe = probeMedia (alone);
        const auto& stream = probe["streams"][0];
        EXPECT_EQ (stream["sample_fmt"].toString(), row.sampleFormat);

        if (juce::String (row.rawBits).isNotEmpty())
            EXPECT_EQ (stream["bits_per_raw_sample"].toString(), row.rawBits);
    }

    // 16 bits are dithered (TPDF: 0.5 steps RMS from the floats, at most 1.5),
    // not rounded (0.29 RMS, at most 0.5).
    ASSERT_EQ (runRenderer ({ "--bits", "16", path ("take.wav"), path ("16.wav") }).exitCode, 0);
    const auto sixteen = readAudio (file ("16.wav")), floats = readAudio (file ("alone-take.wav"));
    ASSERT_TRUE (sixteen.has_value() && floats.has_value());
    double sumOfSquares = 0.0, largest = 0.0;

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < rate; ++i)
        {
            const double steps = (sixteen->samples.getSample (c, i) - floats->samples.getSample (c, i)) * 32768.0;
            sumOfSquares += steps * steps;
            largest = std::max (largest, std::abs (steps));
        }

    EXPECT_NEAR (std::sqrt (sumOfSquares / (2.0 * rate)), 0.5, 0.05);
    EXPECT_LE (largest, 1.5);
}

} // namespace
