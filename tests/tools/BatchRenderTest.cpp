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

// A file already in the output folder is replaced without asking only when
// it is an output of the renderer; anything else (here the recording x.wav,
// which the render of x.ogg would replace) needs --overwrite.
TEST_F (BatchRender, ReplacesOnlyItsOwnOutputsUnlessToldTo)
{
    ASSERT_TRUE (file ("a").createDirectory().wasOk());
    writeWithSndfile (file ("a/x.ogg"), SF_FORMAT_OGG | SF_FORMAT_VORBIS, makeTestSignal (1, 20000, 48000.0), 48000);
    writeAudio (file ("y.wav"), makeTestSignal (1, 4000, 48000.0), 48000.0);

    struct Case
    {
        const char* what;
        bool overwrite;
        int exitCode;
        bool recordingKept;
    };

    const std::vector<Case> cases {
        { "a recording in the way", false, 2, true },
        { "a recording in the way, --overwrite", true, 0, false },
        { "an output of ours in the way", false, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.recordingKept || c.overwrite)
            writeAudio (file ("a/x.wav"), makeTestSignal (1, 4000, 48000.0), 48000.0);

        const auto before = inodeOf (file ("a/x.wav")); // a replaced file is a new one
        juce::StringArray arguments { "--out-dir", path ("a"), path ("a/x.ogg"), path ("y.wav") };

        if (c.overwrite)
            arguments.insert (0, "--overwrite");

        const auto result = runRenderer (arguments);
        EXPECT_EQ (result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ (inodeOf (file ("a/x.wav")) == before, c.recordingKept);

        if (c.recordingKept)
        {
            EXPECT_TRUE (result.err.contains ("is not an output of murlane-render; give --overwrite")) << result.err;
            EXPECT_FALSE (file ("a/y.wav").exists()) << "nothing is rendered";
        }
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
