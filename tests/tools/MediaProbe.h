// Instruments the renderer's encoded outputs are checked with, none of them
// the renderer's own: ffprobe (tags, chapters, streams), ffmpeg (the ffmpeg
// program decodes a file to float WAV) and a 16x band-limited reconstruction
// of the decoded samples through libsoxr (its very high quality, linear
// phase, float: what a converter plays; it does not clip). And the inputs
// these tests make with the ffmpeg program and espeak-ng.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace murlane::test
{

/** Runs the ffmpeg program quietly (the arguments after "-y"); true when it succeeded. */
bool runFfmpeg (std::vector<std::string> arguments);

std::string pathOf (const juce::File& file);
juce::MemoryBlock bytesOf (const juce::File& file);

/** Two speakers' worth of espeak-ng over room noise (brown, low-passed), 8 s:
    what a podcast sounds like, sibilants included, at the rate and channels
    asked, gainDb louder than recorded at a normal level (hot takes limited
    just under full scale). The speech is made once in the folder. */
void makeSpeechTake (const juce::File& folder, const juce::File& take, int channels, int rate, double gainDb = 0.0);

/** ffprobe's JSON of a file (format, streams, chapters); void when ffprobe fails. */
juce::var probeMedia (const juce::File& file);

/** A tag of the file's format or of any of its streams (ffprobe's names, any case); empty when none. */
juce::String probedTag (const juce::var& probe, const juce::String& key);

/** Decodes a file with the ffmpeg program into float samples. */
std::optional<juce::AudioBuffer<float>> decodeWithFfmpeg (const juce::File& file, double& sampleRate);

/** The highest peak of the band-limited signal through the samples, found at 16x, in dB. */
double reconstructedPeakDb (const juce::AudioBuffer<float>& samples, double sampleRate);

} // namespace murlane::test
