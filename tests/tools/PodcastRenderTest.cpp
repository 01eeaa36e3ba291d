// What a podcaster's file goes through: an M4A (or any recording FFmpeg's
// libraries read) in, with its tags, cover and chapters; MP3, M4A, Opus,
// Vorbis, FLAC or WAV out with them, as far as each format holds them;
// with --target, the decoded file at the target under the ceiling. Checked
// with instruments that are not the renderer's: ffprobe, ffmpeg's ebur128
// meter and a 16x reconstruction through libsoxr (MediaProbe.h).

#include "loudness/FfmpegMeter.h"
#include "support/SameBits.h"
#include "tools/MediaProbe.h"
#include "tools/RenderToolSupport.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <vector>

namespace
{

using namespace murlane::test;
using PodcastRender = RenderFolderTest;

/** Runs the ffmpeg program quietly; true when it succeeded. */
bool ffmpeg (std::vector<std::string> arguments)
{
    arguments.insert (arguments.begin(), { "ffmpeg", "-nostdin", "-v", "error", "-y" });
    const auto result = runProgram (arguments);
    EXPECT_EQ (result.exitCode, 0) << result.err;
    return result.exitCode == 0;
}

std::string pathOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** Two speakers' worth of espeak-ng over room noise (brown, low-passed):
    what a podcast sounds like, sibilants included, at the rate and channels
    asked, gainDb louder than recorded at a normal level (hot takes limited
    just under full scale). */
void makeTake (const juce::File& folder, const juce::File& take, int channels, int rate, double gainDb = 0.0)
{
    const auto speech = folder.getChildFile ("speech.wav");

    if (! speech.existsAsFile())
    {
        const auto spoken = runProgram ({ "espeak-ng", "-s", "165", "-w", pathOf (speech),
                                          "Hello and welcome. Today's guest says speech, sibilants and silence "
                                          "all shape the sound of a show. So, shall we start?" });
        ASSERT_EQ (spoken.exitCode, 0) << "espeak-ng (Debian's espeak-ng) is needed: " << spoken.err;
    }

    const auto mix = "[0:a]aresample=" + std::to_string (rate) + ",apad=whole_dur=8[s];[1:a]aresample=" + std::to_string (rate)
        + ",lowpass=f=3000[n];[s][n]amix=inputs=2:normalize=0,volume=" + std::to_string (gainDb) + "dB"
        + (gainDb > 0.0 ? ",alimiter=limit=0.98:level=false" : "") + (channels == 2 ? ",pan=stereo|c0=c0|c1=0.9*c0" : "");

    ffmpeg ({ "-i", pathOf (speech), "-f", "lavfi", "-i", "anoisesrc=color=brown:amplitude=0.02:duration=8:seed=5", "-filter_complex",
              mix, "-ar", std::to_string (rate), "-t", "8", "-c:a", "pcm_f32le", pathOf (take) });
}

//==============================================================================
// An M4A with tags, a cover and three chapters, to every output format: what
// each holds comes out (ffprobe reads it back), and what it does not is named
// in a note. Then the command line's changes to them.
TEST_F (PodcastRender, TagsCoverAndChaptersReachEveryFormatThatHoldsThem)
{
    makeTake (directory, file ("take.wav"), 2, 48000);
    directory.getChildFile ("meta.txt")
        .replaceWithText (";FFMETADATA1\ntitle=The Title\nartist=The Artist\nalbum=The Album\nalbum_artist=The Album Artist\n"
                          "date=2024\ngenre=Podcast\ntrack=3\ncomment=A comment\n"
                          "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=Intro\n"
                          "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=3250\ntitle=Middle part\n"
                          "[CHAPTER]\nTIMEBASE=1/1000\nSTART=3250\nEND=8000\ntitle=Ending\n");
    ASSERT_TRUE (ffmpeg ({ "-f", "lavfi", "-i", "color=c=red:s=64x48", "-frames:v", "1", pathOf (file ("cover.png")) }));
    ASSERT_TRUE (ffmpeg ({ "-f", "lavfi", "-i", "color=c=blue:s=32x32", "-frames:v", "1", pathOf (file ("other.jpg")) }));
    ASSERT_TRUE (ffmpeg ({ "-i", pathOf (file ("take.wav")), "-i", pathOf (file ("meta.txt")), "-i", pathOf (file ("cover.png")), "-map",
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
            makeTake (directory, take, row.channels, row.rate, row.level);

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
// What libsndfile cannot read goes through FFmpeg's libraries: an M4A (whose
// encoder padding is not rendered), ALAC (lossless: rendered exactly as the
// processor renders its samples), WMA, the sound of a video file. Damaged
// files (cut short, no index, random bytes) are rendered as far as they
// decode with a note, or refused in one line with nothing left behind.
TEST_F (PodcastRender, RecordingsLibsndfileCannotReadAreDecodedOrRefused)
{
    constexpr int rate = 48000, frames = 4 * rate;
    writeAudio (file ("source.wav"), makeTestSignal (2, frames, rate), rate, false, 16);
    const auto in = pathOf (file ("source.wav"));

    ASSERT_TRUE (ffmpeg ({ "-i", in, "-c:a", "aac", "-b:a", "128k", "-movflags", "+faststart", pathOf (file ("indexed.m4a")) }));
    ASSERT_TRUE (ffmpeg ({ "-i", in, "-c:a", "aac", "-b:a", "128k", pathOf (file ("index-last.m4a")) }));
    ASSERT_TRUE (ffmpeg ({ "-i", in, "-c:a", "alac", pathOf (file ("lossless.m4a")) }));
    ASSERT_TRUE (ffmpeg ({ "-i", in, "-c:a", "wmav2", pathOf (file ("take.wma")) }));
    ASSERT_TRUE (ffmpeg ({ "-f", "lavfi", "-i", "testsrc=s=64x48:d=4", "-i", in, "-c:v", "mpeg4", "-c:a", "libopus", pathOf (file ("video.mkv")) }));
    ASSERT_TRUE (ffmpeg ({ "-f", "lavfi", "-i", "sine=d=1", "-ac", "6", pathOf (file ("surround.m4a")) }));

    const auto indexed = bytesOf (file ("indexed.m4a"));
    const auto indexLast = bytesOf (file ("index-last.m4a"));
    file ("cut.m4a").replaceWithData (indexed.getData(), indexed.getSize() / 2);
    file ("no-index.m4a").replaceWithData (indexLast.getData(), indexLast.getSize() / 2);
    juce::MemoryBlock noise (100000);
    juce::Random random (24);
    random.fillBitsRandomly (noise.getData(), noise.getSize());
    file ("random.m4a").replaceWithData (noise.getData(), noise.getSize());
    juce::MemoryBlock headThenNoise (indexed.getData(), 2048);
    headThenNoise.append (noise.getData(), noise.getSize());
    file ("head-then-noise.mp4").replaceWithData (headThenNoise.getData(), headThenNoise.getSize());

    struct Row
    {
        const char* input;
        int exitCode;
        int frames;           // rendered (0: fewer than the source, more than none)
        const char* mentions; // in stderr or the line
        bool exact;           // the processor's render of the source, bit for bit
    };

    const std::vector<Row> rows {
        { "indexed.m4a", 0, frames, "", false },
        { "lossless.m4a", 0, frames, "", true },
        { "take.wma", 0, -1, "", false },
        { "video.mkv", 0, -1, "its first audio stream, stream 2 of 2 (OPUS)", false },
        { "cut.m4a", 0, 0, "its header claims 192000 frames, but it holds", false },
        { "no-index.m4a", 1, -1, "whose structure is damaged or incomplete", false },
        { "random.m4a", 1, -1, "not an audio file", false },
        { "head-then-noise.mp4", 1, -1, "damaged", false },
        { "surround.m4a", 1, -1, "has 6 channels", false },
    };

    // The source's own render (read by libsndfile) is what a lossless copy must give.
    ASSERT_EQ (runRenderer ({ path ("source.wav"), path ("reference.wav") }).exitCode, 0);
    const auto reference = readAudio (file ("reference.wav"));
    ASSERT_TRUE (reference.has_value());

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.input);
        const auto output = file ("out.wav");
        output.deleteFile();
        const auto result = runRenderer ({ path (row.input), output.getFullPathName() }, 20.0);
        ASSERT_EQ (result.exitCode, row.exitCode) << result.err;
        EXPECT_TRUE ((result.err + result.out).contains (row.mentions)) << result.err << result.out;

        if (row.exitCode != 0)
        {
            EXPECT_EQ (result.err.trimEnd().indexOfChar ('\n'), -1) << "one line: " << result.err;
            EXPECT_FALSE (output.exists());
            continue;
        }

        const auto rendered = readAudio (output);
        ASSERT_TRUE (rendered.has_value());
        const int got = rendered->samples.getNumSamples();

        if (row.frames > 0)
            EXPECT_EQ (got, row.frames);
        else if (row.frames == 0)
            EXPECT_TRUE (got > 0 && got < frames) << got;
        else
            EXPECT_NEAR (got, frames, rate / 10);

        if (row.exact)
            EXPECT_TRUE (sameBits (rendered->samples, reference->samples));
    }

    for (const auto& name : filesInDirectory())
        EXPECT_FALSE (name.startsWithChar ('.')) << name << ": a temporary left behind";
}

//==============================================================================
// "-" reads a pipe: the same output as the file, also where the input is read
// more than once (a target takes two passes or more).
TEST_F (PodcastRender, StandardInputGivesWhatTheFileGives)
{
    makeTake (directory, file ("take.wav"), 2, 44100);
    ASSERT_TRUE (ffmpeg ({ "-i", pathOf (file ("take.wav")), "-c:a", "aac", "-movflags", "+faststart", pathOf (file ("take.m4a")) }));

    for (const auto& [input, output, target] : { std::tuple { "take.m4a", "out.wav", false }, { "take.wav", "out.mp3", true } })
    {
        SCOPED_TRACE (output);
        juce::StringArray options;

        if (target)
            options.addArray ({ "--target", "podcast" });

        auto fromFile = options;
        fromFile.addArray ({ path (input), path (juce::String ("file-") + output) });
        ASSERT_EQ (runRenderer (fromFile).exitCode, 0);

        const auto piped = runProgram ({ "sh", "-c", "exec \"$0\" $1 - \"$2\" < \"$3\"", MURLANE_RENDER_EXECUTABLE,
                                         options.joinIntoString (" ").toStdString(), pathOf (file (juce::String ("pipe-") + output)),
                                         pathOf (file (input)) });
        ASSERT_EQ (piped.exitCode, 0) << piped.err;
        EXPECT_TRUE (piped.out.startsWith ("-: ")) << piped.out;
        EXPECT_EQ (bytesOf (file (juce::String ("file-") + output)), bytesOf (file (juce::String ("pipe-") + output)));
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
