#include "TruePeakDetector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace murlane::loudness
{

namespace
{

    // Four floats in a vector register (the compiler's vector extension;
    // plain SSE2 on x86-64).
    typedef float Floats4 __attribute__ ((vector_size (16)));

    Floats4 load4 (const float* source)
    {
        Floats4 v;
        std::memcpy (&v, source, sizeof (v));
        return v;
    }

    void store4 (float* destination, Floats4 v)
    {
        std::memcpy (destination, &v, sizeof (v));
    }

    Floats4 abs4 (Floats4 v)
    {
        return v < 0.0f ? -v : v;
    }

    Floats4 max4 (Floats4 a, Floats4 b)
    {
        return a < b ? b : a;
    }

    // The meter's filter: 49 taps at the oversampled rate, Hann window.
    constexpr int meterTaps = 49;

    // The fine filter: this many taps per input frame, Kaiser window.
    constexpr int fineTapsPerFrame = 16;
    constexpr double fineKaiserBeta = 6.0;
    constexpr int fineDelay = fineTapsPerFrame / 2;

    /** The meter's oversampling at a rate: 4, 2 or 1. */
    int meterOversamplingFor (double sampleRate)
    {
        return sampleRate < 96000.0 ? 4 : (sampleRate < 192000.0 ? 2 : 1);
    }

    /** Frames the meter's filter looks ahead at an oversampling factor (none without). */
    int meterDelayFor (int factor)
    {
        return factor > 1 ? (meterTaps - 1) / 2 / factor : 0;
    }

    double sinc (double x)
    {
        return std::abs (x) > 1.0e-9 ? std::sin (M_PI * x) / (M_PI * x) : 1.0;
    }

    double besselI0 (double x)
    {
        double sum = 1.0;
        double term = 1.0;

        for (int k = 1; k < 50; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }

        return sum;
    }

    /** A sinc cut at the input's Nyquist frequency, at `factor` times its rate. */
    std::vector<double> meterFilter (int factor)
    {
        std::vector<double> h ((size_t) meterTaps);

        for (int j = 0; j < meterTaps; ++j)
        {
            const double offset = (double) j - (double) (meterTaps - 1) / 2.0;
            const double window = 0.5 * (1.0 - std::cos (2.0 * M_PI * (double) j / (double) (meterTaps - 1)));
            h[(size_t) j] = sinc (offset / (double) factor) * window;
        }

        return h;
    }

    std::vector<double> fineFilter (int factor)
    {
        const int taps = factor * fineTapsPerFrame + 1;
        std::vector<double> h ((size_t) taps);

        for (int j = 0; j < taps; ++j)
        {
            const double offset = (double) j - (double) (taps - 1) / 2.0;
            const double r = 2.0 * (double) j / (double) (taps - 1) - 1.0;
            const double window = besselI0 (fineKaiserBeta * std::sqrt (std::max (0.0, 1.0 - r * r))) / besselI0 (fineKaiserBeta);
            h[(size_t) j] = sinc (offset / (double) factor) * window;
        }

        return h;
    }

} // namespace

int TruePeakDetector::delayFramesFor (double sampleRate)
{
    return std::max (meterDelayFor (meterOversamplingFor (sampleRate)), fineDelay);
}

TruePeakDetector::TruePeakDetector (int numChannels, double sampleRate, int maxFrames)
    : delay (delayFramesFor (sampleRate))
{
    const int factor = meterOversamplingFor (sampleRate);

    if (factor > 1)
        addFilter (meterFilter (factor), factor, meterDelayFor (factor));

    addFilter (fineFilter (2 * factor), 2 * factor, fineDelay);

    for (const auto& phase : phases)
        for (const auto& tap : phase.taps)
            history = std::max (history, tap.first);

    inputs.assign ((size_t) std::max (1, numChannels), std::vector<float> ((size_t) (history + maxFrames + group), 0.0f));
    peaks.resize ((size_t) (maxFrames + group), 0.0f);
}

void TruePeakDetector::addFilter (const std::vector<double>& coefficients, int factor, int filterDelayFrames)
{
    // Tap j of the filter at the oversampled rate weighs the input frame j /
    // factor back for the point (j % factor) / factor after the interval's
    // start; the interval starts `delay` frames back, this filter reads
    // filterDelayFrames back: the rest is a shift.
    const int shift = delay - filterDelayFrames;
    const auto first = phases.size();
    phases.resize (first + (size_t) factor - 1);

    for (int j = 0; j < (int) coefficients.size(); ++j)
    {
        const int point = j % factor;
        const double c = coefficients[(size_t) j];

        // Point 0 is the sample itself (the filters are zero at the other
        // samples), read directly.
        if (point != 0 && std::abs (c) > 1.0e-6)
            phases[first + (size_t) point - 1].taps.emplace_back (j / factor + shift, (float) c);
    }
}

const float* TruePeakDetector::detect (int numFrames)
{
    std::fill (peaks.begin(), peaks.begin() + numFrames, 0.0f);

    for (auto& input : inputs)
    {
        const float* newest = input.data() + history;
        const float* samples = newest - delay;

        // Sixteen frames at a time, their sums kept in vector registers
        // across the taps (element by element, so each point's sum keeps its
        // order). The last group may read past the chunk into the padding:
        // those points are not used.
        for (int start = 0; start < numFrames; start += group)
        {
            Floats4 peak[4];

            for (int v = 0; v < 4; ++v)
                peak[v] = abs4 (load4 (samples + start + 4 * v));

            for (const auto& phase : phases)
            {
                Floats4 sum[4] {};

                for (const auto& [back, coefficient] : phase.taps)
                {
                    const float* source = newest - back + start;

                    for (int v = 0; v < 4; ++v)
                        sum[v] += coefficient * load4 (source + 4 * v);
                }

                for (int v = 0; v < 4; ++v)
                    peak[v] = max4 (peak[v], abs4 (sum[v]));
            }

            for (int v = 0; v < 4; ++v)
            {
                float* out = peaks.data() + start + 4 * v;
                store4 (out, max4 (load4 (out), peak[v]));
            }
        }

        std::memmove (input.data(), input.data() + numFrames, (size_t) history * sizeof (float));
    }

    return peaks.data();
}

} // namespace murlane::loudness
