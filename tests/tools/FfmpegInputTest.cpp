// Recordings libsndfile cannot read, through FFmpeg's libraries: M4A (AAC,
// ALAC), WMA, the sound of a video; damaged MP4s; and "-", a pipe, read as
// the file it carries.

#include "support/SameBits.h"
#include "tools/MediaProbe.h"
#include "tools/RenderToolSupport.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace
{

using namespace murlane::test;
using FfmpegInput = RenderFolderTest;

//==============================================================================
// What libsndfile cannot read goes through FFmpeg's libraries: an M4A (whose
// encoder padding is not rendered), ALAC (lossless: rendered exactly as the
// processor renders its samples), WMA, the sound of a video file. Damaged
// files (cut short, no index, random bytes) are rendered as far as they
// decode with a note, or refused in one line with nothing left behind.
TEST_F (FfmpegInput, RecordingsLibsndfileCannotReadAreDecodedOrRefused)
{
    constexpr int rate = 48000, frames = 4 * rate;
    writeAudio (file ("source.wav"), makeTestSignal (2, frames, rate), rate, false, 16);
    const auto in = pathOf (file ("source.wav"));

    ASSERT_TRUE (runFfmpeg ({ "-i", in, "-c:a", "aac", "-b:a", "128k", "-movflags", "+faststart", pathOf (file ("indexed.m4a")) }));
    ASSERT_TRUE (runFfmpeg ({ "-i", in, "-c:a", "aac", "-b:a", "128k", pathOf (file ("index-last.m4a")) }));
    ASSERT_TRUE (runFfmpeg ({ "-i", in, "-c:a", "alac", pathOf (file ("lossless.m4a")) }));
    ASSERT_TRUE (runFfmpeg ({ "-i", in, "-c:a", "wmav2", pathOf (file ("take.wma")) }));
    ASSERT_TRUE (runFfmpeg ({ "-f", "lavfi", "-i", "testsrc=s=64x48:d=4", "-i", in, "-c:v", "mpeg4", "-c:a", "libopus", pathOf (file ("video.mkv")) }));
    ASSERT_TRUE (runFfmpeg ({ "-f", "lavfi", "-i", "sine=d=1", "-ac", "6", pathOf (file ("surround.m4a")) }));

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
TEST_F (FfmpegInput, StandardInputGivesWhatTheFileGives)
{
    makeSpeechTake (directory, file ("take.wav"), 2, 44100);
    ASSERT_TRUE (runFfmpeg ({ "-i", pathOf (file ("take.wav")), "-c:a", "aac", "-movflags", "+faststart", pathOf (file ("take.m4a")) }));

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

} // namespace
