// The delivery stage's guarantee: whatever comes in and whatever the gain, the
// true peak that comes out, on the measuring library's 4x meter, is at or
// below the ceiling; what stays below passes unchanged; the output does not
// depend on the blocks it is fed in.

#include "LoudnessSignals.h"
#include "LoudnessTestSupport.h"
#include "TruePeakReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace murlane::loudness
{
namespace
{

    using namespace test;

    struct HardSignal
    {
        std::string name;
        std::function<Channels (double rate)> make;
    };

    TEST (TruePeakLimiter, HoldsTheCeilingOnHardSignals)
    {
        const std::vector<HardSignal> signals = {
            { "quarter-rate sine at 45 degrees", [] (double rate) { return sine (2, rate, 1.0, rate / 4.0, 0.0, M_PI / 4.0); } },
            { "sine near the Nyquist frequency", [] (double rate) { return sine (2, rate, 1.0, rate * 0.45, 0.0, 0.3); } },
            { "full-band noise at full scale", [] (double rate) { return noise (2, rate, 1.0, 1.0f); } },
            { "square wave", [] (double rate) {
                 auto audio = sine (1, rate, 1.0, 997.0, 0.0);
                 for (auto& x : audio[0])
                     x = x >= 0.0f ? 0.9f : -0.9f;
                 return audio;
             } },
            { "alternating pairs (a large overshoot between samples)", [] (double rate) {
                 Channels audio (1, std::vector<float> ((size_t) rate));
                 for (size_t i = 0; i < audio[0].size(); ++i)
                     audio[0][i] = (i % 64) < 32 ? ((i / 2) % 2 ? 0.5f : -0.5f) : 0.0f;
                 return audio;
             } },
            { "full-scale clicks on the first and last samples", [] (double rate) {
                 Channels audio (2, std::vector<float> ((size_t) rate, 0.0f));
                 audio[0].front() = audio[1].back() = 1.0f;
                 audio[0][1000] = -1.0f;
                 return audio;
             } },
            { "silence, then loud noise at once", [] (double rate) {
                 auto audio = noise (2, rate, 1.0, 1.0f);
                 for (auto& channel : audio)
                     std::fill (channel.begin(), channel.begin() + (long) (0.5 * rate), 0.0f);
                 return audio;
             } },
            { "hot voice", [] (double rate) { return voiceLike (2, rate, 1.0, 0.0); } },
            { "a low tone dying away", [] (double rate) { return decayingSine (2, rate, 1.0, 30.0, 0.0, 20.0); } },
        };

        for (const double rate : { 8900.0, 44100.0, 47400.0, 48000.0, 96000.0, 192000.0 })
            for (const auto& signal : signals)
                for (const auto& [gainDb, ceiling] : { std::pair { 0.0, -1.0 }, std::pair { 12.0, -1.0 }, std::pair { 6.0, -6.0 } })
                {
                    const auto input = signal.make (rate);
                    const auto output = limit (input, rate, gainDb, ceiling, 333);
                    const auto figures = measure (output, rate);
                    const auto where = signal.name + " at " + std::to_string ((int) rate) + " Hz, gain " + std::to_string (gainDb);

                    ASSERT_EQ (output.front().size(), input.front().size()) << where;
                    EXPECT_LE (figures.truePeakDbtp, ceiling) << where;

                    // Not far below either: peaks are brought to the ceiling, not under
                    // (at 192 kHz the meter reads the samples only, the limiter more).
                    if (measure (input, rate).truePeakDbtp + gainDb > ceiling && rate < 192000.0)
                        EXPECT_GE (figures.truePeakDbtp, ceiling - 0.5) << where;
                }
    }

    TEST (TruePeakLimiter, HoldsTheCeilingBetweenTheMetersPointsOnRecordedContent)
    {
        // Noise band-limited to 0.35 of the rate (the content of a recording),
        // 12 dB over the ceiling: its peak through the samples, found at 16x,
        // stays at the ceiling (the meter's 4x points alone would let it 0.1 dB over).
        for (const double rate : { 44100.0, 48000.0 })
        {
            const auto input = bandLimitedNoise (1, rate, 0.3, 0.5f, 0.35 * rate);
            const auto output = limit (input, rate, 12.0, -1.0);
            EXPECT_LE (referenceTruePeakDb (output), -1.0 + 0.01) << rate;
        }
    }

    TEST (TruePeakLimiter, HoldsTheCeilingWhereAConverterPlaysItAndSaysWhere)
    {
        // At the rates of speech and above, on what has its energy near the
        // Nyquist frequency, 12 dB over the ceiling: the output's true peak by
        // the tests' 16x reference is at or below the ceiling + 0.1 dB, and
        // the limiter's own measure of it (what the renderer reports) within
        // 0.1 dB of the reference.
        const std::vector<HardSignal> signals = {
            { "sibilant speech over white noise", [] (double rate) { return sibilantSpeech (2, rate, 0.4, -12.0, NoiseBed::white, -20.0); } },
            { "pink noise over sibilant speech", [] (double rate) { return sibilantSpeech (1, rate, 0.4, -12.0, NoiseBed::pink, -3.0); } },
            { "a sine at 0.47 of the rate", [] (double rate) { return sine (1, rate, 0.2, rate * 0.47, -12.0, 0.4); } },
            { "alternating pairs", [] (double rate) {
                 Channels audio (1, std::vector<float> ((size_t) (0.1 * rate)));
                 for (size_t i = 0; i < audio[0].size(); ++i)
                     audio[0][i] = (i % 64) < 32 ? ((i / 2) % 2 ? 0.125f : -0.125f) : 0.0f;
                 return audio;
             } },
        };

        for (const double rate : { 8000.0, 11025.0, 16000.0, 44100.0, 96000.0, 192000.0 })
            for (const auto& signal : signals)
            {
                const auto where = signal.name + " at " + std::to_string ((int) rate) + " Hz";
                const auto input = signal.make (rate);
                double reported = 0.0;
                const auto output = limit (input, rate, 12.0, -1.0, 500, false, nullptr, &reported);
                const double reference = referenceTruePeakDb (output);

                EXPECT_LE (reference, -1.0 + 0.1) << where;
                EXPECT_NEAR (reported, reference, 0.1) << where;
            }
    }

    TEST (TruePeakLimiter, PassesWhatStaysBelowTheCeiling)
    {
        const auto input = voiceLike (2, 48000.0, 1.0, -30.0);
        double reduction = -1.0;
        const auto output = limit (input, 48000.0, 6.0, -1.0, 512, false, &reduction);
        const auto gain = (float) std::pow (10.0, 6.0 / 20.0);

        EXPECT_EQ (reduction, 0.0);

        for (size_t c = 0; c < input.size(); ++c)
            for (size_t i = 0; i < input[c].size(); ++i)
                ASSERT_EQ (output[c][i], input[c][i] * gain) << c << " " << i;
    }

    TEST (TruePeakLimiter, GivesTheSameSamplesWhateverTheBlocks)
    {
        const auto input = noise (2, 48000.0, 0.5, 1.0f);
        const auto reference = limit (input, 48000.0, 3.0, -1.0, 4096);

        for (const int block : { 1, 100, 255, 256, 257, 30000 })
        {
            EXPECT_EQ (limit (input, 48000.0, 3.0, -1.0, block), reference) << block;
            EXPECT_EQ (limit (input, 48000.0, 3.0, -1.0, block, true), reference) << block << " in place";
        }
    }

    TEST (TruePeakLimiter, GivesBackEveryFrame)
    {
        for (const int frames : { 0, 1, 10, 300, 5000 })
        {
            const auto input = noise (1, 44100.0, frames / 44100.0, 0.5f);
            EXPECT_EQ (limit (input, 44100.0, 0.0, -1.0).front().size(), (size_t) frames) << frames;
        }
    }

} // namespace
} // namespace murlane::loudness
