// Helpers shared by the host tests: test signals, a direct render through
// MurlaneAudioProcessor, and the VST3 class IDs as the VST2-replacement rule
// derives them.
#pragma once

#include "support/BusLayouts.h"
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
inline float modeValue (int k) { return (float) k / 9.0f; }

/** Normalised values of the mode parameter and the texts hosts show for them. */
struct ModeTextCase
{
    float value;
    const char* text;
};

inline const ModeTextCase modeTextCases[] = {
    { 0.0f, "bypass" },
    { modeValue (1), "Gentle" },
    { modeValue (2), "Medium" },
    { modeValue (3), "Powerful" },
    { 0.5f, "" },
    { 1.0f, "" },
};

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

/** The 32 upper-case hex digits of a VST3 class ID derived from a VST2 ID:
    the type ("565354" audio module, "565345" controller), the unique ID and
    the first nine characters of the name, lower-cased. */
std::string derivedClassIdDigits (bool controller, std::uint32_t vst2UniqueId, const std::string& pluginName);

/** The 16 bytes of a class ID given as 32 hex digits, in this platform's
    TUID layout: COM GUID layout on Windows (first three groups stored
    little-endian), the digits in order elsewhere. */
std::array<std::uint8_t, 16> tuidBytesFromDigits (const std::string& digits);

std::string toHex (const std::uint8_t* bytes, std::size_t size);

} // namespace hosttest
