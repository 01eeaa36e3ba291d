// The offline renderer, run as a separate program: its command line, its
// failure behaviour (message, exit code, no partial or clobbered output) and
// that its output equals, bit for bit, what the processor gives when driven
// directly with the same block partitioning.

#include "plugin/MurlaneAudioProcessor.h"
#include "tools/render/AudioFileWriting.h"
#include "support/SameBits.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace
{

using murlane::test::sameBits;

struct RunResult
{
    int exitCode = -1;
    juce::String text; // what the program wrote to the captured stream
};

RunResult runRenderer (const juce::StringArray& arguments, int streams = juce::ChildProcess::wantStdErr)
{
    juce::StringArray command { MURLANE_RENDER_EXECUTABLE };
    command.addArray (arguments);

    juce::ChildProcess process;
    RunResult result;

    if (! process.start (command, streams))
        return result;

    result.text = process.readAllProcessOutput();

    if (process.waitForProcessToFinish (60000))
        result.exitCode = static_cast<int> (process.getExitCode());

    return result;
}

struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    juce::String formatName;
    int bitsPerSample = 0;
    bool floatingPoint = false;
};

void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                 bool flac = false, int bitsPerSample = 32)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    ASSERT_NE (stream, nullptr);

    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flacFormat;
    auto writer = flac ? murlane::createAudioFileWriter (flacFormat, stream, sampleRate, samples.getNumChannels(), 24, false)
                       : murlane::createAudioFileWriter (wav, stream, sampleRate, samples.getNumChannels(),
                                                         bitsPerSample, bitsPerSample == 32);
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
}

std::optional<Audio> readAudio (const juce::File& file)
{
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;

    for (juce::AudioFormat* format : { static_cast<juce::AudioFormat*> (&wav), static_cast<juce::AudioFormat*> (&flac) })
    {
        auto stream = file.createInputStream();

        if (stream == nullptr)
            return std::nullopt;

        std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.get(), false));

        if (reader == nullptr)
            continue;

        stream.release();

        Audio audio;
        audio.sampleRate = reader->sampleRate;
        audio.formatName = format->getFormatName();
        audio.bitsPerSample = static_cast<int> (reader->bitsPerSample);
        audio.floatingPoint = reader->usesFloatingPointData;
        audio.samples.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
        reader->read (audio.samples.getArrayOfWritePointers(), audio.samples.getNumChannels(), 0,
                      audio.samples.getNumSamples());
        return audio;
    }

    return std::nullopt;
}

// Speech-like test material: loud and quiet stretches, near-silence that the
// gate acts on, and different content in the two channels.
juce::AudioBuffer<float> makeTestSignal (int numChannels, int numFrames, double sampleRate)
{
    juce::AudioBuffer<float> buffer (numChannels, numFrames);
    juce::Random random (42);

    for (int i = 0; i < numFrames; ++i)
    {
        const double t = static_cast<double> (i) / sampleRate;
        const int segment = static_cast<int> (t / 0.12) % 4;
        const float level = segment == 0 ? 0.6f : segment == 1 ? 0.03f
            : segment == 2                                     ? 0.00002f
                                                               : 0.2f;

        for (int c = 0; c < numChannels; ++c)
        {
            const double pitch = c == 0 ? 140.0 : 210.0;
            const float tone = static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * pitch * t)
                                                   + 0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 3100.0 * t));
            buffer.setSample (c, i, level * (0.7f * tone + 0.3f * (random.nextFloat() * 2.0f - 1.0f)));
        }
    }

    return buffer;
}

struct DirectRender
{
    juce::AudioBuffer<float> samples;
    int modeIndex = -1;
};

// What a host gets from the processor: matching bus layout, rate and block
// size announced, the parameter set, then consecutive blocks of blockSize.
DirectRender processDirectly (const juce::AudioBuffer<float>& input, double sampleRate, float value, int blockSize)
{
    MurlaneAudioProcessor processor;
    const auto set = input.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    EXPECT_TRUE (processor.setBusesLayout (layout));

    processor.getModeParameter().setValueNotifyingHost (value);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    DirectRender result;
    result.samples.makeCopyOf (input);
    juce::MidiBuffer midi;

    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (result.samples.getArrayOfWritePointers(), input.getNumChannels(), start,
                                        juce::jmin (blockSize, input.getNumSamples() - start));
        processor.processBlock (block, midi);
    }

    result.modeIndex = processor.getModeIndexInForce();
    return result;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));

    return largest;
}

class RenderTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        directory = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getNonexistentChildFile ("murlane-render-test", "", false);
        ASSERT_TRUE (directory.createDirectory().wasOk());
    }

    void TearDown() override
    {
        directory.deleteRecursively();
    }

    juce::String path (const juce::String& name) const
    {
        return directory.getChildFile (name).getFullPathName();
    }

    juce::StringArray filesInDirectory() const
    {
        juce::StringArray names;

        // Hidden files included: that is where temporaries would show up.
        for (const auto& f : directory.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());

        names.sort (false);
        return names;
    }

    juce::File directory;
};

