// The forecast of what the limiter takes away, against the limiter itself.

#include "LoudnessSignals.h"
#include "LoudnessTestSupport.h"
#include "tools/render/loudness/LimitingForecast.h"

#include <gtest/gtest.h>

namespace murlane::loudness
{
namespace
{

    using namespace test;

    TEST (LimitingForecast, ForeseesWhatTheLimiterTakesAway)
    {
        struct Case
        {
            const char* what;
            Channels audio;
            double rate;
        };

        const Case cases[] = {
            { "voice-like, stereo, 48 kHz", voiceLike (2, 48000.0, 6.0, -12.0), 48000.0 },
            { "voice-like, mono, 44.1 kHz", voiceLike (1, 44100.0, 6.0, -12.0), 44100.0 },
            { "recorded content up to 16 kHz", bandLimitedNoise (2, 48000.0, 4.0, 0.3f, 16000.0), 48000.0 },
            { "a 40 Hz tone fading slowly, 44.1 kHz", decayingSine (1, 44100.0, 3.0, 40.0, -6.0, 0.5), 44100.0 },
        };

        for (const auto& c : cases)
        {
            LimitingForecast forecast ((int) c.audio.size(), c.rate, -1.0);
            forecast.addPlanar (pointers (c.audio).data(), (int) c.audio[0].size());
            const double before = measure (c.audio, c.rate, false).integratedLufs;

            for (const double gainDb : { 0.0, 3.0, 6.0, 9.0, 12.0 })
            {
                // The limiter given the whole signal in one block.
                const auto limited = limit (c.audio, c.rate, gainDb, -1.0, (int) c.audio[0].size());
                const double change = measure (limited, c.rate, false).integratedLufs - before - gainDb;
                EXPECT_NEAR (forecast.loudnessChangeDb (gainDb), change, 0.05 + 0.15 * std::abs (change)) << c.what << ", " << gainDb << " dB";
            }
        }

        // Where no sample comes near the ceiling nothing is taken away; the
        // same signal twice is the same forecast.
        const auto quiet = voiceLike (2, 48000.0, 3.0, -30.0);
        LimitingForecast forecast (2, 48000.0, -1.0);
        forecast.addPlanar (pointers (quiet).data(), (int) quiet[0].size());
        EXPECT_EQ (forecast.loudnessChangeDb (0.0), 0.0);

        LimitingForecast twice = forecast;
        twice.merge (forecast);
        EXPECT_NEAR (twice.loudnessChangeDb (30.0), forecast.loudnessChangeDb (30.0), 1.0e-12);
        EXPECT_LT (forecast.loudnessChangeDb (30.0), -1.0);
    }

} // namespace
} // namespace murlane::loudness
