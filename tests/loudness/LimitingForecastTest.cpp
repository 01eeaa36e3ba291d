// The forecast of what the limiter takes away, against the limiter itself.

#include "LoudnessSignals.h"
#include "tools/render/loudness/LimitingForecast.h"
#include "tools/render/loudness/LoudnessMeter.h"
#include "tools/render/loudness/TruePeakLimiter.h"

#include <gtest/gtest.h>

namespace murlane::loudness
{
namespace
{

    using namespace test;

    double loudnessOf (const Channels& audio, double rate)
    {
        LoudnessMeter meter ((int) audio.size(), rate, false);
        meter.addPlanar (pointers (audio).data(), (int) audio[0].size());
        return meter.figures().integratedLufs;
    }

    /** The signal through the limiter, all of it at once. */
    Channels limited (const Channels& audio, double rate, double gainDb, double ceilingDbtp)
    {
        TruePeakLimiter limiter ((int) audio.size(), rate, gainDb, ceilingDbtp);
        const int frames = (int) audio[0].size();
        Channels out (audio.size(), std::vector<float> ((size_t) frames + (size_t) limiter.latencyFrames()));
        std::vector<float*> outputs, tails;

        for (auto& channel : out)
            outputs.push_back (channel.data());

        const int ready = limiter.process (pointers (audio).data(), outputs.data(), frames);

        for (auto& channel : out)
            tails.push_back (channel.data() + ready);

        const int rest = limiter.finish (tails.data());

        for (auto& channel : out)
            channel.resize ((size_t) (ready + rest));

        return out;
    }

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
            const double before = loudnessOf (c.audio, c.rate);

            for (const double gainDb : { 0.0, 3.0, 6.0, 9.0, 12.0 })
            {
                const double change = loudnessOf (limited (c.audio, c.rate, gainDb, -1.0), c.rate) - before - gainDb;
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