//==============================================================================
TEST_F (RenderTool, FailuresExplainThemselvesAndLeaveNoOutput)
{
    const double rate = 48000.0;
    writeAudio (directory.getChildFile ("in.wav"), makeTestSignal (2, 4800, rate), rate);
    writeAudio (directory.getChildFile ("three.wav"), makeTestSignal (3, 4800, rate), rate);
    directory.getChildFile ("garbage.wav").replaceWithText ("this is not audio\n");
    directory.getChildFile ("folder.wav").createDirectory();

    const auto in = path ("in.wav");
    const auto out = path ("out.wav");

    struct Case
    {
        const char* what;
        juce::StringArray arguments;
        const char* messageMentions;
        bool outputMayPreexist;
    };

    const std::vector<Case> cases {
        { "no arguments", {}, "input and an output", true },
        { "one file", { in }, "input and an output", true },
        { "three files", { in, out, path ("more.wav") }, "input and an output", true },
        { "unknown option", { "--speed", "2", in, out }, "unknown option", true },
        { "option without value", { in, out, "--mode" }, "needs a value", true },
        { "missing input", { path ("absent.wav"), out }, "does not exist", true },
        { "unreadable input", { path ("garbage.wav"), out }, "not a WAV or FLAC", true },
        { "input is a directory", { path ("folder.wav"), out }, "directory", true },
        { "three channels", { path ("three.wav"), out }, "mono and stereo", true },
        { "output folder missing", { in, path ("nowhere/out.wav") }, "cannot write output", false },
        { "output is a directory", { in, path ("folder.wav") }, "directory", false },
        { "unknown output format", { in, path ("out.mp3") }, ".wav or .flac", false },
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
    };

    for (const auto& c : cases)
    {
        for (const bool preexisting : { false, true })
        {
            if (preexisting && ! c.outputMayPreexist)
                continue;

            SCOPED_TRACE (juce::String (c.what) + (preexisting ? ", output exists" : ""));
            const auto outFile = directory.getChildFile ("out.wav");
            outFile.deleteFile();

            if (preexisting)
                outFile.replaceWithText ("precious older render");

            const auto before = filesInDirectory();
            const auto result = runRenderer (c.arguments);

            EXPECT_NE (result.exitCode, 0);
            EXPECT_TRUE (result.text.containsIgnoreCase (c.messageMentions)) << result.text;
            EXPECT_TRUE (result.text.startsWith ("murlane-render: ")) << result.text;
            EXPECT_EQ (result.text.trimEnd().indexOfChar ('\n'), -1) << "one line: " << result.text;

            // Nothing new in the folder (no output, no temporary), nothing replaced.
            EXPECT_EQ (filesInDirectory(), before);
            EXPECT_FALSE (directory.getChildFile ("out.mp3").exists());

            if (preexisting)
                EXPECT_EQ (outFile.loadFileAsString(), "precious older render");
        }
    }
}

