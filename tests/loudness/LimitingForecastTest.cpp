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
        // The forecast against the limiter, on the whole signal in one block:
        // within 0.05 LU and 3 % of the change on voices and recorded
        // content. Hiss close to the Nyquist frequency has peaks the forecast
        // reads low (its rough true peak): there it is a few dB along the
        // gains; shifted to agree at one gain (as the gain search shifts it
        // after a first render), it agrees at the others as closely.
        struct Case
        {
            const char* what;
            Channels audio;
            double rate;
            bool hiss = false;
        };

        const Case cases[] = {
            { "voice-like, stereo, 48 kHz", voiceLike (2, 48000.0, 6.0, -12.0), 48000.0 },
            { "voice-like, mono, 44.1 kHz", voiceLike (1, 44100.0, 6.0, -12.0), 44100.0 },
            { "recorded content up to 16 kHz", bandLimitedNoise (2, 48000.0, 4.0, 0.3f, 16000.0), 48000.0 },
            { "a 40 Hz tone fading slowly, 44.1 kHz", decayingSine (1, 44100.0, 3.0, 40.0, -6.0, 0.5), 44100.0 },
            { "sibilant speech over white noise, 8 kHz", sibilantSpeech (1, 8000.0, 6.0, -12.0, NoiseBed::white, -24.0), 8000.0, true },
            { "sibilant speech over pink noise, 96 kHz", sibilantSpeech (2, 96000.0, 4.0, -12.0, NoiseBed::pink, -20.0), 96000.0, true },
        };

        for (const auto& c : cases)
        {
            LimitingForecast forecast ((int) c.audio.size(), c.rate, -1.0);
            forecast.addPlanar (pointers (c.audio).data(), (int) c.audio[0].size());
            const double before = measure (c.audio, c.rate, false).integratedLufs;

            // It measures the loudness it plans from as the meter does.
            EXPECT_NEAR (forecast.integratedLufs(), before, 0.01) << c.what;

            const auto change = [&] (double gainDb) {
                const auto limited = limit (c.audio, c.rate, gainDb, -1.0, (int) c.audio[0].size());
                return measure (limited, c.rate, false).integratedLufs - before - gainDb;
            };

            // The shift along the gains that makes it agree at +15 dB (none for voices).
            double shift = 0.0;

            if (c.hiss)
            {
                const double at15 = change (15.0);
                double low = -12.0, high = 12.0;

                for (int i = 0; i < 40; ++i)
                    (forecast.loudnessChangeDb (15.0 + 0.5 * (low + high)) > at15 ? low : high) = 0.5 * (low + high);

                shift = 0.5 * (low + high);
                EXPECT_GT (shift, 0.0) << c.what << ": reads low";
                EXPECT_LT (shift, 3.0) << c.what << ": within a few dB";
            }

            // Up to heavy limiting, between its grid's gains too (9, 15 dB).
            for (const double gainDb : { 0.0, 3.0, 6.0, 9.0, 12.0, 24.0 })
            {
                const double actual = change (gainDb);
                EXPECT_NEAR (forecast.loudnessChangeDb (gainDb + shift), actual, 0.05 + 0.03 * std::abs (actual)) << c.what << ", " << gainDb << " dB";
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
