// The encode-and-check of a lossy output's loudness target, on models of an
// encoder: one that changes nothing, one that takes loudness away, ones that
// push the peaks over the ceiling by a fixed amount or by more the harder the
// limiter works, and one no lowering of the ceiling helps; and one that does
// what the check was told to expect, whose first encode stands. The model of the
// master is the forecast itself (lowering the ceiling by X limits as raising
// the gain by X), off by a fixed error, as a real limiter's loudness is.

#include "tools/render/loudness/EncodeCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace murlane::loudness
{
namespace
{

    struct Codec
    {
        const char* what;
        double loudnessChange;                       // LU, decoded less master
        std::function<double (double depth)> overDb; // the decoded peak over the master's, by the limiting depth (gain + shift - 3)
        int encodes;                                 // as many as it takes at most
        bool reached;
        const char* note;         // in the note when not reached
        EncoderTendency tendency; // what the check is told to expect of it
    };

    TEST (EncodeCheck, BringsTheDecodedFileToTheTargetUnderTheCeilingInAFewEncodes)
    {
        const double chainLufs = -20.0, target = -16.0, ceiling = -1.0, forecastError = -0.1;

        // Limiting starts 3 dB above the chain's level and keeps 30% of each further dB.
        const auto limiting = [] (double gainDb) { return -0.7 * std::max (0.0, gainDb - 3.0); };

        const std::vector<Codec> codecs {
            { "transparent", 0.0, [] (double) { return -0.05; }, 1, true, "" },
            { "takes 0.7 LU away and puts the peaks 0.5 dB over, as expected", -0.7, [] (double) { return 0.5; }, 1, true, "", { -0.6, 0.5 } },
            { "takes 0.7 LU away (a low-pass)", -0.7, [] (double) { return -0.05; }, 2, true, "" },
            { "puts the peaks 0.8 dB over", -0.1, [] (double) { return 0.8; }, 2, true, "" },
            { "puts them over by more the harder it is limited", -0.2, [] (double depth) { return 0.5 + 0.1 * depth; }, 3, true, "" },
            { "puts them over by more than the ceiling is lowered", 0.0, [] (double depth) { return 0.6 + depth; }, 3, false, "peaks at" },
        };

        for (const auto& codec : codecs)
        {
            SCOPED_TRACE (codec.what);
            EncodeCheck check (target, ceiling, "MP3", codec.tendency);
            auto step = check.start (chainLufs, limiting);
            int encodes = 0;
            LoudnessFigures decoded;

            while (! step.finished)
            {
                ++encodes;
                const double shift = ceiling - step.limiterCeilingDbtp;
                LoudnessFigures master;
                master.integratedLufs = chainLufs + step.gainDb + limiting (step.gainDb + shift) + forecastError;
                master.truePeakDbtp = step.limiterCeilingDbtp - 0.02;
                decoded.integratedLufs = master.integratedLufs + codec.loudnessChange;
                decoded.truePeakDbtp = master.truePeakDbtp + codec.overDb (step.gainDb + shift - 3.0);
                step = check.next (master, decoded);
            }

            EXPECT_LE (encodes, codec.encodes);
            EXPECT_EQ (check.encodes(), encodes);
            EXPECT_EQ (step.reached, codec.reached) << step.note;

            if (codec.reached)
            {
                EXPECT_NEAR (decoded.integratedLufs, target, EncodeCheck::closeEnough);
                EXPECT_LE (decoded.truePeakDbtp, ceiling);
            }
            else
            {
                EXPECT_EQ (encodes, EncodeCheck::maxEncodes);
                EXPECT_NE (step.note.find (codec.note), std::string::npos) << step.note;
            }
        }
    }

    // FFmpeg's AAC encoder puts some speech's peaks over by a different amount
    // each time, whatever the ceiling: when the encodes run out, the one that
    // missed by least stands, and the note is about it.
    TEST (EncodeCheck, KeepsTheEncodeThatMissedByLeast)
    {
        EncodeCheck check (-16.0, -1.0, "AAC");
        auto step = check.start (-20.0, [] (double) { return 0.0; });
        const double decodedPeaks[] = { -0.86, -0.73, -0.05 };
        std::vector<bool> best;

        for (const double peak : decodedPeaks)
        {
            ASSERT_FALSE (step.finished);
            LoudnessFigures master, decoded;
            master.integratedLufs = decoded.integratedLufs = -16.1;
            master.truePeakDbtp = step.limiterCeilingDbtp - 0.02;
            decoded.truePeakDbtp = peak;
            step = check.next (master, decoded);
            best.push_back (check.lastWasBest());
        }

        ASSERT_TRUE (step.finished);
        EXPECT_EQ (best, (std::vector<bool> { true, false, false }));
        EXPECT_EQ (step.standingEncode, 1);
        EXPECT_FALSE (step.reached);
        EXPECT_NE (step.note.find ("after 3 encodes the decoded AAC peaks at -0.86 dBTP"), std::string::npos) << step.note;
    }

    TEST (EncodeCheck, SaysWhyAFileTooQuietStaysAtItsLevel)
    {
        for (const double chainLufs : { minusInfinity, -65.0 })
        {
            EncodeCheck check (-16.0, -1.0, "AAC");
            const auto first = check.start (chainLufs, {});
            EXPECT_EQ (first.gainDb, 0.0);

            LoudnessFigures master, decoded;
            master.integratedLufs = decoded.integratedLufs = chainLufs;
            master.truePeakDbtp = decoded.truePeakDbtp = -40.0;
            const auto step = check.next (master, decoded);
            EXPECT_TRUE (step.finished);
            EXPECT_FALSE (step.reached);
            EXPECT_NE (step.note.find ("too quiet"), std::string::npos) << step.note;
        }
    }

} // namespace
} // namespace murlane::loudness
