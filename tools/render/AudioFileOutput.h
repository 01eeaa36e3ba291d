#pragma once

// Writing the output file: the format chosen from the output's name, a file
// stream that remembers why a write failed, and the conversion of the
// processor's floats to the integer words of an integer file.

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace murlane::render
{

// Output stream for the temporary file that remembers any failed write,
// seek or flush, including the final flush when the writer lets go of it.
struct StreamHealth
{
    bool failed = false;
    juce::String message;
};

class CheckedFileStream final : public juce::OutputStream
{
public:
    CheckedFileStream (const juce::File& file, StreamHealth& healthToUse);
    ~CheckedFileStream() override;

    bool openedOk() const noexcept { return inner.openedOk(); }

    void flush() override
    {
        inner.flush();
        check (! inner.getStatus().failed());
    }
    bool setPosition (juce::int64 pos) override { return check (inner.setPosition (pos)); }
    juce::int64 getPosition() override { return inner.getPosition(); }
    bool write (const void* data, size_t size) override { return check (inner.write (data, size)); }

private:
    bool check (bool ok);

    juce::FileOutputStream inner;
    StreamHealth& health;
};

struct OutputFormat
{
    std::unique_ptr<juce::AudioFormat> format;
    int bitsPerSample = 0;
    bool floatingPoint = false;
};

/** Chooses the output format from the file name's extension. */
juce::Result chooseOutputFormat (const juce::File& output, OutputFormat& chosen);

// Integer output: each sample is rounded to the nearest step of the file's
// word size, with full scale at 2^(bits - 1) and clipped to the word's range,
// then handed to the writer as a full-range 32-bit word. With this scale an
// integer file read in and written back out unchanged keeps every sample.
class IntegerConverter
{
public:
    IntegerConverter (int numChannelsToUse, int maxFrames, int bitsPerSampleToUse);

    bool write (juce::AudioFormatWriter& writer, const juce::AudioBuffer<float>& samples, int numFrames);

private:
    int numChannels, bitsPerSample;
    std::vector<std::vector<int>> words;
};

} // namespace murlane::render
