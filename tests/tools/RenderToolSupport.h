// Helpers for the tests that run murlane-render as a program: running it
// (stdout, stderr, exit status and peak memory apart), writing inputs,
// reading outputs, the processor driven in-process the way the renderer
// drives it, and a scratch folder per test.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace murlane::test
{

struct RunResult
{
    int exitCode = -1; // -1: did not finish in time (it was killed) or did not start
    juce::String out, err;
    long peakMemoryKilobytes = 0; // the program's largest resident size
};

/** Runs a program with the arguments and waits for it (at most timeoutSeconds). */
RunResult runProgram (const std::vector<std::string>& command, double timeoutSeconds = 60.0);

/** Runs murlane-render with the arguments. */
RunResult runRenderer (const juce::StringArray& arguments, double timeoutSeconds = 60.0);

//==============================================================================
struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    juce::String formatName;
    int bitsPerSample = 0;
    bool floatingPoint = false;
};

/** Writes a WAV (bitsPerSample 32: float, else integer) with JUCE's writer, or a 24-bit FLAC with libsndfile. */
void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                 bool flac = false, int bitsPerSample = 32);

/** Writes any format libsndfile writes (SF_FORMAT_* major and sub-type). */
void writeWithSndfile (const juce::File& file, int format, const juce::AudioBuffer<float>& samples, int sampleRate);

/** Audio::formatName of a FLAC file. */
inline const juce::String flacFormatName { "FLAC" };

/** Reads a WAV file with JUCE's reader or a FLAC file with libsndfile (the renderer's outputs). */
std::optional<Audio> readAudio (const juce::File& file);

/** Decodes a file with libsndfile, as floats. */
std::optional<juce::AudioBuffer<float>> readWithSndfile (const juce::File& file);

/** Speech-like test material: loud and quiet stretches, near-silence that the
    gate acts on, and different content in the two channels. */
juce::AudioBuffer<float> makeTestSignal (int numChannels, int numFrames, double sampleRate);

/** The signal rounded to 16-bit steps, so that it survives any lossless format exactly. */
juce::AudioBuffer<float> quantiseTo16Bits (const juce::AudioBuffer<float>& signal);

/** The first numFrames frames of a signal. */
juce::AudioBuffer<float> firstFrames (const juce::AudioBuffer<float>& signal, int numFrames);

struct DirectRender
{
    juce::AudioBuffer<float> samples;
    int modeIndex = -1;
};

/** What a host gets from the processor: matching bus layout, rate and block
    size announced, the parameter set, then consecutive blocks of blockSize. */
DirectRender processDirectly (const juce::AudioBuffer<float>& input, double sampleRate, float value, int blockSize = 512);

/** The parameter value of "Medium", the renderer's default mode. */
constexpr float mediumValue = 2.0f / 9.0f;

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

/** A --report file's lines, each parsed (a test failure for a line that is not a JSON object). */
std::vector<juce::var> readReport (const juce::File& file);

/** The software tag of an audio file (libsndfile's), or empty. */
juce::String softwareTagOf (const juce::File& file);

//==============================================================================
/** A scratch folder of its own for each test. */
class RenderFolderTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    juce::String path (const juce::String& name) const { return directory.getChildFile (name).getFullPathName(); }
    juce::File file (const juce::String& name) const { return directory.getChildFile (name); }

    /** The folder's entries, hidden ones included (that is where temporaries would show up). */
    juce::StringArray filesInDirectory() const;

    juce::File directory;
};

} // namespace murlane::test
