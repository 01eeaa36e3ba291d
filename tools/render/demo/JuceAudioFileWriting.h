#pragma once

// Creating an audio file writer with the JUCE 7 and the JUCE 8 interface.
//
// Newer JUCE versions describe the file with AudioFormatWriterOptions (also
// reachable as AudioFormatWriter::Options) and hand the stream over through a
// unique_ptr; older ones take an argument list and a raw stream pointer. The
// choice is made on whether AudioFormatWriter::Options exists, so the code
// builds against either without naming a version.

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <type_traits>

namespace murlane
{

template <typename Writer, typename = void>
struct HasWriterOptions : std::false_type
{};

template <typename Writer>
struct HasWriterOptions<Writer, std::void_t<typename Writer::Options>> : std::true_type
{};

/** Creates a writer of the given format on the stream. On success the writer
    owns the stream and `stream` is left empty; on failure `stream` keeps it. */
template <typename Format, typename Writer = juce::AudioFormatWriter>
std::unique_ptr<juce::AudioFormatWriter> createAudioFileWriter (Format& format,
                                                                std::unique_ptr<juce::OutputStream>& stream,
                                                                double sampleRate,
                                                                int numChannels,
                                                                int bitsPerSample,
                                                                bool floatingPoint)
{
    if constexpr (HasWriterOptions<Writer>::value)
    {
        using Options = typename Writer::Options;
        const auto options = Options {}.withSampleRate (sampleRate).withNumChannels (numChannels).withBitsPerSample (bitsPerSample).withSampleFormat (floatingPoint ? Options::SampleFormat::floatingPoint : Options::SampleFormat::integral);
        return std::unique_ptr<juce::AudioFormatWriter> (format.createWriterFor (stream, options));
    }
    else
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(),
                                                                                 sampleRate,
                                                                                 static_cast<unsigned int> (numChannels),
                                                                                 bitsPerSample,
                                                                                 juce::StringPairArray(),
                                                                                 0));
        // Here the format decides: a 32-bit WAV is floating point, FLAC is integer.
        juce::ignoreUnused (floatingPoint);

        if (writer != nullptr)
            stream.release(); // now owned by the writer

        return writer;
    }
}

} // namespace murlane
