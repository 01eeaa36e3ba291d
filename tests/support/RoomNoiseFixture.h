// The room-noise fixture and what is measured on it.
//
// The fixture: four phrases spoken by espeak-ng (its default voice),
// alternately normalised to -3 and -12 dBFS peak, each followed by 2 s of
// pause, with pink noise (independent in each channel, fixed seeds) added at
// a given RMS level. Measured on it, with the same windows in and out:
//   - the speech windows (each phrase from its first to its last sample above
//     1% of its peak) and the pause windows (the 2 s after each), 50 ms
//     trimmed at each edge;
//   - the gap: the RMS level (all channels) of the speech windows minus that
//     of the pause windows;
//   - the speech windows' level, and their octave bands from 125 Hz to 8 kHz.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace murlane::test::roomnoise
{

/** The four phrases as espeak-ng speaks them: mono, at espeak-ng's rate.
    Throws std::runtime_error when espeak-ng cannot be run (it comes with
    the test packages: scripts/install-deps.sh tests). */
struct Phrases
{
    std::vector<std::vector<float>> phrases;
    double sampleRate = 0.0;
};

Phrases speakPhrases();

struct Window
{
    juce::int64 begin = 0, end = 0;
};

struct Fixture
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    std::vector<Window> speech, pauses;
};

/** The phrases at another rate (libspeexdsp's resampler at its best). */
Phrases resample (const Phrases& phrases, double sampleRate);

/** The fixture at the phrases' rate, mono or stereo, with pink noise at
    noiseDbfs RMS in each channel. */
Fixture makeFixture (const Phrases& phrases, int numChannels, double noiseDbfs);

/** The RMS level in dBFS of the windows, over all channels. */
double levelDb (const juce::AudioBuffer<float>& audio, const std::vector<Window>& windows);

/** The speech windows' level minus the pause windows' level, in dB. */
double gapDb (const juce::AudioBuffer<float>& audio, const Fixture& fixture);

/** The octave bands' levels (dB, relative to nothing in particular: for
    comparing two signals) at 125, 250, 500, 1000, 2000, 4000 and 8000 Hz. */
constexpr std::array<double, 7> octaveCentres { 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0 };
std::array<double, 7> octaveBandsDb (const juce::AudioBuffer<float>& audio, const std::vector<Window>& windows, double sampleRate);

} // namespace murlane::test::roomnoise
