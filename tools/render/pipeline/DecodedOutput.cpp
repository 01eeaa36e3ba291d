/*
 * Measures an encoded file as it decodes, and keeps one encode aside so it can be put back later.
 * measureDecoded reads a duplicate of the descriptor through FfmpegInput into a LoudnessMeter,
 * chunk by chunk. KeptEncode copies an output file into its scratch file along with the report's
 * figures, and restore copies both back.
 */
#include "DecodedOutput.h"
#include "tools/render/input/FfmpegInput.h"
#include "tools/render/input/FileDescriptorStream.h"
#include "tools/render/loudness/LoudnessMeter.h"
#include "tools/render/output/LossyCodecs.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <stdexcept>

#include <fcntl.h>

namespace murlane::render
{

juce::Result measureDecoded (int fileDescriptor, Container container, loudness::LoudnessFigures& figures)
{
    std::unique_ptr<FileDescriptorStream> stream;
    std::unique_ptr<AudioFileInput> decoded;

    // The stream adopts a close-on-exec duplicate, so the caller's descriptor stays open after the
    // stream is gone.
    if (const auto opened = FileDescriptorStream::adopt (::fcntl (fileDescriptor, F_DUPFD_CLOEXEC, 0), stream); opened.failed())
        return opened;

    if (const auto opened = FfmpegInput::open (std::move (stream), demuxerNameFor (container), decoded); opened.failed())
        return opened;

    std::unique_ptr<loudness::LoudnessMeter> meter;

    try
    {
        // The meter signals a sample rate it does not take by throwing invalid_argument, which
        // becomes a failed result here.
        meter = std::make_unique<loudness::LoudnessMeter> (decoded->getNumChannels(), decoded->getSampleRate(), true);
    }
    catch (const std::invalid_argument&)
    {
        return juce::Result::fail ("the loudness meter does not take " + juce::String (decoded->getSampleRate(), 0) + " Hz");
    }

    // Decoding proceeds in chunks of 65536 frames.
    juce::AudioBuffer<float> chunk (decoded->getNumChannels(), 1 << 16);

    // read starts at 1 only to enter the loop, which ends when the decoder returns zero frames.
    for (int read = 1; read > 0;)
    {
        if (const auto result = decoded->read (chunk.getArrayOfWritePointers(), chunk.getNumSamples(), read); result.failed())
            return result;

        meter->addPlanar (chunk.getArrayOfReadPointers(), read);
    }

    // figures is written only on success; every failure leaves it unchanged.
    figures = meter->figures();
    return juce::Result::ok();
}

juce::Result KeptEncode::keep (int fileDescriptor, const FileRenderReport& report)
{
    // The scratch file is created on the first keep and overwritten by later ones.
    if (copy == nullptr)
        if (const auto created = ScratchFile::create (copy); created.failed())
            return created;

    output = report.output;
    decoded = report.decoded;
    return ScratchFile::copy (fileDescriptor, copy->getFileDescriptor());
}

juce::Result KeptEncode::restore (int fileDescriptor, FileRenderReport& report) const
{
    // Restoring before any keep fails and leaves the report untouched.
    if (copy == nullptr)
        return juce::Result::fail ("no encode was kept");

    report.output = output;
    report.decoded = decoded;
    return ScratchFile::copy (copy->getFileDescriptor(), fileDescriptor);
}

} // namespace murlane::render
