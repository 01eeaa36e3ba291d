// The command-line renderer against the plug-ins: a file rendered with
// murlane-render holds, bit for bit, what the hosted VST3 and VST2 plug-ins
// produce from the same input at the same block size.
#include "host/HostTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

using hosttest::Channels;
using hosttest::modeValue;

namespace
{
// What a WAV file held, together with its format fields, so the renderer's output format can be
// checked; when the file cannot be read, the audio is empty and every field stays zero.
struct WavContents
{
    Channels audio;
    double sampleRate = 0;
    unsigned bitsPerSample = 0;
    bool floatingPoint = false;
};

WavContents readWav (const juce::File& file)
{
    WavContents contents;
    juce::WavAudioFormat wav;
    // The reader takes over the released stream and deletes it, even when opening fails.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    // An unreadable file gives zero sample rate and bit depth, so the checks in runRenderer fail
    // and name the cause.
    if (reader == nullptr)
        return contents;

    contents.sampleRate = reader->sampleRate;
    contents.bitsPerSample = reader->bitsPerSample;
    contents.floatingPoint = reader->usesFloatingPointData;

    const auto frames = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, frames);
    // All of the file's channels are read from frame 0 into a buffer sized to the whole file.
    reader->read (&buffer, 0, frames, 0, true, true);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        contents.audio.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + frames);

    return contents;
}

/** Runs the renderer with the given options; returns its output, or fails the test. */
Channels runRenderer (const juce::File& input, const juce::StringArray& options)
{
    // The temporary output file is removed when this function returns, after readWav has read it.
    const juce::TemporaryFile output (".wav");

    // The options come first, then the input and output paths as the last two arguments.
    juce::StringArray command { MURLANE_RENDER_EXE };
    command.addArray (options);
    command.add (input.getFullPathName());
    command.add (output.getFile().getFullPathName());

    juce::ChildProcess renderer;
    EXPECT_TRUE (renderer.start (command)) << command.joinIntoString (" ");
    const auto messages = renderer.readAllProcessOutput();
    EXPECT_TRUE (renderer.waitForProcessToFinish (60000));
    // The exit code is reported with the command and everything the renderer printed, so a failure
    // shows its reason.
    EXPECT_EQ (renderer.getExitCode(), 0u) << command.joinIntoString (" ") << "\n"
                                           << messages;

    const auto written = readWav (output.getFile());
    EXPECT_EQ (written.sampleRate, hosttest::testSampleRate);
    // A 32-bit float file keeps the rendered samples unchanged, which the bit-for-bit comparisons
    // depend on.
    EXPECT_EQ (written.bitsPerSample, 32u);
    EXPECT_TRUE (written.floatingPoint) << "32-bit float WAV expected";
    return written.audio;
}
}

TEST (Renderer, WritesWhatTheHostedPluginsProduce)
{
    // Exactly what the renderer reads: the samples as stored in the file.
    const juce::TemporaryFile stereoFile (".wav");
    // The input is read back from the file, so the plug-ins get exactly the samples the renderer
    // reads.
    ASSERT_TRUE (hosttest::writeFloatWav (stereoFile.getFile(), hosttest::makeTestSignal (2, 30000)));
    const auto input = readWav (stereoFile.getFile()).audio;
    ASSERT_EQ (input.size(), 2u);

    const struct
    {
        juce::StringArray options;
        float value;
        int blockSize;
    } cases[] = {
        { {}, modeValue (2), 512 }, // defaults: "Medium", 512
        { { "--mode", "Gentle", "--block", "100" }, modeValue (1), 100 },
        { { "--mode", "Powerful", "--block", "4096" }, modeValue (3), 4096 },
        { { "--mode", "0.3", "--block", "333" }, 0.3f, 333 },
        { { "--mode", "bypass" }, 0.0f, 512 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE ("options: " + c.options.joinIntoString (" ").toStdString());

        const auto rendered = runRenderer (stereoFile.getFile(), c.options);

        // A fresh VST3 instance for each case, so no state from an earlier case carries over.
        auto vst3 = hosttest::createVst3Instance (c.blockSize);
        ASSERT_NE (vst3, nullptr);
        EXPECT_TRUE (hosttest::sameBits (hosttest::renderVst3 (*vst3, input, c.value, c.blockSize), rendered)) << "VST3";
        EXPECT_TRUE (hosttest::sameBits (hosttest::renderVst2 (input, c.value, c.blockSize), rendered)) << "VST2";
    }
}

TEST (Renderer, MonoFileMatchesTheHostedVst3OnAMonoTrack)
{
    const juce::TemporaryFile monoFile (".wav");
    ASSERT_TRUE (hosttest::writeFloatWav (monoFile.getFile(), hosttest::makeTestSignal (1, 30000)));
    const auto input = readWav (monoFile.getFile()).audio;
    ASSERT_EQ (input.size(), 1u);

    const auto rendered = runRenderer (monoFile.getFile(), { "--mode", "Powerful", "--block", "256" });

    auto vst3 = hosttest::createVst3Instance (256);
    ASSERT_NE (vst3, nullptr);
    // The VST3 gets a mono-in, mono-out layout before rendering, so it processes the single
    // channel of the file.
    ASSERT_TRUE (vst3->setBusesLayout (hosttest::makeLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    EXPECT_TRUE (hosttest::sameBits (hosttest::renderVst3 (*vst3, input, modeValue (3), 256), rendered));
}
