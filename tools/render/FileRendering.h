#pragma once

// Rendering one file: the processor driven the way a host drives the
// plug-in (a mono/mono or stereo/stereo bus layout to match the file, the
// sample rate and block size announced before prepareToPlay(), then
// processBlock() on consecutive blocks of exactly N frames, the last one
// shorter), the input read and the output written a chunk at a time.

#include "AudioFileOutput.h"
#include "plugin/MurlaneAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace murlane::render
{

juce::Result render (MurlaneAudioProcessor& processor, juce::AudioFormatReader& reader,
                     juce::AudioFormatWriter& writer, int blockSize, const StreamHealth& health,
                     const juce::File& input, const juce::File& output);

} // namespace murlane::render
