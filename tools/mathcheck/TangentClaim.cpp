// The high-pass design's tangent claim: for every cut-off of the mode table
// and every rate checked, the single-precision coefficients that the design
// makes from the project's tangent equal those from the correctly rounded
// tangent (MPFR).

#include "TangentClaim.h"

#include "MpfrReference.h"

#include "plugin/CorrectlyRoundedDesignMath.h"
#include "plugin/VoiceCells.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace mathcheck
{

namespace
{

    // The five coefficients after narrowing to float, which is the form the claim is about;
    // equality is by bit pattern, so 0.0f and -0.0f count as different, and a NaN equals only a
    // NaN with the same bits.
    struct HighPassFloats
    {
        float b0, b1, b2, a1, a2;

        bool operator== (const HighPassFloats& o) const
        {
            return bitsOf (b0) == bitsOf (o.b0) && bitsOf (b1) == bitsOf (o.b1) && bitsOf (b2) == bitsOf (o.b2)
                && bitsOf (a1) == bitsOf (o.a1) && bitsOf (a2) == bitsOf (o.a2);
        }
    };

    /** The design's formula for a given K (the same operations as designHighPass). */
    HighPassFloats coefficientsFor (double K, double D)
    {
        // The sum keeps the grouping (1 + K·D) + K², because double addition is not associative
        // and another order could change the last bit. Example: K = 1 and D = 1 give n = 1/3, b1 =
        // -2/3, a1 = 0 and a2 = 1/3.
        const double n = 1.0 / ((1.0 + K * D) + K * K);
        // Everything is computed in double and narrowed only here, so a one-ulp change in K shows
        // only if it moves some coefficient across a float rounding boundary.
        return { (float) n, (float) (-2.0 * n), (float) n, (float) (2.0 * n * (K * K - 1.0)), (float) (n * (1.0 - K * D + K * K)) };
    }

    // The list may hold the same rate more than once. It has 57 standard and pulled rates, 10,030
    // integer rates with step 997 (9,999,001 with `full`) and roughly 9,870 sparse rates.
    std::vector<double> tangentRates (bool full)
    {
        std::vector<double> rates;
        const double standard[] { 8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000,
                                  176400, 192000, 352800, 384000, 705600, 768000, 1411200, 1536000 };

        for (double r : standard)
        {
            rates.push_back (r);
            // For example, 48000 gives about 47952.05, a rate that is not an integer.
            rates.push_back (r * 1000.0 / 1001.0); // video pull-down
            rates.push_back (r * 1001.0 / 1000.0); // and pull-up
        }

        const std::uint64_t step = full ? 1 : 997;

        for (std::uint64_t r = 1000; r <= 10000000; r += step)
            rates.push_back ((double) r);

        // At 10 MHz one step is 7000 Hz, so flooring keeps the rates integral without repeating
        // any.
        for (double r = 10000000.0; r <= 1.0e10; r *= 1.0007) // sparse beyond 10 MHz, up to the largest accepted rate
            rates.push_back (std::floor (r));

        return rates;
    }

} // namespace

// Threads take batches of 10000 rate indices from the shared counter `next` until a batch starts
// past the end. Each thread builds its own Reference, since that type holds MPFR state and cannot
// be copied.
bool checkTangentClaim (bool full, unsigned threadCount)
{
    struct CutOff
    {
        double cutoff;
        float q;
    };
    // Each entry is a cut-off in Hz and its Q.
    const CutOff cutoffs[] { { 20.0, 1.0f }, { 150.0, 0.707f }, { 135.0, 0.85f }, { 125.0, 1.0f } };
    const double pi = 3.141592653589793238;

    const auto rates = tangentRates (full);
    const auto start = std::chrono::steady_clock::now();
    // These are atomic because every thread increments them; they are read only after all threads
    // have joined.
    std::atomic<std::uint64_t> checked { 0 }, tangentDiffers { 0 }, coefficientMismatches { 0 };
    std::atomic<std::uint64_t> next { 0 };
    std::mutex mutex;
    std::vector<std::thread> threads;
    const std::uint64_t batch = 10000;

    for (unsigned t = 0; t < threadCount; ++t)
    {
        threads.emplace_back ([&] {
            mathcheck::Reference mpfr;

            for (std::uint64_t b = next++; b * batch < rates.size(); b = next++)
            {
                // The min shortens the last batch when the list size is not a multiple of 10000.
                for (std::uint64_t i = b * batch; i < std::min<std::uint64_t> (rates.size(), (b + 1) * batch); ++i)
                {
                    for (const auto& c : cutoffs)
                    {
                        const double rate = rates[i];
                        const double D = 1.0 / (double) c.q;
                        // This is the angle whose tangent is the K of the formula; for example, 20
                        // Hz at 48000 Hz gives about 0.001309.
                        const double theta = pi * c.cutoff / rate;
                        const double ours = murlane::crmath::tan (theta);
                        const double exact = mpfr.evaluateDouble (mpfr_tan, theta);
                        checked++;

                        const auto design = murlane::designHighPass (rate, c.cutoff, (double) c.q);
                        const HighPassFloats fromDesign { (float) design.b0, (float) design.b1, (float) design.b2, (float) design.a1, (float) design.a2 };
                        const HighPassFloats fromOurs = coefficientsFor (ours, D);

                        // This compares the design with its own formula on the project's tangent,
                        // apart from any rounding of the tangent, so the test below speaks for the
                        // design itself.
                        if (! (fromDesign == fromOurs))
                        {
                            std::lock_guard<std::mutex> lock (mutex);
                            std::printf ("MISMATCH the design differs from its formula at rate %.17g, cut-off %g\n", rate, c.cutoff);
                            coefficientMismatches++;
                        }

                        // Equal tangents give identical coefficients, so only the differing ones
                        // need the second comparison.
                        if (ours == exact)
                            continue;

                        tangentDiffers++;

                        // This is the claim: a tangent that is not correctly rounded still has to
                        // give the same float coefficients.
                        if (! (coefficientsFor (exact, D) == fromOurs))
                        {
                            std::lock_guard<std::mutex> lock (mutex);
                            // %a prints both tangents in hexadecimal, which shows exactly which
                            // bits differ.
                            std::printf ("MISMATCH high-pass coefficients at rate %.17g, cut-off %g: tan(%a) = %a, correctly rounded %a\n",
                                         rate, c.cutoff, theta, ours, exact);
                            coefficientMismatches++;
                        }
                    }
                }
            }
        });
    }

    for (auto& thread : threads)
        thread.join();

    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    std::printf ("tan    %12llu (rate, cut-off) pairs checked, %llu tangents not correctly rounded, %llu coefficient mismatches, %.1f s\n",
                 (unsigned long long) checked.load(), (unsigned long long) tangentDiffers.load(),
                 (unsigned long long) coefficientMismatches.load(), seconds);
    // Tangents that differ do not fail the check; only coefficient mismatches do.
    return coefficientMismatches == 0;
}

} // namespace mathcheck