TEST_F (RenderTool, HelpPrintsUsage)
{
    const auto result = runRenderer ({ "--help" }, juce::ChildProcess::wantStdOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (result.text.contains ("Usage: murlane-render")) << result.text;
    EXPECT_TRUE (result.text.contains ("--block")) << result.text;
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
        writeAudio (directory.getChildFile ("in.wav"), input, c.rate);

        // An older output is replaced.
        directory.getChildFile ("out.wav").replaceWithText ("older render");

        juce::StringArray arguments;

        if (c.blockSize != 0)
            arguments.addArray ({ "--block", juce::String (c.blockSize) });

        arguments.addArray ({ path ("in.wav"), path ("out.wav") });
        const auto result = runRenderer (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.text;
        EXPECT_TRUE (result.text.isEmpty()) << "short files render quietly: " << result.text;

        const auto output = readAudio (directory.getChildFile ("out.wav"));
        ASSERT_TRUE (output.has_value());
        EXPECT_EQ (output->formatName, juce::WavAudioFormat().getFormatName());
        EXPECT_TRUE (output->floatingPoint);
        EXPECT_EQ (output->bitsPerSample, 32);
        EXPECT_EQ (output->sampleRate, c.rate);
        EXPECT_EQ (output->samples.getNumChannels(), c.channels);
        EXPECT_EQ (output->samples.getNumSamples(), c.frames);

        const auto expected = processDirectly (input, c.rate, 0.22222222f, c.blockSize != 0 ? c.blockSize : 512);
        EXPECT_TRUE (sameBits (output->samples, expected.samples));
        EXPECT_GT (largestDifference (output->samples, input), 0.01f) << "the chain ran";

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

    std::map<juce::String, juce::AudioBuffer<float>> outputs;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode != nullptr ? c.mode : "(default)");
        juce::StringArray arguments;

        if (c.mode != nullptr)
            arguments.addArray ({ "--mode", c.mode });

        arguments.addArray ({ path ("in.wav"), path ("out.wav") });
        const auto result = runRenderer (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.text;

        const auto output = readAudio (directory.getChildFile ("out.wav"));
        ASSERT_TRUE (output.has_value());

        const auto expected = processDirectly (input, rate, c.value, 512);
        EXPECT_EQ (expected.modeIndex, c.modeIndex);
        EXPECT_TRUE (sameBits (output->samples, expected.samples));

        if (c.modeIndex == 0)
            EXPECT_TRUE (sameBits (output->samples, input)) << "bypass passes the input through";
        else
            EXPECT_GT (largestDifference (output->samples, input), 0.01f);

        if (c.mode != nullptr)
            outputs[c.mode] = output->samples;
    }

    // The named modes really differ from one another.
    EXPECT_FALSE (sameBits (outputs["Gentle"], outputs["Medium"]));
    EXPECT_FALSE (sameBits (outputs["Medium"], outputs["Powerful"]));
    EXPECT_FALSE (sameBits (outputs["Gentle"], outputs["Powerful"]));
}

//==============================================================================
TEST_F (RenderTool, ReadsAndWritesFlac)
{
    const double rate = 44100.0;
    const auto signal = makeTestSignal (2, 9000, rate);
    writeAudio (directory.getChildFile ("in.flac"), signal, rate, true);

    const auto decodedInput = readAudio (directory.getChildFile ("in.flac"));
    ASSERT_TRUE (decodedInput.has_value());
    const auto& input = decodedInput->samples;

    // FLAC in, WAV out: the decoded input is what gets processed.
    {
        const auto result = runRenderer ({ path ("in.flac"), path ("out.wav") });
        ASSERT_EQ (result.exitCode, 0) << result.text;
        const auto output = readAudio (directory.getChildFile ("out.wav"));
        ASSERT_TRUE (output.has_value());
        EXPECT_TRUE (sameBits (output->samples, processDirectly (input, rate, 2.0f / 9.0f, 512).samples));
    }

    // FLAC in, FLAC out in bypass: the 24-bit samples survive unchanged.
    {
        const auto result = runRenderer ({ "--mode", "bypass", path ("in.flac"), path ("out.flac") });
        ASSERT_EQ (result.exitCode, 0) << result.text;
        const auto output = readAudio (directory.getChildFile ("out.flac"));
        ASSERT_TRUE (output.has_value());
        EXPECT_EQ (output->formatName, juce::FlacAudioFormat().getFormatName());
        EXPECT_EQ (output->bitsPerSample, 24);
        EXPECT_EQ (output->sampleRate, rate);
        EXPECT_TRUE (sameBits (output->samples, input));
    }

    // WAV in, FLAC out: the processed samples, rounded to the nearest 24-bit step.
    {
        writeAudio (directory.getChildFile ("in.wav"), signal, rate);
        const auto result = runRenderer ({ "--mode", "Powerful", path ("in.wav"), path ("out.flac") });
        ASSERT_EQ (result.exitCode, 0) << result.text;
        const auto output = readAudio (directory.getChildFile ("out.flac"));
        ASSERT_TRUE (output.has_value());
        EXPECT_EQ (output->bitsPerSample, 24);
        EXPECT_EQ (output->samples.getNumChannels(), 2);
        EXPECT_EQ (output->samples.getNumSamples(), signal.getNumSamples());

        const auto expected = processDirectly (signal, rate, 3.0f / 9.0f, 512);
        EXPECT_LE (largestDifference (output->samples, expected.samples), 0.5001f / 8388608.0f);
        EXPECT_GT (largestDifference (output->samples, signal), 0.01f);
    }
}

//==============================================================================
// Long inputs report progress; on a pipe as a few whole lines.
TEST_F (RenderTool, LongFilesReportProgress)
{
    const double rate = 8000.0;
    juce::AudioBuffer<float> input (1, static_cast<int> (rate * 301.0));
    input.clear();
    writeAudio (directory.getChildFile ("long.wav"), input, rate, false, 16);

    const auto result = runRenderer ({ "--mode", "bypass", path ("long.wav"), path ("out.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.text;
    EXPECT_TRUE (result.text.contains ("100%")) << result.text;
    EXPECT_FALSE (result.text.containsChar ('\r')) << result.text;

    const auto lines = juce::StringArray::fromLines (result.text.trimEnd());
    EXPECT_GE (lines.size(), 2);
    EXPECT_LE (lines.size(), 5);
}

} // namespace
