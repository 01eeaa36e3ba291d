// Batch rendering (--out-dir): every output is byte for byte what the
// single-file form writes, a file that fails does not stop the others, and
// the summary names what happened.

#include "tools/RenderToolSupport.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

using namespace murlane::test;
using BatchRender = RenderFolderTest;

juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

ino_t inodeOf (const juce::File& file)
{
    struct stat status
    {
    };
    return ::stat (file.getFullPathName().toRawUTF8(), &status) == 0 ? status.st_ino : 0;
}

TEST_F (BatchRender, OutputsEqualSingleFileRendersAndAFailureDoesNotStopTheRest)
{
    writeAudio (file ("a.wav"), makeTestSignal (2, 70000, 44100.0), 44100.0);
    writeAudio (file ("b.flac"), makeTestSignal (1, 20000, 48000.0), 48000.0, true);
    writeWithSndfile (file ("c.aiff"), SF_FORMAT_AIFF | SF_FORMAT_PCM_16, quantiseTo16Bits (makeTestSignal (2, 30000, 96000.0)), 96000);
    file ("bad.wav").replaceWithText ("this is not audio\n");

    const juce::StringArray inputs { "a.wav", "b.flac", "bad.wav", "c.aiff" };
    juce::StringArray arguments { "--mode", "Gentle", "--block", "300", "-j", "3", "--out-dir", path ("batch") };

    for (const auto& name : inputs)
        arguments.add (path (name));

    const auto result = runRenderer (arguments);
    EXPECT_EQ (result.exitCode, 1);

    // The failed file is named, alone, in the last line.
    const auto errors = juce::StringArray::fromLines (result.err.trimEnd());
    EXPECT_TRUE (errors[errors.size() - 1].endsWith ("1 of 4 files failed: " + path ("bad.wav"))) << result.err;

    // One line per rendered file, with its levels, and the total.
    const auto lines = juce::StringArray::fromLines (result.out.trimEnd());
    ASSERT_EQ (lines.size(), 4) << result.out;

    for (const auto* name : { "a.wav", "b.flac", "c.aiff" })
    {
        const auto start = path (name) + ": ";
        int found = 0;

        for (const auto& line : lines)
            found += line.startsWith (start) ? 1 : 0;

        EXPECT_EQ (found, 1) << name << "\n"
                             << result.out;
    }

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (lines[i].contains ("peak") && lines[i].contains ("RMS") && lines[i].contains ("dBFS")) << lines[i];
        EXPECT_FALSE (lines[i].contains ("bad.wav")) << lines[i];
    }

    EXPECT_TRUE (lines[3].startsWith ("4 files: 3 rendered, 1 failed")) << lines[3];

    // .wav and .flac names are kept, others become .wav; nothing else is left.
    EXPECT_EQ (file ("batch").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);

    for (const auto& [input, output] : { std::pair { "a.wav", "a.wav" }, { "b.flac", "b.flac" }, { "c.aiff", "c.wav" } })
    {
        SCOPED_TRACE (input);
        const auto single = runRenderer ({ "--mode", "Gentle", "--block", "300", path (input), path (juce::String ("single-") + output) });
        ASSERT_EQ (single.exitCode, 0) << single.err;
        EXPECT_EQ (contentsOf (file ("batch").getChildFile (output)), contentsOf (file (juce::String ("single-") + output)));
    }
}

TEST_F (BatchRender, RefusesOutputsThatCollide)
{
    writeAudio (file ("a.wav"), makeTestSignal (1, 4000, 48000.0), 48000.0);
    ASSERT_TRUE (file ("sub").createDirectory().wasOk());
    writeAudio (file ("sub/a.wav"), makeTestSignal (1, 4000, 48000.0), 48000.0);

    const auto same = runRenderer ({ "--out-dir", path ("out"), path ("a.wav"), path ("sub/a.wav") });
    EXPECT_EQ (same.exitCode, 2);
    EXPECT_TRUE (same.err.contains ("would both be written")) << same.err;

    const auto ownInput = runRenderer ({ "--out-dir", directory.getFullPathName(), path ("a.wav") });
    EXPECT_EQ (ownInput.exitCode, 2);
    EXPECT_TRUE (ownInput.err.contains ("replace the input itself")) << ownInput.err;

    EXPECT_EQ (filesInDirectory(), juce::StringArray ({ "a.wav", "sub" }));
}

