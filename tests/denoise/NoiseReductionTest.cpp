// The noise reduction stage on its own: its latency is exact whatever the
// blocks, off it passes the input through bit for bit, on it takes noise
// down and leaves a voice-like tone in place, the channels do not mix, and
// what it does not take is refused in one exception.
#include "denoise/NoiseReduction.h"
#include "support/TestNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace
{

using murlane::denoise::NoiseReduction;
using murlane::denoise::Strength;
using Signal = std::vector<std::vector<float>>;

constexpr double pi = 3.14159265358979323846;

/** Tone bursts (440 Hz, -12 dBFS, 1 s on, 1 s off) over white noise at noiseDbfs RMS, different in each channel. */
Signal tonesOverNoise (int channels, double rate, double seconds, double noiseDbfs)
{
    const auto frames = (size_t) (rate * seconds);
    const auto noiseScale = (float) (std::pow (10.0, noiseDbfs / 20.0) * std::sqrt (3.0));
    Signal signal ((size_t) channels, std::vector<float> (frames));

    for (int c = 0; c < channels; ++c)
    {
        murlane::test::TestNoise noise (17u + (std::uint32_t) c);

        for (size_t i = 0; i < frames; ++i)
        {
            const double t = (double) i / rate;
            const bool toneOn = std::fmod (t, 2.0) >= 1.0;
            const double tone = toneOn ? 0.251 * std::sin (2.0 * pi * (440.0 + 110.0 * c) * t) : 0.0;
            signal[(size_t) c][i] = (float) tone + noiseScale * noise.nextUniform();
        }
    }

    return signal;
}

/** Runs the signal through the stage in blocks whose sizes cycle through blockSizes; calls between(frame) before each block. */
template <typename Between>
Signal process (NoiseReduction& stage, const Signal& input, const std::vector<int>& blockSizes, Between between)
{
    Signal output (input.size(), std::vector<float> (input[0].size()));
    const int total = (int) input[0].size();

    for (int start = 0, k = 0; start < total; ++k)
    {
        const int count = std::min (blockSizes[(size_t) k % blockSizes.size()], total - start);
        between (start);
        std::vector<const float*> in;
        std::vector<float*> out;

        for (size_t c = 0; c < input.size(); ++c)
        {
            in.push_back (input[c].data() + start);
            out.push_back (output[c].data() + start);
        }

        stage.process (in.data(), out.data(), count);
        start += count;
    }

    return output;
}

Signal process (NoiseReduction& stage, const Signal& input, const std::vector<int>& blockSizes)
{
    return process (stage, input, blockSizes, [] (int) {});
}

/** The RMS level in dBFS of out[t] (all channels) over [begin, end). */
double levelDb (const Signal& signal, size_t begin, size_t end)
{
    double sum = 0.0;

    for (const auto& channel : signal)
        for (size_t i = begin; i < end; ++i)
            sum += (double) channel[i] * channel[i];

    return 10.0 * std::log10 (sum / (double) ((end - begin) * signal.size()) + 1e-30);
}

/** The RMS level in dBFS of out[t] - in[t - delay] over [begin, end). */
double differenceDb (const Signal& out, const Signal& in, size_t delay, size_t begin, size_t end)
{
    Signal difference (out.size(), std::vector<float> (end));

    for (size_t c = 0; c < out.size(); ++c)
        for (size_t i = begin; i < end; ++i)
            difference[c][i] = out[c][i] - in[c][i - delay];

    return levelDb (difference, begin, end);
}

TEST (NoiseReduction, FramesAreAbout10MillisecondsAndTheLatencyTwoFramesLessOne)
{
    const struct
    {
        double rate;
        int frame;
    } cases[] = {
        { 1.0, 8 },
        { 1000.0, 10 },
        { 8000.0, 80 },
        { 11025.0, 112 },
        { 22050.0, 224 },
        { 44100.0, 441 },
        { 48000.0, 480 },
        { 96000.0, 960 },
        { 100900.0, 1024 },
        { 2822400.0, 28224 },
        { 1.0e10, 65536 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (NoiseReduction::frameLengthFor (c.rate), c.frame) << c.rate;
    }

    const NoiseReduction stage (48000.0, 2);
    EXPECT_EQ (stage.getLatency(), 959);
}

TEST (NoiseReduction, OffPassesTheInputThroughBitForBitDelayedByItsLatency)
{
    // On for the first second, then off: from the frame after the switch on,
    // every output frame is the input frame its latency earlier.
    for (const double rate : { 8000.0, 44100.0, 96000.0 })
    {
        for (const int channels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << channels << " channel(s)");
            NoiseReduction stage (rate, channels);
            const auto input = tonesOverNoise (channels, rate, 2.5, -50.0);
            const auto switchAt = (int) rate;
            const auto output = process (stage, input, { 1, 7, 480, 1000, 4097 }, [&] (int start) { stage.setEnabled (start < switchAt); });

            const auto latency = (size_t) stage.getLatency();
            const auto frame = (size_t) stage.getFrameLength();
            // The switch is seen at the first block that starts after it
            // (blocks are up to 4097 frames long), fades over the next frame
            // that completes, and holds from the frame after.
            const auto exactFrom = latency + (size_t) switchAt + 4097 + 2 * frame;
            size_t differing = 0;

            for (size_t c = 0; c < input.size(); ++c)
                for (size_t i = exactFrom; i < input[c].size(); ++i)
                    differing += output[c][i] != input[c][i - latency];

            EXPECT_EQ (differing, 0u);
            // Before the switch, it was on: the noise (alone in the first second) was taken down.
            const auto half = (size_t) switchAt / 2;
            EXPECT_LT (levelDb (output, half + latency, (size_t) switchAt), levelDb (input, half, (size_t) switchAt - latency) - 6.0);
        }
    }
}

TEST (NoiseReduction, TakesNoiseDownAndLeavesAToneWhereItWas)
{
    const double rate = 48000.0;
    const auto input = tonesOverNoise (2, rate, 4.0, -50.0);

    // The last pause (2 s to 3 s, after the library has learnt the noise) and the last tone (3 s to 4 s).
    const auto at = [rate] (double seconds) { return (size_t) (seconds * rate); };

    for (const auto strength : { Strength::normal, Strength::strong })
    {
        SCOPED_TRACE (strength == Strength::strong ? "strong" : "normal");
        NoiseReduction stage (rate, 2, strength);
        const auto output = process (stage, input, { 512 });
        const auto latency = (size_t) stage.getLatency();

        const double pauseIn = levelDb (input, at (2.1), at (2.9));
        const double pauseOut = levelDb (output, at (2.1) + latency, at (2.9) + latency);
        EXPECT_LT (pauseOut, pauseIn + (strength == Strength::strong ? -20.0 : -10.0));

        const double toneIn = levelDb (input, at (3.1), at (3.9) - latency);
        const double toneOut = levelDb (output, at (3.1) + latency, at (3.9));
        EXPECT_NEAR (toneOut, toneIn, 0.5);

        // In place: what is left of the tone after subtracting the input at the latency is far below it.
        EXPECT_LT (differenceDb (output, input, latency, at (3.1) + latency, at (3.9)), toneIn - 25.0);
    }
}

TEST (NoiseReduction, ChannelsDoNotMixAndBlockSizesDoNotMatter)
{
    const double rate = 44100.0;
    const auto stereo = tonesOverNoise (2, rate, 1.5, -45.0);

    NoiseReduction both (rate, 2);
    const auto together = process (both, stereo, { 512 });

    for (size_t c = 0; c < 2; ++c)
    {
        NoiseReduction one (rate, 1);
        const auto alone = process (one, { stereo[c] }, { 1, 33, 441, 5000 });
        EXPECT_EQ (alone[0], together[c]) << "channel " << c;
    }
}

TEST (NoiseReduction, SamplesThatAreNoNumbersOrBeyondFullScaleDoNoHarm)
{
    const double rate = 48000.0;
    auto input = tonesOverNoise (1, rate, 1.0, -50.0);
    const float odd[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1.0e30f, -1.0e30f, 3.0f };

    for (size_t k = 0; k < std::size (odd); ++k)
        input[0][1000 + 50 * k] = odd[k];

    NoiseReduction stage (rate, 1);
    const auto output = process (stage, input, { 256 });

    for (const float sample : output[0])
        ASSERT_TRUE (std::isfinite (sample) && std::abs (sample) <= 2.0f) << sample;
}

TEST (NoiseReduction, RefusesRatesAndChannelCountsItDoesNotTake)
{
    for (const double rate : { 0.0, 0.5, -48000.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() })
    {
        EXPECT_FALSE (NoiseReduction::takesSampleRate (rate)) << rate;
        EXPECT_THROW (NoiseReduction (rate, 1), std::invalid_argument) << rate;
    }

    for (const int channels : { 0, 3, -1 })
    {
        EXPECT_THROW (NoiseReduction (48000.0, channels), std::invalid_argument) << channels;
    }
}

} // namespace
