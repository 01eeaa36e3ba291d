#pragma once

// Opening the input file. Only WAV and FLAC are accepted, recognised from
// the file's content.

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace murlane::render
{

juce::Result openInput (const juce::File& input, std::unique_ptr<juce::AudioFormatReader>& reader);

} // namespace murlane::render