// A file in the way of an output or of the report is replaced without asking
// only when it is the renderer's own (an output carrying its tag, an earlier
// report); anything else (here the recording x.wav, which the render of
// x.ogg would replace, or notes that are no report) needs --overwrite, in
// batch and in the single-file form alike. Refused, nothing is rendered.
TEST_F (BatchRender, ReplacesOnlyItsOwnFilesUnlessToldTo)
{
    ASSERT_TRUE (file ("a").createDirectory().wasOk());
    writeWithSndfile (file ("a/x.ogg"), SF_FORMAT_OGG | SF_FORMAT_VORBIS, makeTestSignal (1, 20000, 48000.0), 48000);
    writeAudio (file ("y.wav"), makeTestSignal (1, 4000, 48000.0), 48000.0);

    // What the renderer writes itself: an output and a report.
    ASSERT_EQ (runRenderer ({ "--report", path ("ours.jsonl"), path ("y.wav"), path ("ours.wav") }).exitCode, 0);

    enum InTheWay
    {
        recording,
        output,
        notes,
        report
    };

    struct Case
    {
        const char* what;
        juce::StringArray arguments;
        const char* inTheWay;
        InTheWay kind;
        int exitCode;
        bool kept;
        const char* mentions;
    };

    const auto batch = juce::StringArray { "--out-dir", path ("a"), path ("a/x.ogg"), path ("y.wav") };
    const auto single = juce::StringArray { path ("a/x.ogg"), path ("a/x.wav") };
    const auto reporting = juce::StringArray { "--report", path ("a/r.jsonl"), path ("y.wav"), path ("y-out.wav") };
    const auto overwriting = [] (juce::StringArray arguments) { arguments.insert (0, "--overwrite"); return arguments; };

    const std::vector<Case> cases {
        { "batch: a recording in the way", batch, "a/x.wav", recording, 2, true, "is not an output of murlane-render; give --overwrite" },
        { "batch: a recording in the way, --overwrite", overwriting (batch), "a/x.wav", recording, 0, false, "" },
        { "batch: an output of ours in the way", batch, "a/x.wav", output, 0, false, "" },
        { "single: a recording in the way", single, "a/x.wav", recording, 2, true, "is not an output of murlane-render; give --overwrite" },
        { "single: a recording in the way, --overwrite", overwriting (single), "a/x.wav", recording, 0, false, "" },
        { "single: an output of ours in the way", single, "a/x.wav", output, 0, false, "" },
        { "report: notes in the way", reporting, "a/r.jsonl", notes, 2, true, "is not a report of murlane-render; give --overwrite" },
        { "report: notes in the way, --overwrite", overwriting (reporting), "a/r.jsonl", notes, 0, false, "" },
        { "report: a report of ours in the way", reporting, "a/r.jsonl", report, 0, false, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        file ("a/y.wav").deleteFile();
        file ("y-out.wav").deleteFile();
        const auto inTheWay = file (c.inTheWay);

        if (c.kind == recording)
            writeAudio (inTheWay, makeTestSignal (1, 4000, 48000.0), 48000.0);
        else if (c.kind == notes)
            inTheWay.replaceWithText ("notes of the session\n");
        else
            file (c.kind == output ? "ours.wav" : "ours.jsonl").copyFileTo (inTheWay);

        const auto before = inodeOf (inTheWay); // a replaced file is a new one
        const auto result = runRenderer (c.arguments);
        EXPECT_EQ (result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ (inodeOf (inTheWay) == before, c.kept);
        EXPECT_TRUE (result.err.contains (c.mentions)) << result.err;

        if (c.kept)
            EXPECT_FALSE (file ("a/y.wav").exists() || file ("y-out.wav").exists()) << "nothing is rendered";
    }
}

// The total counts the audio of the files rendered, not of those that failed
// part of the way through.
TEST_F (BatchRender, TheTotalCountsOnlyRenderedAudio)
{
    writeAudio (file ("good.wav"), makeTestSignal (1, 96000, 48000.0), 48000.0);
    writeWithSndfile (file ("damaged.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, quantiseTo16Bits (makeTestSignal (1, 480000, 48000.0)), 48000);
    juce::MemoryBlock flac;
    file ("damaged.flac").loadFileAsData (flac);
    static_cast<char*> (flac.getData())[flac.getSize() * 3 / 4] ^= (char) 0xff;
    file ("damaged.flac").replaceWithData (flac.getData(), flac.getSize());

    const auto result = runRenderer ({ "-j", "1", "--out-dir", path ("out"), path ("good.wav"), path ("damaged.flac") });
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_TRUE (result.out.contains ("2 files: 1 rendered, 1 failed; 2.0 s of audio")) << result.out;
}

} // namespace
