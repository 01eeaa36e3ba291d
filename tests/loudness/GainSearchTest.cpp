// The search for the gain that reaches a loudness target: on a model of a
// limiter whose loudness stops following the gain, and end to end on a real
// limiter and meter.

#include "LoudnessSignals.h"
#include "tools/render/loudness/GainSearch.h"
#include "tools/render/loudness/LimitingForecast.h"
#include "tools/render/loudness/LoudnessMeter.h"
#include "tools/render/loudness/LoudnessTarget.h"
#include "tools/render/loudness/TruePeakLimiter.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace murlane::loudness
{
namespace
{

    using namespace test;

    // Holds the outcome of one search: its final step, how many renders it took, and the
    // integrated loudness of the latest render, which is the output that the last step judged.
    struct SearchResult
    {
        GainStep last;
        int renders = 0;
        double lufs = 0.0;
    };

    /** Runs the search, "rendering" with a model of the output loudness per gain. */
    SearchResult search (double target, double measured, const std::function<LoudnessFigures (double gainDb)>& render,
                         GainSearch::Forecast forecast = {}, double seconds = 10.0)
    {
        // Every search here uses a true-peak ceiling of -1.0 dBTP, and the notes and peak checks
        // below depend on it.
        GainSearch gainSearch (target, -1.0);
        SearchResult result;
        auto step = gainSearch.start (measured, std::move (forecast), seconds);

        // Each unfinished step asks for a render at its gain, and the figures of that render
        // decide the next step.
        while (! step.finished)
        {
            const auto figures = render (step.gainDb);
            ++result.renders;
            result.lufs = figures.integratedLufs;
            step = gainSearch.next (figures);
        }

        result.last = step;
        return result;
    }

    /** Loudness of a signal at `before` LUFS through a limiter that starts to
        take loudness away `headroom` LU above it, and keeps `kept` of each LU
        of gain beyond. */
    std::function<LoudnessFigures (double)> limitedModel (double before, double headroom, double kept)
    {
        return [=] (double gainDb) {
            LoudnessFigures figures;
            const double over = std::max (0.0, gainDb - headroom);
            // For example, before -27, headroom 5, kept 0.8 and a gain of 11 dB give over = 6 and
            // -27 + 11 - 6 × 0.2 = -17.2 LUFS.
            figures.integratedLufs = before + gainDb - over * (1.0 - kept);
            // The peak always sits just under the -1.0 dBTP ceiling, so only the loudness can keep
            // a target from being reached.
            figures.truePeakDbtp = -1.02;
            return figures;
        };
    }

    TEST (GainSearch, ReachesTheTargetOrSaysWhy)
    {
        struct Case
        {
            const char* what;
            double target, measured, headroom, kept;
            bool reached;
            int maxRenders;
            const char* noteStart;
        };

        // A headroom of 100 with kept 1 never limits at these gains. With kept 0.02, reaching -5
        // from -20 needs 15 dB, but only the first 5 count in full, which leaves 10 LU that would
        // take 500 dB more. The last case needs +44 dB, and the note calls that too quiet.
        const Case cases[] = {
            { "no limiting: one render", -16.0, -27.0, 100.0, 1.0, true, 1, "" },
            { "turned down", -23.0, -14.0, 100.0, 1.0, true, 1, "" },
            { "some limiting: corrected", -16.0, -27.0, 5.0, 0.8, true, 3, "" },
            { "hard limiting: corrected", -14.0, -30.0, 4.0, 0.35, true, 4, "" },
            { "the ceiling leaves no room", -5.0, -20.0, 5.0, 0.02, false, 4, "the true-peak ceiling of -1.0 dBTP leaves no room" },
            { "too quiet for the largest gain", -16.0, -60.0, 100.0, 1.0, false, 1, "too quiet: reaching -16.0 LUFS from -60.0 LUFS would take +44.0 dB" },
        };

        for (const auto& c : cases)
        {
            const auto result = search (c.target, c.measured, limitedModel (c.measured, c.headroom, c.kept));
            EXPECT_EQ (result.last.reached, c.reached) << c.what;
            EXPECT_LE (result.renders, c.maxRenders) << c.what;
            // rfind from position 0 tests for a prefix, so an empty noteStart matches any note.
            EXPECT_EQ (result.last.note.rfind (c.noteStart, 0), 0u) << c.what << ": " << result.last.note;

            if (c.reached)
                EXPECT_NEAR (result.lufs, c.target, GainSearch::closeEnough) << c.what;
        }
    }

    // Nothing to measure, because all of it is below the gate or because it
    // is shorter than one block: said as it is.
    TEST (GainSearch, LeavesWhatCannotBeMeasuredAtItsLevel)
    {
        // A length of 0.4 s is enough for one 400 ms block, so it is reported as too quiet; 0.399
        // s is not enough, so it is reported as too short.
        const std::pair<double, const char*> cases[] = {
            { 10.0, "too quiet to measure: no 400 ms of it is louder than -70 LUFS; left at its level" },
            { 0.4, "too quiet to measure: no 400 ms of it is louder than -70 LUFS; left at its level" },
            { 0.399, "too short to measure: the loudness is measured over blocks of 400 ms, and it lasts 0.399 s; left at its level" },
        };

        for (const auto& [seconds, note] : cases)
        {
            // Minus infinity stands for a take with nothing to measure; the model checks that the
            // single render comes at 0 dB, and it returns empty figures.
            const auto result = search (
                -16.0, minusInfinity, [] (double gainDb) {
                    EXPECT_EQ (gainDb, 0.0);
                    return LoudnessFigures {};
                },
                {}, seconds);

            EXPECT_EQ (result.renders, 1);
            EXPECT_FALSE (result.last.reached);
            EXPECT_EQ (result.last.note, note) << seconds;
        }
    }

    TEST (GainSearch, AMeasuredPeakAboveTheCeilingIsNotReached)
    {
        // The output follows the gain exactly, but its peak stays at -0.5 dBTP, above the -1.0
        // ceiling, whatever the gain.
        const auto result = search (-16.0, -20.0, [] (double gainDb) {
            LoudnessFigures figures;
            figures.integratedLufs = -20.0 + gainDb;
            figures.truePeakDbtp = -0.5;
            return figures;
        });

        EXPECT_FALSE (result.last.reached);
        EXPECT_EQ (result.last.note, "the true peak came out at -0.50 dBTP, above the ceiling");
    }

    TEST (GainSearch, BringsAVoiceToTheTargetThroughTheLimiter)
    {
        // Peaks well above the loudness: reaching -10 LUFS from a take at -30
        // takes several dB of limiting at -1 dBTP. And hiss close to the
        // Nyquist frequency, whose peaks the forecast reads low: its first
        // render falls short, the second (the forecast put right) does not.
        struct Take
        {
            const char* what;
            double rate;
            Channels audio;
        };

        const Take takes[] = {
            { "a voice-like take", 48000.0, voiceLike (2, 48000.0, 6.0, -24.0) },
            { "sibilant speech over white noise at 8 kHz", 8000.0, sibilantSpeech (1, 8000.0, 6.0, -24.0, NoiseBed::white, -24.0) },
        };

        for (const auto& take : takes)
        {
            const auto& input = take.audio;
            const double rate = take.rate;
            const int channels = (int) input.size();
            // The take is measured and forecast once, before any render, with the -1.0 dBTP
            // ceiling, and every row's search starts from these results.
            LoudnessMeter before (channels, rate, false);
            before.addPlanar (pointers (input).data(), (int) input[0].size());
            LimitingForecast forecast (channels, rate, -1.0);
            forecast.addPlanar (pointers (input).data(), (int) input[0].size());

            // With the forecast of the limiting, the first render is aimed past
            // what limiting takes away: no render more than without it.
            const bool voice = take.rate == 48000.0;
            // Each row gives a target in LUFS, whether the forecast is used, and the most renders
            // allowed; for the voice, -10 LUFS may take 4 renders without the forecast and 2 with
            // it.
            const std::vector<std::tuple<double, bool, int>> rows = voice ? std::vector<std::tuple<double, bool, int>> { { -23.0, false, 1 }, { -12.0, false, 2 }, { -10.0, false, 4 }, { -16.0, true, 1 }, { -12.0, true, 1 }, { -10.0, true, 2 } }
                                                                          : std::vector<std::tuple<double, bool, int>> { { -16.0, true, 2 }, { -14.0, true, 2 }, { -12.0, true, 2 } };

            for (const auto& [target, withForecast, maxRenders] : rows)
            {
                SCOPED_TRACE (testing::Message() << take.what << ", " << target << (withForecast ? " LUFS, with the forecast" : " LUFS"));
                LoudnessFigures last;
                // Gives the forecast's loudness change for a gain, in the form the search takes as
                // its GainSearch::Forecast.
                const auto limiting = [&forecast] (double gainDb) { return forecast.loudnessChangeDb (gainDb); };
                const auto result = search (
                    target, before.figures().integratedLufs, [&] (double gainDb) {
                        // A fresh limiter and meter are made for each render, so no state carries
                        // over from one gain to the next.
                        TruePeakLimiter limiter (channels, rate, gainDb, -1.0);
                        LoudnessMeter after (channels, rate, true);
                        Channels block ((size_t) channels, std::vector<float> (1024));
                        std::vector<float*> out;

                        for (auto& channel : block)
                            out.push_back (channel.data());

                        // Feeds the input in blocks of 1024 frames, with the remainder in the last
                        // block; for example, 3000 frames give two blocks of 1024 and one of 952.
                        for (int start = 0; start < (int) input[0].size(); start += 1024)
                        {
                            const int n = std::min (1024, (int) input[0].size() - start);
                            std::vector<const float*> in;

                            for (const auto& channel : input)
                                in.push_back (channel.data() + start);

                            // The meter takes as many frames as process reports, and that count is
                            // not assumed to equal n.
                            after.addPlanar (out.data(), limiter.process (in.data(), out.data(), n));
                        }

                        // The frames that finish writes are metered too, so the output is measured
                        // to its end.
                        after.addPlanar (out.data(), limiter.finish (out.data()));
                        // Kept in last so that the checks after the search judge the figures of
                        // the final render.
                        return last = after.figures();
                    },
                    withForecast ? GainSearch::Forecast (limiting) : GainSearch::Forecast());

                EXPECT_TRUE (result.last.reached) << result.last.note;
                EXPECT_NEAR (last.integratedLufs, target, GainSearch::closeEnough);
                EXPECT_LE (last.truePeakDbtp, -1.0);
                EXPECT_LE (result.renders, maxRenders);
            }
        }
    }

    TEST (LoudnessTarget, ReadsNumbersAndNames)
    {
        struct Case
        {
            const char* text;
            bool valid;
            double stereo, mono;
        };

        // Names can give different targets by channel count: podcast is -16 LUFS for stereo and
        // -19 for mono. Numbers must lie from -60 to 0 and be written plainly, so exponents, extra
        // signs, trailing spaces, capitals and nan are refused.
        const Case cases[] = {
            { "podcast", true, -16.0, -19.0 },
            { "broadcast", true, -23.0, -23.0 },
            { "streaming", true, -14.0, -14.0 },
            { "-16", true, -16.0, -16.0 },
            { "-16.5", true, -16.5, -16.5 },
            { "-60", true, -60.0, -60.0 },
            { "0", true, 0.0, 0.0 },
            { "-60.1", false, 0, 0 }, // below, the gates cut into what is measured
            { "-70", false, 0, 0 },
            { "3", false, 0, 0 },
            { "-1e1", false, 0, 0 },
            { "+-16", false, 0, 0 },
            { "-16 ", false, 0, 0 },
            { "Podcast", false, 0, 0 },
            { "", false, 0, 0 },
            { "nan", false, 0, 0 },
        };

        for (const auto& c : cases)
        {
            const auto target = parseLoudnessTarget (c.text);
            ASSERT_EQ (target.has_value(), c.valid) << c.text;

            if (target)
            {
                EXPECT_EQ (target->lufsFor (2), c.stereo) << c.text;
                EXPECT_EQ (target->lufsFor (1), c.mono) << c.text;
            }
        }

        // The ceiling accepts 0 and -1.5 but refuses a positive value, -31, or a unit suffix.
        EXPECT_EQ (parseTruePeakCeiling ("-1.5"), -1.5);
        EXPECT_EQ (parseTruePeakCeiling ("0"), 0.0);
        EXPECT_FALSE (parseTruePeakCeiling ("0.5").has_value());
        EXPECT_FALSE (parseTruePeakCeiling ("-31").has_value());
        EXPECT_FALSE (parseTruePeakCeiling ("-1dB").has_value());
        EXPECT_EQ (loudnessTargetNames(), "podcast, broadcast, streaming");
    }

} // namespace
} // namespace murlane::loudness
