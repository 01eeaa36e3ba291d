// The offline renderer, run as a separate program: its command line, its
// failure behaviour (message, exit code, no partial or clobbered output) and
// that its output equals, bit for bit, what the processor gives when driven
// directly with the same block partitioning.

#include "support/SameBits.h"
#include "tools/RenderToolSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include <sys/stat.h>

namespace
{

using namespace murlane::test;

using RenderTool = RenderFolderTest;

//==============================================================================
TEST_F (RenderTool, FailuresExplainThemselvesAndLeaveNoOutput)
{
    // Each entry set up here gives the renderer one way to fail. Every case below must then fail
    // without writing anything into the folder.
    const double rate = 48000.0;
    writeAudio (directory.getChildFile ("in.wav"), makeTestSignal (2, 4800, rate), rate);
    // A three-channel WAV, which the renderer must refuse.
    writeAudio (directory.getChildFile ("three.wav"), makeTestSignal (3, 4800, rate), rate);
    // A regular file with a .wav name that holds text rather than audio.
    directory.getChildFile ("garbage.wav").replaceWithText ("this is not audio\n");
    // folder.wav is a directory despite its name. It holds take.wav for the batch cases, whose
    // output would then be the test folder's own take.wav.
    directory.getChildFile ("folder.wav").createDirectory();
    writeAudio (directory.getChildFile ("folder.wav/take.wav"), makeTestSignal (1, 4800, rate), rate);
    // A named pipe, which the renderer must reject as not being a regular file.
    ASSERT_EQ (::mkfifo (path ("pipe.wav").toRawUTF8(), 0600), 0);
    // same links to its own folder, so same/out.wav and same/rendered/in.wav reach existing output
    // paths by another name.
    ASSERT_EQ (::symlink (".", path ("same").toRawUTF8()), 0);
    // A report already in place; after every case the loop checks that no failed run replaced it.
    file ("levels.jsonl").replaceWithText ("an older report");

    // An earlier render in the output's place, which a failed run must leave as it is.
    ASSERT_EQ (runRenderer ({ path ("in.wav"), path ("older.wav") }).exitCode, 0);
    // The bytes of a successful render are kept and the file is removed, so each preexisting case
    // can put exactly these bytes back at out.wav.
    juce::MemoryBlock olderRender;
    file ("older.wav").loadFileAsData (olderRender);
    file ("older.wav").deleteFile();
    // The third timestamp goes back before the second, so the error must point at the third entry
    // of the file.
    directory.getChildFile ("chapters.txt").replaceWithText ("00:00:00 Intro\n00:01:00 Talk\n00:00:30 Back in time\n");

    const auto in = path ("in.wav");
    const auto out = path ("out.wav");
    const auto take = path ("folder.wav/take.wav"); // rendered into the test's folder as take.wav

    // messageMentions must appear in stderr, ignoring case. outputMayPreexist is false where the
    // output is not out.wav, since an older render placed at out.wav would then not stand in the
    // output's way.
    struct Case
    {
        const char* what;
        juce::StringArray arguments;
        const char* messageMentions;
        bool outputMayPreexist;
    };

    // Options appear before and after the files, and in both the --name value and --name=value
    // forms, so both spellings reach each check.
    const std::vector<Case> cases {
        { "no arguments", {}, "input and an output", true },
        { "one file", { in }, "input and an output", true },
        { "three files", { in, out, path ("more.wav") }, "input and an output", true },
        { "unknown option", { "--speed", "2", in, out }, "unknown option", true },
        { "option without value", { in, out, "--mode" }, "needs a value", true },
        { "missing input", { path ("absent.wav"), out }, "does not exist", true },
        { "unreadable input", { path ("garbage.wav"), out }, "not an audio file", true },
        { "input is a directory", { path ("folder.wav"), out }, "directory", true },
        { "input is a pipe", { path ("pipe.wav"), out }, "not a regular file", true },
        { "three channels", { path ("three.wav"), out }, "mono and stereo", true },
        { "output folder missing", { in, path ("nowhere/out.wav") }, "cannot write output", false },
        { "output is a directory", { in, path ("folder.wav") }, "directory", false },
        { "unknown output format", { in, path ("out.aiff") }, ".wav, .flac, .mp3, .m4a, .opus or .ogg", false },
        { "bit depth of a lossy output", { "--bits", "16", in, path ("out.mp3") }, "--bits is for .wav and .flac", false },
        { "bit depth that is none", { "--bits", "20", in, out }, "bad bit depth", true },
        { "floating-point FLAC", { "--bits", "32f", in, path ("out.flac") }, "16- or 24-bit", false },
        { "bit rate of a WAV", { "--bitrate", "128", in, out }, "--bitrate is for", true },
        { "bit rate beyond MP3's", { "--bitrate", "400k", in, path ("out.mp3") }, "outside what MP3 takes", false },
        { "bit rate of a batch", { "--bitrate", "96", "--out-dir", path ("rendered"), in }, "batch rendering writes .wav and .flac", true },
        { "tag of no known name", { "--tag", "mood=calm", in, out }, "bad tag", true },
        { "cover that is no picture", { "--cover", in, in, out }, "not a JPEG or PNG", true },
        { "chapters out of order", { "--chapters", path ("chapters.txt"), in, out }, "line 3", true },
        { "standard input into a folder", { "--out-dir", path ("rendered"), "-" }, "standard input", true },
        { "measuring into a format", { "--measure", "--mono", in }, "renders nothing", true },
        { "unknown mode", { "--mode", "Loud", in, out }, "unknown mode", true },
        { "value above 1", { "--mode", "1.5", in, out }, "bad mode value", true },
        { "value below 0", { "--mode=-0.1", in, out }, "bad mode value", true },
        { "value not a number", { "--mode", "nan", in, out }, "bad mode value", true },
        { "value with junk", { "--mode", "0.5x", in, out }, "bad mode value", true },
        { "block zero", { "--block", "0", in, out }, "bad block size", true },
        { "block negative", { "--block=-512", in, out }, "bad block size", true },
        { "block not a number", { "--block", "abc", in, out }, "bad block size", true },
        { "block too large", { "--block", "99999999", in, out }, "bad block size", true },
        { "block empty", { "--block=", in, out }, "bad block size", true },
        { "jobs without a folder", { "-j", "2", in, out }, "--out-dir", true },
        { "no jobs", { "--out-dir", path ("folder.wav"), "-j0", in }, "bad number of jobs", true },
        { "folder without inputs", { "--out-dir", path ("rendered") }, "expected input files", true },
        { "output folder under a file", { "--out-dir", path ("garbage.wav/sub"), in }, "Not a directory", true },
        { "target that is no loudness", { "--target", "loud", in, out }, "bad loudness target", true },
        { "target above 0 LUFS", { "--target", "3", in, out }, "bad loudness target", true },
        { "target below what can be measured", { "--target", "-60.1", in, out }, "expected LUFS from -60 to 0", true },
        { "ceiling above 0 dBTP", { "--target", "-16", "--true-peak", "0.5", in, out }, "bad true-peak ceiling", true },
        { "ceiling without a target", { "--true-peak", "-1", in, out }, "ceiling of --target", true },
        { "album of one file", { "--target", "-16", "--album", in, out }, "--out-dir", true },
        { "album without a target", { "--album", "--out-dir", path ("rendered"), in }, "needs --target", true },
        { "levelling without a target", { "--no-prelevel", in, out }, "about --target", true },
        { "measuring into a folder", { "--measure", "--out-dir", path ("rendered"), in }, "renders nothing", true },
        { "measuring nothing", { "--measure" }, "expected input files to measure", true },
        { "report without a name", { "--report=", in, out }, "needs a file name", true },
        { "report onto the input", { "--report", in, in, out }, "would replace", true },
        { "report onto the output", { "--report", out, in, out }, "would replace", true },
        { "report onto a batch output", { "--out-dir", directory.getFullPathName(), "--report", path ("take.wav"), take }, "would replace", true },
        { "report onto a batch output, with --overwrite", { "--overwrite", "--out-dir", directory.getFullPathName(), "--report", path ("take.wav"), take }, "would replace", true },
        { "report onto a batch output, named another way", { "--out-dir", directory.getFullPathName(), "--report", directory.getFullPathName() + "/./take.wav", take }, "would replace", true },
        { "report onto the output, through a linked folder", { "--report", path ("same/out.wav"), in, out }, "would replace", true },
        { "report onto a batch output, through a linked folder", { "--out-dir", path ("rendered"), "--report", path ("same/rendered/in.wav"), in }, "would replace", true },
        { "report of a run that is refused", { "--report", path ("levels.jsonl"), in, in }, "would replace the input itself", true },
        { "shard past the last", { "--shard", "4/4", "--out-dir", path ("rendered"), in }, "bad shard", true },
        { "shard of no parts", { "--shard", "0/0", "--out-dir", path ("rendered"), in }, "bad shard", true },
        { "shard without its count", { "--shard", "3", "--out-dir", path ("rendered"), in }, "bad shard", true },
        { "album in shards", { "--target", "-16", "--album", "--shard", "0/2", "--out-dir", path ("rendered"), in }, "takes no --shard", true },
        { "skipping done in one file", { "--skip-done", in, out }, "--skip-done is for batch", true },
        { "skipping done in an album", { "--target", "-16", "--album", "--skip-done", "--out-dir", path ("rendered"), in }, "takes no --skip-done", true },
        { "flag with a value", { "--skip-done=yes", "--out-dir", path ("rendered"), in }, "takes no value", true },
        { "list for one file", { "--files-from", path ("list"), in, out }, "are for batch rendering", true },
        { "NUL without a list", { "--null", "--out-dir", path ("rendered"), in }, "--null", true },
        { "list missing", { "--files-from", path ("absent.txt"), "--out-dir", path ("rendered") }, "cannot read the list", true },
        { "list that is a folder", { "--files-from", path ("folder.wav"), "--out-dir", path ("rendered") }, "directory", true },
        { "base that is a file", { "--base", in, "--out-dir", path ("rendered"), "take.wav" }, "Not a directory", true },
        { "failed list without merging", { "--failed-list", path ("again"), in, out }, "is for --merge-reports", true },
        { "merging with a render's option", { "--merge-reports", "--mode", "Gentle", path ("r.jsonl") }, "takes no --mode", true },
        { "merging nothing", { "--merge-reports" }, "expected the reports", true },
    };

    for (const auto& c : cases)
    {
        // Cases that allow it run twice: once with no out.wav and once with the older render
        // sitting there.
        for (const bool preexisting : { false, true })
        {
            if (preexisting && ! c.outputMayPreexist)
                continue;

            SCOPED_TRACE (juce::String (c.what) + (preexisting ? ", output exists" : ""));
            const auto outFile = directory.getChildFile ("out.wav");
            // out.wav is removed each round so that no earlier case changes the listing taken
            // below.
            outFile.deleteFile();

            if (preexisting)
                outFile.replaceWithData (olderRender.getData(), olderRender.getSize());

            // The listing is taken after out.wav is set up, so a preexisting out.wav counts as
            // old.
            const auto before = filesInDirectory();
            const auto result = runRenderer (c.arguments);

            // A failure means a nonzero exit and a single stderr line that starts with the
            // program's name and names the problem.
            EXPECT_NE (result.exitCode, 0);
            EXPECT_TRUE (result.err.containsIgnoreCase (c.messageMentions)) << result.err;
            EXPECT_TRUE (result.err.startsWith ("murlane-render: ")) << result.err;
            // trimEnd drops the final newline, so any newline still found means the message ran
            // over more than one line.
            EXPECT_EQ (result.err.trimEnd().indexOfChar ('\n'), -1) << "one line: " << result.err;

            // Nothing new in the folder (no output, no temporary), nothing replaced.
            EXPECT_EQ (filesInDirectory(), before);
            // out.mp3 is also checked by name, for the cases whose output would be that file.
            EXPECT_FALSE (directory.getChildFile ("out.mp3").exists());

            // The older render must still hold exactly its original bytes.
            if (preexisting)
            {
                juce::MemoryBlock after;
                outFile.loadFileAsData (after);
                EXPECT_TRUE (after == olderRender) << "the older render was replaced";
            }

            // This must hold after every case, including the one that names levels.jsonl as its
            // report.
            EXPECT_EQ (file ("levels.jsonl").loadFileAsString(), "an older report");
        }
    }
}

TEST_F (RenderTool, HelpPrintsUsage)
{
    const auto result = runRenderer ({ "--help" });
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (result.out.contains ("Usage: murlane-render")) << result.out;
    EXPECT_TRUE (result.out.contains ("--out-dir")) << result.out;

    // The manual page is made from this text: usage lines first, then every
    // option in the "Options:" section.
    const auto lines = juce::StringArray::fromLines (result.out);
    // The first two lines are the usage forms, and the second starts with the indented "or:".
    EXPECT_TRUE (lines[0].startsWith ("Usage: murlane-render ")) << lines[0];
    EXPECT_TRUE (lines[1].startsWith ("  or:  murlane-render ")) << lines[1];
    // The Options section is the text from its heading up to the first blank line, and each listed
    // option must appear in it.
    const auto options = result.out.fromFirstOccurrenceOf ("\nOptions:\n", false, false).upToFirstOccurrenceOf ("\n\n", false, false);

    for (const auto* option : { "--mode", "--block", "--out-dir", "--jobs", "--overwrite", "--target", "--true-peak", "--album",
                                "--no-prelevel", "--measure", "--report", "--quiet", "--help", "--version", "--files-from", "--null",
                                "--base", "--shard", "--skip-done", "--merge-reports", "--failed-list", "--bits", "--bitrate", "--mono",
                                "--tag", "--cover", "--chapters", "--no-tags", "--id3v2.4" })
        EXPECT_TRUE (options.contains (option)) << option << "\n"
                                                << options;

    // The Exit status section must list code 3 on its own line, indented by two spaces.
    const auto exitStatus = result.out.fromFirstOccurrenceOf ("\nExit status:\n", false, false).upToFirstOccurrenceOf ("\n\n", false, false);
    EXPECT_TRUE (exitStatus.contains ("\n  3  ")) << exitStatus;
    EXPECT_TRUE (result.out.contains ("\nExamples:\n")) << "the examples come last";

    const auto version = runRenderer ({ "--version" });
    EXPECT_EQ (version.exitCode, 0);
    // The version line is the program name, a space and MURLANE_VERSION_TEXT, joined at compile
    // time and ended by a newline.
    EXPECT_EQ (version.out, "murlane-render " MURLANE_VERSION_TEXT "\n");
}

//==============================================================================
// Stereo and mono files come out as 32-bit float WAV with the input's rate,
// channel count and length, holding exactly what the processor produces.
TEST_F (RenderTool, OutputEqualsTheProcessorBitForBit)
{
    struct Case
    {
        int channels;
        int frames;
        double rate;
        int blockSize; // 0: the default of 512
    };

    // 70000 frames cross the processor's periodic recalculation at 65536.
    const std::vector<Case> cases { { 2, 70000, 44100.0, 0 },
                                    { 1, 20000, 48000.0, 0 },
                                    { 2, 5003, 96000.0, 100 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " channel(s), block " + juce::String (c.blockSize));
        const auto input = makeTestSignal (c.channels, c.frames, c.rate);
        // The input is written as a 32-bit float WAV, so the renderer reads exactly these samples.
        writeAudio (directory.getChildFile ("in.wav"), input, c.rate);

        // A file in the output's place is replaced (not an output of ours: with --overwrite).
        directory.getChildFile ("out.wav").replaceWithText ("older render");

        // --overwrite lets the run replace the file placed at out.wav just before.
        juce::StringArray arguments { "--overwrite" };

        if (c.blockSize != 0)
            arguments.addArray ({ "--block", juce::String (c.blockSize) });

        arguments.addArray ({ path ("in.wav"), path ("out.wav") });
        const auto result = runRenderer (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;
        // A successful short render prints nothing to stderr, so any text there fails the case.
        EXPECT_TRUE (result.err.isEmpty()) << "short files render quietly: " << result.err;

        const auto output = readAudio (directory.getChildFile ("out.wav"));
        ASSERT_TRUE (output.has_value());
        EXPECT_EQ (output->formatName, juce::WavAudioFormat().getFormatName());
        EXPECT_TRUE (output->floatingPoint);
        EXPECT_EQ (output->bitsPerSample, 32);
        EXPECT_EQ (output->sampleRate, c.rate);
        EXPECT_EQ (output->samples.getNumChannels(), c.channels);
        EXPECT_EQ (output->samples.getNumSamples(), c.frames);

        // 0.22222222f is 2/9, the Medium value used when no --mode is given. The block size
        // matches the one passed to the renderer.
        const auto expected = processDirectly (input, c.rate, 0.22222222f, c.blockSize != 0 ? c.blockSize : 512);
        EXPECT_TRUE (sameBits (output->samples, expected.samples));
        // A difference above 0.01 shows the processor changed the signal, so a bit-for-bit match
        // is not just two copies of the input.
        EXPECT_GT (largestDifference (output->samples, input), 0.01f) << "the chain ran";

        // Only the input and the output remain, so the run left nothing temporary behind.
        EXPECT_EQ (filesInDirectory(), juce::StringArray ({ "in.wav", "out.wav" })) << "no temporary left";
    }
}

TEST_F (RenderTool, ModeArgumentSelectsTheMode)
{
    const double rate = 48000.0;
    const auto input = makeTestSignal (2, 12000, rate);
    writeAudio (directory.getChildFile ("in.wav"), input, rate);

    struct Case
    {
        const char* mode; // nullptr: no --mode
        float value;
        int modeIndex;
    };

    // Names are matched regardless of case, and a number is taken as the parameter value itself.
    // Each case gives the value passed to processDirectly and the mode index the processor must
    // end in; no --mode means Medium.
    const std::vector<Case> cases { { "bypass", 0.0f, 0 },
                                    { "Gentle", 1.0f / 9.0f, 1 },
                                    { "Medium", 2.0f / 9.0f, 2 },
                                    { "Powerful", 3.0f / 9.0f, 3 },
                                    { "powerful", 3.0f / 9.0f, 3 },
                                    { nullptr, 2.0f / 9.0f, 2 },
                                    { "0.5", 0.5f, 5 },
                                    { "1", 1.0f, 9 },
                                    { "0.1111", 0.1111f, 1 },
                                    { "-0", 0.0f, 0 } };

    // The map is keyed by the argument as written, so Powerful and powerful are separate entries.
    std::map<juce::String, juce::AudioBuffer<float>> outputs;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode != nullptr ? c.mode : "(default)");
        juce::StringArray arguments;

        if (c.mode != nullptr)
            arguments.addArray ({ "--mode", c.mode });

        arguments.addArray ({ path ("in.wav"), path ("out.wav") });
        const auto result = runRenderer (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto output = readAudio (directory.getChildFile ("out.wav"));
        ASSERT_TRUE (output.has_value());

        // processDirectly runs with the value this case expects, so a match confirms both the
        // value the argument was read as and its mode index.
        const auto expected = processDirectly (input, rate, c.value, 512);
        EXPECT_EQ (expected.modeIndex, c.modeIndex);
        EXPECT_TRUE (sameBits (output->samples, expected.samples));

        // Index 0 must return the input exactly; every other mode must change some sample by more
        // than 0.01.
        if (c.modeIndex == 0)
            EXPECT_TRUE (sameBits (output->samples, input)) << "bypass passes the input through";
        else
            EXPECT_GT (largestDifference (output->samples, input), 0.01f);

        if (c.mode != nullptr)
            outputs[c.mode] = output->samples;
    }

    // The named modes really differ from one another.
    EXPECT_FALSE (sameBits (outputs["Gentle"], outputs["Medium"]));
    // Each pair of named modes must differ.
    EXPECT_FALSE (sameBits (outputs["Medium"], outputs["Powerful"]));
    EXPECT_FALSE (sameBits (outputs["Gentle"], outputs["Powerful"]));
}

//==============================================================================
TEST_F (RenderTool, ReadsAndWritesFlac)
{
    const double rate = 44100.0;
    const auto signal = makeTestSignal (2, 9000, rate);
    // The FLAC is written at 24 bits, so the signal is rounded to 24-bit steps on the way in.
    writeAudio (directory.getChildFile ("in.flac"), signal, rate, true);

    // The reference is the decoded FLAC rather than signal, because the renderer only ever sees
    // these rounded samples.
    const auto decodedInput = readAudio (directory.getChildFile ("in.flac"));
    ASSERT_TRUE (decodedInput.has_value());
    const auto& input = decodedInput->samples;

    // FLAC in, WAV out: the decoded input is what gets processed.
    {
        const auto result = runRenderer ({ path ("in.flac"), path ("out.wav") });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        const auto output = readAudio (directory.getChildFile ("out.wav"));
        ASSERT_TRUE (output.has_value());
        // 2/9 is Medium, the mode used when none is given.
        EXPECT_TRUE (sameBits (output->samples, processDirectly (input, rate, 2.0f / 9.0f, 512).samples));
    }

    // FLAC in, FLAC out in bypass: the 24-bit samples survive unchanged.
    {
        const auto result = runRenderer ({ "--mode", "bypass", path ("in.flac"), path ("out.flac") });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        const auto output = readAudio (directory.getChildFile ("out.flac"));
        ASSERT_TRUE (output.has_value());
        EXPECT_EQ (output->formatName, flacFormatName);
        EXPECT_EQ (output->bitsPerSample, 24);
        EXPECT_EQ (output->sampleRate, rate);
        // Bypass returns samples that already lie on the 24-bit grid, so writing them as FLAC
        // again loses nothing.
        EXPECT_TRUE (sameBits (output->samples, input));
    }

    // WAV in, FLAC out: the processed samples, rounded to the nearest 24-bit step.
    {
        writeAudio (directory.getChildFile ("in.wav"), signal, rate);
        const auto result = runRenderer ({ "--mode", "Powerful", path ("in.wav"), path ("out.flac") });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        const auto output = readAudio (directory.getChildFile ("out.flac"));
        ASSERT_TRUE (output.has_value());
        EXPECT_EQ (output->bitsPerSample, 24);
        EXPECT_EQ (output->samples.getNumChannels(), 2);
        EXPECT_EQ (output->samples.getNumSamples(), signal.getNumSamples());

        const auto expected = processDirectly (signal, rate, 3.0f / 9.0f, 512);
        // One 24-bit step is 1/8388608 (2^23). Rounding to the nearest step is off by at most half
        // a step, and the 0.5001 factor leaves a small margin.
        EXPECT_LE (largestDifference (output->samples, expected.samples), 0.5001f / 8388608.0f);
        EXPECT_GT (largestDifference (output->samples, signal), 0.01f);
    }
}

//==============================================================================
// Long inputs report progress; on a pipe as a few whole lines. A file that
// is long in time but small in work (a low sample rate) renders quietly.
TEST_F (RenderTool, OnlyLongRendersReportProgress)
{
    const double rate = 8000.0;
    // 301 s at 8000 Hz gives 2,408,000 frames of silence, written as a 16-bit WAV.
    juce::AudioBuffer<float> input (1, static_cast<int> (rate * 301.0));
    input.clear();
    writeAudio (directory.getChildFile ("long.wav"), input, rate, false, 16);

    const auto result = runRenderer ({ "--mode", "bypass", path ("long.wav"), path ("out.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.err.contains ("100%")) << result.err;
    // stderr goes to a capture file here, so progress must arrive as whole lines with no carriage
    // returns.
    EXPECT_FALSE (result.err.containsChar ('\r')) << result.err;

    const auto lines = juce::StringArray::fromLines (result.err.trimEnd());
    // At least two lines and at most five: some progress before the 100% line, but only a few
    // lines in all.
    EXPECT_GE (lines.size(), 2);
    EXPECT_LE (lines.size(), 5);

    const double lowRate = 100.0;
    // 400 s at 100 Hz gives 40,000 frames. That is longer in time than the first file but far
    // fewer frames, and this render must print nothing.
    juce::AudioBuffer<float> small (1, static_cast<int> (lowRate * 400.0));
    small.clear();
    writeAudio (directory.getChildFile ("small.wav"), small, lowRate, false, 16);

    const auto quiet = runRenderer ({ "--mode", "bypass", path ("small.wav"), path ("out.wav") });
    ASSERT_EQ (quiet.exitCode, 0) << quiet.err;
    EXPECT_TRUE (quiet.err.isEmpty()) << quiet.err;
}

} // namespace
