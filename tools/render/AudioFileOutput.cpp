/*
 * Gives the render's output side: choosing the format from the extension, a stream wrapper that
 * records the first failure in a StreamHealth shared with its owner, and the conversion of floats
 * to integer words for integer files.
 */
#include "AudioFileOutput.h"
#include "RenderMessages.h"

#include <cmath>

namespace murlane::render
{

CheckedFileStream::CheckedFileStream (const juce::File& file, StreamHealth& healthToUse)
    : inner (file, 1 << 16), health (healthToUse)
{
    // A failed open is recorded at once, so later writes that fail do not replace its message.
    check (inner.openedOk());
}

CheckedFileStream::~CheckedFileStream()
{
    inner.flush();
    // The wrapper checks the last flush itself, because an error there would otherwise go
    // unreported when the stream is destroyed.
    check (! inner.getStatus().failed());
}

bool CheckedFileStream::check (bool ok)
{
    // Only the first failure is kept; later errors are often consequences of it.
    if (! ok && ! health.failed)
    {
        health.failed = true;
        health.message = inner.getStatus().getErrorMessage();

        if (health.message.isEmpty())
            health.message = "write error";
    }

    return ok;
}

juce::Result chooseOutputFormat (const juce::File& output, OutputFormat& chosen)
{
    const auto extension = output.getFileExtension().toLowerCase();

    if (extension == ".wav")
    {
        chosen.format = std::make_unique<juce::WavAudioFormat>();
        // WAV is written as 32-bit float and FLAC as 24-bit integer.
        chosen.bitsPerSample = 32;
        chosen.floatingPoint = true;
        return juce::Result::ok();
    }

    if (extension == ".flac")
    {
        chosen.format = std::make_unique<juce::FlacAudioFormat>();
        chosen.bitsPerSample = 24;
        chosen.floatingPoint = false;
        return juce::Result::ok();
    }

    return juce::Result::fail ("cannot tell the output format from " + quoted (output.getFileName())
                               + " (use a .wav or .flac file name)");
}

IntegerConverter::IntegerConverter (int numChannelsToUse, int maxFrames, int bitsPerSampleToUse)
    : numChannels (numChannelsToUse),
      bitsPerSample (juce::jlimit (8, 32, bitsPerSampleToUse)),
      words (static_cast<size_t> (numChannelsToUse), std::vector<int> (static_cast<size_t> (maxFrames)))
{
}

bool IntegerConverter::write (juce::AudioFormatWriter& writer, const juce::AudioBuffer<float>& samples, int numFrames)
{
    // Example for 24 bits: full scale is 2^23 = 8388608, the range is [-8388608, 8388607] and each
    // step becomes 256. A sample of 0.5 becomes 4194304 and then 1073741824, while 1.0 clips to
    // 8388607.
    const double fullScale = std::ldexp (1.0, bitsPerSample - 1);
    const double lowest = -fullScale, highest = fullScale - 1.0;
    const auto toFullRange = static_cast<juce::int64> (1) << (32 - bitsPerSample);
    // The writer reads channel pointers up to a null entry, so the entries after the last channel
    // stay null.
    const int* channels[3] = {};

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* source = samples.getReadPointer (c);
        auto& destination = words[(size_t) c];

        for (int i = 0; i < numFrames; ++i)
        {
            const double scaled = static_cast<double> (source[i]) * fullScale;
            // NaN cannot be clamped, so it is written as silence.
            const double limited = std::isnan (scaled) ? 0.0 : juce::jlimit (lowest, highest, scaled);
            destination[(size_t) i] = static_cast<int> (std::llround (limited) * toFullRange);
        }

        channels[c] = destination.data();
    }

    return writer.write (channels, numFrames);
}

} // namespace murlane::render
