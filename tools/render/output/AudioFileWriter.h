#pragma once

// What the chain's output is written with: a file on an open descriptor, fed
// planar float blocks (1.0 = full scale) and completed at the end. The writer
// for an output format is made by createAudioFileWriter (OutputWriting.h).

#include <juce_audio_basics/juce_audio_basics.h>

namespace murlane::render
{

class AudioFileWriter
{
public:
    virtual ~AudioFileWriter() = default;

    /** The first numFrames frames of the buffer. The reason on failure. */
    virtual juce::Result write (const juce::AudioBuffer<float>& samples, int numFrames) = 0;

    /** Completes the file (its header, the encoder's last bytes, its tags). */
    virtual juce::Result finish() = 0;
};

} // namespace murlane::render
