#pragma once

// Writing the output file with libsndfile onto an open file descriptor: the
// format follows the output's name (.wav: 32-bit float WAV, or RF64 when the
// output is expected to outgrow WAV's 4 GB; .flac: 24-bit FLAC). Integer samples are
// the processor's floats rounded to the nearest step with full scale at
// 2^(bits - 1) and clipped, so an integer file rendered in "bypass" comes out
// with every sample unchanged.

#include "tools/render/common/FilePath.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <sndfile.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace murlane::render
{

enum class OutputFormat
{
    floatWav,
    flac24
};

/** Chooses the output format from the file name's extension. */
juce::Result chooseOutputFormat (const FilePath& output, OutputFormat& format);

class SndfileWriter
{
public:
    ~SndfileWriter();

    /** Starts a file on the descriptor, which stays the caller's to close.
        expectedFrames (when known) chooses between WAV and RF64.
        softwareTag: the file's software tag (empty: versionText()). */
    static juce::Result create (int fileDescriptor, OutputFormat format, double sampleRate, int numChannels,
                                std::optional<juce::int64> expectedFrames, std::unique_ptr<SndfileWriter>& result,
                                const std::string& softwareTag = {});

    juce::Result write (const juce::AudioBuffer<float>& samples, int numFrames);

    /** Completes the file (its header, the encoder's last bytes). */
    juce::Result finish();

    /** True for a file this writer wrote (it carries the software tag of some
        version of the renderer). */
    static bool wroteFile (const FilePath& path);

private:
    SndfileWriter (OutputFormat format, int numChannels);
    juce::Result failure() const;

    OutputFormat format;
    int numChannels;
    SNDFILE* file = nullptr;
    bool limitedToWav = false; // a plain WAV: at most wavDataLimit bytes of samples
    juce::int64 bytesWritten = 0;
    std::vector<float> interleaved;
    std::vector<int> words;
};

} // namespace murlane::render
