// Helpers shared by the host tests: test signals, a direct render through
// MurlaneAudioProcessor, and the plug-in hosted through JUCE.
#pragma once

#include "support/BusLayouts.h"
#include "support/PluginExpectations.h"
#include "support/SameBits.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace hosttest
{

using murlane::test::Channels;
using murlane::test::makeLayout;
using murlane::test::sameBits;

constexpr double testSampleRate = 48000.0;

/** The normalised value of mode k (0 "bypass" .. 3 "Powerful"): k/9 in single precision. */
using murlane::test::expected::modeValue;

/** Normalised values of the mode parameter and the texts hosts show for them. */
inline constexpr const auto& modeTextCases = murlane::test::expected::modeTexts;

/** A deterministic speech-like test signal: bursts of tones and noise at
    changing levels, pauses (for the gate), different on each channel, plus a
    few samples outside the plug-in's input limits and one not-a-number. */
Channels makeTestSignal (int numChannels, int numFrames, bool withOutOfRangeSamples = true);

/** Renders through a MurlaneAudioProcessor created here, at testSampleRate,
    in blocks of blockSize frames (the last one shorter), with the mode value
    set before the first block. Stereo or mono, as many channels as given. */
Channels renderDirect (const Channels& input, float modeValueToUse, int blockSize);

/** The built VST3 plug-in, created through JUCE's VST3 hosting at
    testSampleRate; null (with a test failure) when it cannot be loaded. */
std::unique_ptr<juce::AudioPluginInstance> createVst3Instance (int blockSize = 512);

/** A description of the built VST3 plug-in as JUCE's scan gives it (empty when not found). */
const juce::PluginDescription& vst3Description();

/** Sets the hosted plug-in's mode parameter, prepares it and renders in blocks
    of blockSize frames (the last one shorter), as many channels as given. */
Channels renderVst3 (juce::AudioPluginInstance& instance, const Channels& input, float modeValueToUse, int blockSize);

/** Creates the built VST2 plug-in through the test VST2 host and renders a
    stereo input at testSampleRate in blocks of blockSize frames. */
Channels renderVst2 (const Channels& input, float modeValueToUse, int blockSize);

/** Writes audio as a 32-bit float WAV file at testSampleRate. */
bool writeFloatWav (const juce::File& file, const Channels& audio);

/** The samples of a WAV file (empty when it cannot be read). */
Channels readWavSamples (const juce::File& file);

} // namespace hosttest
