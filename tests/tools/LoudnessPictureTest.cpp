// murlane-loudness-picture, run as a program: what it reads.

#include "tools/RenderToolSupport.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace murlane::test;
using LoudnessPicture = RenderFolderTest;

constexpr int testRate = 48000;

// The loudness picture reads its files as the renderer does (FLAC and MP3
// too); a file it cannot read fails it, and an older picture stays.
TEST_F (LoudnessPicture, TheLoudnessPictureReadsWhatTheRendererReads)
{
    const auto signal = quantiseTo16Bits (makeTestSignal (2, 4 * testRate, testRate));
    writeWithSndfile (file ("take.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, signal, testRate);
    writeWithSndfile (file ("take.mp3"), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, signal, testRate);
    file ("garbage.wav").replaceWithText ("not audio");

    const auto draw = [this] (const char* files) {
        std::vector<std::string> command { MURLANE_LOUDNESS_PICTURE_EXECUTABLE, path ("picture.png").toStdString(), "--panel", "takes" };

        for (const auto& name : juce::StringArray::fromTokens (files, " ", ""))
            command.push_back ((name.upToFirstOccurrenceOf (".", false, false) + "=" + path (name)).toStdString());

        return runProgram (command);
    };

    const auto drawn = draw ("take.flac take.mp3");
    ASSERT_EQ (drawn.exitCode, 0) << drawn.err;
    juce::MemoryBlock picture, after;
    ASSERT_TRUE (file ("picture.png").loadFileAsData (picture));
    EXPECT_EQ (juce::MemoryBlock (picture.getData(), 8), juce::MemoryBlock ("\x89PNG\r\n\x1a\n", 8));

    const auto failed = draw ("take.flac garbage.wav");
    EXPECT_EQ (failed.exitCode, 1);
    EXPECT_TRUE (failed.err.contains ("garbage.wav")) << failed.err;
    ASSERT_TRUE (file ("picture.png").loadFileAsData (after));
    EXPECT_EQ (after, picture) << "the older picture stays";
}

} // namespace
