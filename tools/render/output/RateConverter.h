#pragma once

// Sample-rate conversion for an encoder that does not take the render's rate
// (Opus at 44.1 kHz, MP3 at 96 kHz): libsoxr at its very high quality
// (linear phase, a passband to 91% of the lower Nyquist frequency, 28-bit
// precision), planar float in and out, a chunk at a time.

#include <juce_core/juce_core.h>

#include <soxr.h>

#include <memory>
#include <vector>

namespace murlane::render
{

class RateConverter
{
public:
    static juce::Result create (int numChannels, double inputRate, double outputRate, std::unique_ptr<RateConverter>& result);
    ~RateConverter();

    /** Converts numFrames frames; what comes out is appended to output (one vector per channel). */
    juce::Result process (const float* const* input, int numFrames, std::vector<std::vector<float>>& output);

    /** After the last frames: what the converter still holds. */
    juce::Result finish (std::vector<std::vector<float>>& output);

    /** The name of the library and its quality, for the summary line. */
    static const char* description() noexcept { return "libsoxr, very high quality"; }

    RateConverter (const RateConverter&) = delete;
    RateConverter& operator= (const RateConverter&) = delete;

private:
    RateConverter (int numChannels, double ratio) : channels (numChannels), ratio (ratio) {}
    juce::Result run (const float* const* input, size_t numFrames, std::vector<std::vector<float>>& output);

    const int channels;
    const double ratio;
    soxr_t converter = nullptr;
};

} // namespace murlane::render
