#pragma once

// Reading the input file, with the file's real length, never the header's:
// no sample is invented and none dropped. FLAC (native or in Ogg) is decoded
// with libFLAC, everything else libsndfile reads with libsndfile (WAV, RF64,
// Wave64, AIFF, CAF, AU, Ogg Vorbis and Opus, MP3 and the rest it reads),
// and what libsndfile knows no format in with FFmpeg's libraries (M4A/MP4,
// the audio of a video file, WMA: FfmpegInput). "-" reads standard input
// (StandardInput.h). Memory stays bounded by what one read asks for,
// whatever a header claims.

#include "tools/render/common/FilePath.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace murlane::render
{

/** The most channels a file may have to be rendered (mono or stereo). */
constexpr int maxInputChannels = 2;

class AudioFileInput
{
public:
    virtual ~AudioFileInput() = default;

    int getNumChannels() const noexcept { return numChannels; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** How many frames the file's header claims, when it claims a number. */
    std::optional<juce::int64> getClaimedFrames() const { return claimedFrames; }

    /** How many frames are to be expected (for progress and the output's
        layout), when that is known. */
    std::optional<juce::int64> getExpectedFrames() const { return expectedFrames; }

    /** Things the user is to be told about the file, one sentence each: known
        on opening or found while reading. */
    const juce::StringArray& getNotes() const noexcept { return notes; }

    /** Reads numFrames frames (numFrames > 0) into one buffer per channel,
        fewer only when the file ends first; framesRead is 0 at the end. */
    virtual juce::Result read (float* const* channels, int numFrames, int& framesRead) = 0;

    void addNote (const juce::String& note) { notes.add (note); }

    /** Which part of the file is rendered, where it holds more than one
        stream (e.g. "its first audio stream, stream 2 of 3 (AAC)"); empty otherwise. */
    const juce::String& getSource() const noexcept { return source; }

protected:
    int numChannels = 0;
    double sampleRate = 0.0;
    std::optional<juce::int64> claimedFrames;
    std::optional<juce::int64> expectedFrames;
    juce::StringArray notes;
    juce::String source;
};

/** Opens an audio file for reading. Fails, saying why in one sentence, when
    the file cannot be decoded or has more than maxInputChannels channels. */
juce::Result openAudioFileInput (const FilePath& file, std::unique_ptr<AudioFileInput>& input);

} // namespace murlane::render
