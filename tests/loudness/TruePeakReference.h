#pragma once

// The tests' reference for the true peak, independent of the detector: the
// signal reconstructed at 16 times its rate in double precision through a
// windowed sinc of 256 taps per phase (Kaiser, beta 10) cut off at the
// Nyquist frequency, silence before and after it (what a converter plays),
// and the largest magnitude over all channels. Longer references (1024 taps
// per phase, beta 12; the ideal reconstruction by FFT) read content close
// to the Nyquist frequency up to 0.05 dB higher (docs/loudness.md).

#include "LoudnessSignals.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace murlane::loudness::test
{

inline double referenceTruePeakDb (const Channels& audio)
{
    constexpr int factor = 16, half = 128; // 256 taps per phase
    constexpr double beta = 10.0;
    const auto besselI0 = [] (double v) {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 80; ++k)
            sum += (term *= (v / (2.0 * k)) * (v / (2.0 * k)));
        return sum;
    };

    // taps[t * factor + p]: the weight of the sample t - (half - 1) frames
    // from the interval's start, for the point p / factor into the interval
    // (the 16 points side by side, so that their sums run as vectors).
    std::vector<double> taps ((size_t) (2 * half * factor));

    for (int t = 0; t < 2 * half; ++t)
        for (int p = 0; p < factor; ++p)
        {
            const double offset = (double) (t - half + 1) - (double) p / factor; // the sample's time less the point's
            const double r = offset / (double) half;
            const double window = std::abs (r) < 1.0 ? besselI0 (beta * std::sqrt (1.0 - r * r)) / besselI0 (beta) : 0.0;
            taps[(size_t) (t * factor + p)] = (offset == 0.0 ? 1.0 : std::sin (M_PI * offset) / (M_PI * offset)) * window;
        }

    double peak = 0.0;

    for (const auto& channel : audio)
    {
        // Silence around the signal: the intervals from half frames before it to half after.
        const auto frames = (long) channel.size();
        std::vector<double> x ((size_t) (frames + 4 * half), 0.0);
        std::copy (channel.begin(), channel.end(), x.begin() + 2 * half);

        for (long n = half; n < frames + 3 * half; ++n)
        {
            const double* window = x.data() + n - half + 1;
            double sums[factor] = {};

            for (int t = 0; t < 2 * half; ++t)
                for (int p = 0; p < factor; ++p)
                    sums[p] += taps[(size_t) (t * factor + p)] * window[t];

            for (const double sum : sums)
                peak = std::max (peak, std::abs (sum));
        }
    }

    return peak > 0.0 ? 20.0 * std::log10 (peak) : -HUGE_VAL;
}

} // namespace murlane::loudness::test
