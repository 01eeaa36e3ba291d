#pragma once

// Writing a WAV or FLAC output with libsndfile onto an open file descriptor:
// 32-bit float WAV (or RF64 when the output is expected to outgrow WAV's
// 4 GB), 24- or 16-bit WAV, 24- or 16-bit FLAC (see OutputFormat). 24-bit
// samples are the processor's floats rounded to the nearest step with full
// scale at 2^23 and clipped, so an integer file rendered in "bypass" comes
// out with every sample unchanged; 16-bit samples get TPDF dither before the
// rounding (TpdfDither). A WAV carries the text tags its LIST/INFO chunk
// holds; a FLAC's tags are added by TaggedFlacWriter.

#include "AudioFileWriter.h"
#include "OutputFormat.h"
#include "TpdfDither.h"
#include "tools/render/common/FilePath.h"
#include "tools/render/common/MediaTags.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <sndfile.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace murlane::render
{

class SndfileWriter final : public AudioFileWriter
{
public:
    ~SndfileWriter() override;

    /** Starts a file on the descriptor, which stays the caller's to close.
        expectedFrames (when known) chooses between WAV and RF64. tags: the
        text tags a WAV holds (a FLAC gets the software tag alone here).
        softwareTag: the file's software tag (empty: versionText()). */
    static juce::Result create (int fileDescriptor, const OutputFormat& format, double sampleRate, int numChannels,
                                std::optional<juce::int64> expectedFrames, const MediaTags& tags,
                                std::unique_ptr<SndfileWriter>& result, const std::string& softwareTag = {});

    juce::Result write (const juce::AudioBuffer<float>& samples, int numFrames) override;

    /** Completes the file (its header, the encoder's last bytes). */
    juce::Result finish() override;

    /** True for a file this writer wrote (it carries the software tag of some
        version of the renderer). */
    static bool wroteFile (const FilePath& path);

    /** The text tags a WAV's LIST/INFO chunk holds (as libsndfile writes it). */
    static bool wavHolds (const std::string& key);

private:
    SndfileWriter (const OutputFormat& format, int numChannels);
    juce::Result failure() const;
    void setWavTags (const MediaTags& tags);
    int toWord (float sample);

    OutputFormat format;
    int numChannels;
    int bits = 32;
    SNDFILE* file = nullptr;
    bool limitedToWav = false; // a plain WAV: at most wavDataLimit bytes of samples
    juce::int64 bytesWritten = 0;
    std::vector<float> interleaved;
    std::vector<int> words;
    TpdfDither dither;
};

} // namespace murlane::render
