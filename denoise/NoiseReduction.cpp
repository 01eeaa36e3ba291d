#include "NoiseReduction.h"

#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace murlane::denoise
{

namespace
{

    /** The floats' full scale in the library's 16-bit samples: half of
        16-bit full scale, so that peaks up to +6 dBFS pass. */
    constexpr float libraryScale = 16384.0f;

    /** The shortest frame (the library's filter bank needs some bins) and
        the longest (memory stays bounded at any rate). */
    constexpr int shortestFrame = 8, longestFrame = 65536;

    bool hasOnlySmallFactors (int n) noexcept
    {
        for (int factor : { 2, 3, 5, 7 })
            while (n % factor == 0)
                n /= factor;

        return n == 1;
    }

    std::int16_t toLibrary (float sample) noexcept
    {
        const float scaled = sample * libraryScale;

        if (! (scaled > -32768.0f)) // also a sample that is not a number
            return scaled < 0.0f ? (std::int16_t) -32768 : (std::int16_t) 0;

        if (scaled >= 32767.0f)
            return 32767;

        return (std::int16_t) std::lrint (scaled);
    }

} // namespace

int noiseAttenuationDb (Strength strength) noexcept
{
    return strength == Strength::strong ? -30 : -15;
}

/** One channel: the library's state, the input frame being gathered, the
    frame before it (what the library gives back for the current one), and
    the ring of frames ready to go out. */
struct NoiseReduction::Channel
{
    explicit Channel (int frameLength, int rate)
        : state (speex_preprocess_state_init (frameLength, rate)),
          gathering ((size_t) frameLength, 0.0f),
          previous ((size_t) frameLength, 0.0f),
          library ((size_t) frameLength, 0),
          ring (2 * (size_t) frameLength, 0.0f)
    {
        if (state == nullptr)
            throw std::bad_alloc();
    }

    ~Channel() { speex_preprocess_state_destroy (state); }

    SpeexPreprocessState* state;
    std::vector<float> gathering, previous;
    std::vector<std::int16_t> library;
    std::vector<float> ring;
};

bool NoiseReduction::takesSampleRate (double sampleRate) noexcept
{
    return sampleRate >= 1.0 && std::isfinite (sampleRate);
}

int NoiseReduction::frameLengthFor (double sampleRate) noexcept
{
    int length = (int) std::clamp (std::round (sampleRate / 100.0), (double) shortestFrame, (double) longestFrame);

    while (! hasOnlySmallFactors (length))
        ++length;

    return length;
}

NoiseReduction::NoiseReduction (double sampleRate, int numChannels, Strength strengthToUse)
    : strengthInForce (strengthToUse), strength (strengthToUse)
{
    if (! takesSampleRate (sampleRate))
        throw std::invalid_argument ("the noise reduction takes rates of 1 Hz and more, not " + std::to_string (sampleRate));

    if (numChannels < 1 || numChannels > maxChannels)
        throw std::invalid_argument ("the noise reduction takes 1 or 2 channels, not " + std::to_string (numChannels));

    frameLength = frameLengthFor (sampleRate);
    // The library places its bands by the rate, which it takes as an int.
    const int rate = (int) std::min (std::round (sampleRate), (double) std::numeric_limits<int>::max());
    int attenuation = noiseAttenuationDb (strengthToUse);

    for (int c = 0; c < numChannels; ++c)
    {
        channels.push_back (std::make_unique<Channel> (frameLength, rate));
        speex_preprocess_ctl (channels.back()->state, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &attenuation);
    }

    // The frames that go out before the first frame the library gives back.
    ready = frameLength - 1;
}

NoiseReduction::~NoiseReduction() = default;

void NoiseReduction::processFrame() noexcept
{
    if (const auto wanted = strength.load (std::memory_order_relaxed); wanted != strengthInForce)
    {
        int attenuation = noiseAttenuationDb (wanted);

        for (auto& channel : channels)
            speex_preprocess_ctl (channel->state, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &attenuation);

        strengthInForce = wanted;
    }

    const float mixFrom = mix;
    const float mixTo = enabled.load (std::memory_order_relaxed) ? 1.0f : 0.0f;
    const int ringLength = 2 * frameLength;
    const int writePosition = (readPosition + ready) % ringLength;

    for (auto& channel : channels)
    {
        for (int i = 0; i < frameLength; ++i)
            channel->library[(size_t) i] = toLibrary (channel->gathering[(size_t) i]);

        speex_preprocess_run (channel->state, channel->library.data());

        // The library's frame is the input frame before this one.
        for (int i = 0; i < frameLength; ++i)
        {
            const float reduced = (float) channel->library[(size_t) i] / libraryScale;
            const float passed = channel->previous[(size_t) i];
            float out = reduced;

            if (mixFrom != mixTo)
            {
                const float along = (float) (i + 1) / (float) frameLength;
                const float weight = mixFrom + (mixTo - mixFrom) * along;
                out = passed + weight * (reduced - passed);
            }
            else if (mixTo == 0.0f)
            {
                out = passed;
            }

            channel->ring[(size_t) ((writePosition + i) % ringLength)] = out;
        }

        std::swap (channel->previous, channel->gathering);
    }

    mix = mixTo;
    ready += frameLength;
    filled = 0;
}

void NoiseReduction::process (const float* const* input, float* const* output, int numFrames) noexcept
{
    const int ringLength = 2 * frameLength;

    for (int done = 0; done < numFrames;)
    {
        const int count = std::min (numFrames - done, frameLength - filled);

        for (auto& channel : channels)
        {
            const auto c = (size_t) (&channel - channels.data());
            std::copy (input[c] + done, input[c] + done + count, channel->gathering.begin() + filled);
        }

        filled += count;

        if (filled == frameLength)
            processFrame();

        // At least count frames are ready: the ring starts with a frame
        // less than a whole one, and every complete frame adds a whole one.
        for (auto& channel : channels)
        {
            const auto c = (size_t) (&channel - channels.data());

            for (int i = 0; i < count; ++i)
                output[c][done + i] = channel->ring[(size_t) ((readPosition + i) % ringLength)];
        }

        readPosition = (readPosition + count) % ringLength;
        ready -= count;
        done += count;
    }
}

} // namespace murlane::denoise
