/*
 * Builds a fixed multi-channel test signal, renders it through the plug-in reached three ways (a
 * MurlaneAudioProcessor made here, the built VST3 hosted by JUCE, the built VST2 through the
 * tests' own host), and moves audio in and out of WAV files. renderDirect and renderVst3 share one
 * block loop, renderInBlocks, so for a given input and blockSize the processor and the VST3 see
 * the same sequence of block lengths. Each render function sets the mode value before the first
 * block. The VST3 path scans its bundle once and reuses that description for every instance.
 */
#include "host/HostTestSupport.h"

#include "support/TestNoise.h"
#include "support/Vst2Host.h"

#include "plugin/MurlaneAudioProcessor.h"
#include "tools/render/demo/JuceAudioFileWriting.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace hosttest
{

// Segments are 12000 frames long, 0.25 s at testSampleRate, and cycle through the levels 0.9,
// 0.02, 0 and 0.3. For example, frame 30000 lies in segment 30000 / 12000 = 2, which is silence.
// Channel c has a base frequency of 140 + 60c Hz, swept by up to 30 Hz either way.
Channels makeTestSignal (int numChannels, int numFrames, bool withOutOfRangeSamples)
{
    Channels signal ((std::size_t) numChannels, std::vector<float> ((std::size_t) numFrames, 0.0f));
    // One generator with a fixed seed serves the channels in order, so each call gives the same
    // signal and each channel gets a different stretch of noise.
    murlane::test::TestNoise noise (0x12345678u);

    for (int c = 0; c < numChannels; ++c)
    {
        auto& channel = signal[(std::size_t) c];
        double phase = 0.0;

        for (int i = 0; i < numFrames; ++i)
        {
            // 0.25 s segments: loud, quiet, pause, medium, ...
            const int segment = (i / 12000) % 4;
            const float level = segment == 0 ? 0.9f : segment == 1 ? 0.02f
                : segment == 2                                     ? 0.0f
                                                                   : 0.3f;
            const double frequency = 140.0 + 60.0 * c + 30.0 * std::sin (i * 0.0007);
            // The phase accumulates frame by frame so that the swept frequency gives a continuous
            // waveform.
            phase += 2.0 * 3.141592653589793 * frequency / testSampleRate;

            const float white = noise.nextUniform();

            channel[(std::size_t) i] = level * (0.7f * (float) std::sin (phase) + 0.2f * (float) std::sin (3.1 * phase) + 0.1f * white);
        }

        // The guard keeps frames 100 to 300 inside shorter signals; all three land in the first,
        // loud segment.
        if (withOutOfRangeSamples && numFrames > 1000)
        {
            channel[100] = 25.0f;
            channel[200] = -35.0f;
            channel[300] = std::numeric_limits<float>::quiet_NaN();
        }
    }

    return signal;
}

namespace
{
    // Host-style processing: consecutive blocks of blockSize frames, the last
    // one shorter, in a buffer of exactly that many frames.
    Channels renderInBlocks (juce::AudioProcessor& processor, const Channels& input, int blockSize)
    {
        const int numChannels = (int) input.size();
        // An empty input gives zero frames, so the loop never runs and the empty copy is returned.
        const int numFrames = input.empty() ? 0 : (int) input.front().size();

        // Copied only for its shape: every frame is overwritten block by block.
        Channels output = input;
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;

        for (int start = 0; start < numFrames; start += blockSize)
        {
            const int frames = juce::jmin (blockSize, numFrames - start);
            // Resized to this block's frame count without reallocating, so the processor's
            // getNumSamples() is the block length; with 70000 frames at 480 per block, the last
            // call has 400.
            buffer.setSize (numChannels, frames, false, false, true);

            for (int c = 0; c < numChannels; ++c)
                buffer.copyFrom (c, 0, input[(std::size_t) c].data() + start, frames);

            // Processed in place, with an empty MIDI buffer.
            processor.processBlock (buffer, midi);

            for (int c = 0; c < numChannels; ++c)
                std::memcpy (output[(std::size_t) c].data() + start, buffer.getReadPointer (c),
                             sizeof (float) * (std::size_t) frames);
        }

        return output;
    }
}

Channels renderDirect (const Channels& input, float modeValueToUse, int blockSize)
{
    MurlaneAudioProcessor processor;

    // The mono layout is set before preparing, so that prepareToPlay sees the channel count it
    // will render.
    if (input.size() == 1)
        processor.setBusesLayout (makeLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono()));

    processor.setRateAndBufferSizeDetails (testSampleRate, blockSize);
    processor.prepareToPlay (testSampleRate, blockSize);
    // Set through the AudioProcessorParameter interface, so the value given is the normalised one.
    static_cast<juce::AudioProcessorParameter&> (processor.getModeParameter()).setValue (modeValueToUse);

    return renderInBlocks (processor, input, blockSize);
}

const juce::PluginDescription& vst3Description()
{
    // Scanned once, on first use, and kept; when the bundle holds other than exactly one type, an
    // empty description is kept instead.
    static const auto description = [] {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, MURLANE_VST3_BUNDLE);
        return found.size() == 1 ? *found[0] : juce::PluginDescription();
    }();

    return description;
}

std::unique_ptr<juce::AudioPluginInstance> createVst3Instance (int blockSize)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (vst3Description(), testSampleRate, blockSize, error);
    EXPECT_NE (instance, nullptr) << "cannot load " << MURLANE_VST3_BUNDLE << ": " << error;
    return instance;
}

Channels renderVst3 (juce::AudioPluginInstance& instance, const Channels& input, float modeValueToUse, int blockSize)
{
    // The parameter is set before prepareToPlay, and releaseResources afterwards lets the same
    // instance be prepared again for another render.
    instance.getParameters()[0]->setValue (modeValueToUse);
    instance.prepareToPlay (testSampleRate, blockSize);

    auto output = renderInBlocks (instance, input, blockSize);

    instance.releaseResources();
    return output;
}

Channels renderVst2 (const Channels& input, float modeValueToUse, int blockSize)
{
    murlane::test::Vst2Host host (MURLANE_VST2_BINARY);
    EXPECT_TRUE (host.isOpen()) << host.getError();

    if (! host.isOpen())
        return {};

    host.setSampleRate (testSampleRate);
    host.setParameter (0, modeValueToUse);
    return host.render (input, blockSize);
}

bool writeFloatWav (const juce::File& file, const Channels& audio)
{
    // Deleted first, since a FileOutputStream on an existing file writes after the file's old
    // content.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    auto writer = murlane::createAudioFileWriter (wav, stream, testSampleRate, (int) audio.size(), 32, true);

    if (writer == nullptr)
        return false;

    std::vector<const float*> channels;

    for (auto& channel : audio)
        channels.push_back (channel.data());

    channels.push_back (nullptr);
    // The frame count is taken from the first channel; every channel is expected to have that
    // length.
    return writer->writeFromFloatArrays (channels.data(), (int) audio.size(), (int) audio.front().size());
}

Channels readWavSamples (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // Returns empty when the file cannot be opened as WAV. The reader takes the input stream over,
    // and with true the stream is deleted if opening fails.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return {};

    // lengthInSamples is 64-bit and is narrowed to int here.
    const auto frames = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, frames);
    reader->read (&buffer, 0, frames, 0, true, true);

    Channels audio;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        audio.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + frames);

    return audio;
}

} // namespace hosttest
