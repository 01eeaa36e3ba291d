// The renderer's input through the noise reduction: as many frames come out
// as the file holds, each at its own place (the stage's latency taken back
// out), and what observes the file (the input meter) gets it as it is.
#include "tools/render/loudness/LoudnessMeter.h"
#include "tools/render/pipeline/DenoisedInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using murlane::render::AudioFileInput;
using murlane::render::DenoisedInput;

constexpr double pi = 3.14159265358979323846;

/** A file in memory, read in pieces of at most `piece` frames. */
class MemoryInput final : public AudioFileInput
{
public:
    MemoryInput (std::vector<std::vector<float>> framesToGive, double rate, int pieceToUse)
        : frames (std::move (framesToGive)), piece (pieceToUse)
    {
        numChannels = (int) frames.size();
        sampleRate = rate;
    }

    juce::Result read (float* const* channels, int numFrames, int& framesRead) override
    {
        framesRead = (int) std::min<size_t> ((size_t) std::min (numFrames, piece), frames[0].size() - position);

        for (int c = 0; c < numChannels; ++c)
            std::copy_n (frames[(size_t) c].begin() + (long) position, framesRead, channels[c]);

        position += (size_t) framesRead;
        return juce::Result::ok();
    }

private:
    std::vector<std::vector<float>> frames;
    int piece;
    size_t position = 0;
};

/** Clean tone bursts (a quarter second on, a quarter off: the library
    takes a steady tone for noise), different in each channel. */
std::vector<std::vector<float>> toneBursts (int channels, int length, double rate)
{
    std::vector<std::vector<float>> signal ((size_t) channels, std::vector<float> ((size_t) length));

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            if (std::fmod (i / rate, 0.5) < 0.25)
                signal[(size_t) c][(size_t) i] = (float) (0.3 * std::sin (2.0 * pi * (2000.0 + 500.0 * c) * i / rate));

    return signal;
}

TEST (DenoisedInput, GivesEveryFrameAtItsOwnPlaceAndMetersTheFileAsItIs)
{
    const double rate = 48000.0;

    // Lengths around the stage's latency (959 frames at 48 kHz), read in pieces that do not line up with it.
    for (const int length : { 0, 1, 958, 960, 48000 })
    {
        for (const int channels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << length << " frames, " << channels << " channel(s)");
            const auto original = toneBursts (channels, length, rate);
            MemoryInput file (original, rate, 1000);
            murlane::loudness::LoudnessMeter meter (channels, rate, false);
            DenoisedInput input (file, murlane::denoise::Strength::normal, [&meter] (const float* const* read, int count) { meter.addPlanar (read, count); });

            std::vector<std::vector<float>> got ((size_t) channels);
            std::vector<float> chunk[2] = { std::vector<float> (4096), std::vector<float> (4096) };
            float* pointers[2] = { chunk[0].data(), chunk[1].data() };

            for (int read = -1; read != 0;)
            {
                ASSERT_TRUE (input.read (pointers, 4096, read).wasOk());

                for (int c = 0; c < channels; ++c)
                    got[(size_t) c].insert (got[(size_t) c].end(), chunk[c].begin(), chunk[c].begin() + read);
            }

            ASSERT_EQ (got[0].size(), (size_t) length);

            if (length < 48000)
                continue;

            // The meter saw the bursts as they are (0.3 peak, on half the time: about -16.5 dBFS RMS).
            EXPECT_NEAR (meter.figures().rmsDbfs, 20.0 * std::log10 (0.3 / 2.0), 0.01);

            // The last burst comes out where it went in (its edges aside).
            double toneEnergy = 0.0, differenceEnergy = 0.0;

            for (int c = 0; c < channels; ++c)
            {
                for (int i = (int) (0.52 * rate); i < (int) (0.73 * rate); ++i)
                {
                    const double difference = got[(size_t) c][(size_t) i] - original[(size_t) c][(size_t) i];
                    toneEnergy += original[(size_t) c][(size_t) i] * (double) original[(size_t) c][(size_t) i];
                    differenceEnergy += difference * difference;
                }
            }

            EXPECT_LT (10.0 * std::log10 (differenceEnergy / toneEnergy), -25.0);
        }
    }
}

} // namespace
