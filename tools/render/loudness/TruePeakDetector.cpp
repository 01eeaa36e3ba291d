#include "TruePeakDetector.h"
#include "TruePeakFilters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace murlane::loudness
{

namespace
{

    // The levels: 0 is the signal; level L + 1 keeps level L's points and
    // puts a midpoint between every two of them. Level L has 2^L phases
    // (points per interval); each phase is an array over the frames, so every
    // sum runs along the frames, a vector of frames at a time. The arrays of
    // a channel: 0 the signal, 1 the midpoints of stage 1, 2-3 those of
    // stage 2, 4-7 those of stage 3; stage 4's eight go straight into the
    // peak.
    constexpr int storedArrays = 8;
    constexpr int finalPoints = 16;

    // Frames of every array kept before the chunk, for the filters' reach back.
    constexpr int historyFrames = 192;
    // A chunk after a skipped one also computes this many frames before it
    // in every stored array, which the later stages reach back into.
    constexpr int staleFrames = 16;
    // Frames of vector groups (every sum runs over 16 frames at a time) and
    // of the padding after the chunk that the last group reads and writes.
    constexpr int group = 16;
    constexpr int paddingFrames = 32;
    // Frames moved on before the arrays are moved back to their start.
    constexpr int slackFrames = 2048;

    // Floats per array: the history, the slack, a chunk and its padding.
    constexpr std::size_t stride = historyFrames + slackFrames + TruePeakDetector::maxChunkFrames + paddingFrames;

    struct Tap
    {
        int arrayA, frameA, arrayB, frameB; // the two points (array, frames after the output's frame)
        float coefficient;
    };

    struct Job
    {
        int output = -1; // the stored array written; -1: the last stage, into the peak
        int lag = 0;     // frames behind the newest sample at which it is complete
        std::vector<Tap> taps;
    };

    struct Plan
    {
        std::vector<Job> jobs;                // in the order they run
        int evenArrays[finalPoints / 2] = {}; // the last level's stored points, in order
        int delay = 0;
    };

    Plan makePlan()
    {
        Plan plan;
        int lag[storedArrays] = {};
        std::vector<int> phases { 0 };
        int nextArray = 1;

        const auto addStage = [&] (const float* coefficients, int pairs, bool last) {
            const int points = (int) phases.size();
            std::vector<int> nextPhases;

            for (int r = 0; r < points; ++r)
            {
                Job job;
                job.output = last ? -1 : nextArray++;

                for (int k = 0; k < pairs; ++k)
                {
                    // The points r - k and r + 1 + k of this level, around the midpoint after point r.
                    const auto locate = [&] (int j, int& array, int& frame) {
                        const int phase = ((j % points) + points) % points;
                        array = phases[(size_t) phase];
                        frame = (j - phase) / points;
                        job.lag = std::max (job.lag, lag[array] + frame);
                    };

                    Tap tap {};
                    locate (r - k, tap.arrayA, tap.frameA);
                    locate (r + 1 + k, tap.arrayB, tap.frameB);
                    tap.coefficient = coefficients[k];
                    job.taps.push_back (tap);
                }

                if (! last)
                    lag[job.output] = job.lag;

                nextPhases.push_back (phases[(size_t) r]);
                nextPhases.push_back (job.output);
                plan.delay = std::max (plan.delay, job.lag);
                plan.jobs.push_back (std::move (job));
            }

            if (last)
                std::copy (phases.begin(), phases.end(), plan.evenArrays);
            else
                phases = nextPhases;
        };

        addStage (truePeakFilters::stage1, (int) std::size (truePeakFilters::stage1), false);
        addStage (truePeakFilters::stage2, (int) std::size (truePeakFilters::stage2), false);
        addStage (truePeakFilters::stage3, (int) std::size (truePeakFilters::stage3), false);
        addStage (truePeakFilters::stage4, (int) std::size (truePeakFilters::stage4), true);

        if (plan.delay != TruePeakDetector::delayFrames || nextArray != storedArrays)
            throw std::logic_error ("the true-peak filters do not match the detector's layout");

        return plan;
    }

    const Plan& plan()
    {
        static const Plan p = makePlan();
        return p;
    }

    /** A job's taps as offsets (in floats) from its output position. */
    struct Offsets
    {
        std::ptrdiff_t a, b;
        float coefficient;
    };

    struct CompiledJob
    {
        std::ptrdiff_t output; // offset of the output array's first position (-1: into the peak)
        int lag;
        std::vector<Offsets> taps;
    };

    /** The plan with the tap positions as offsets between the arrays. The
        last stage's offsets are from the position in array 0. */
    std::vector<CompiledJob> compile()
    {
        std::vector<CompiledJob> jobs;

        for (const auto& job : plan().jobs)
        {
            CompiledJob compiled;
            const auto outputArray = (std::ptrdiff_t) std::max (job.output, 0);
            compiled.output = job.output < 0 ? -1 : (std::ptrdiff_t) stride * outputArray;
            compiled.lag = job.lag;

            for (const auto& tap : job.taps)
                compiled.taps.push_back ({ ((std::ptrdiff_t) tap.arrayA - outputArray) * (std::ptrdiff_t) stride + tap.frameA,
                                           ((std::ptrdiff_t) tap.arrayB - outputArray) * (std::ptrdiff_t) stride + tap.frameB,
                                           tap.coefficient });

            jobs.push_back (std::move (compiled));
        }

        return jobs;
    }

    const std::vector<CompiledJob>& compiledJobs()
    {
        static const auto jobs = compile();
        return jobs;
    }

#if defined(__GNUC__)
#define MURLANE_INLINE inline __attribute__ ((always_inline))
#else
#define MURLANE_INLINE inline
#endif

    // 32-byte vectors are passed only inside the AVX2 path (everything there
    // is inlined), so the ABI note about them does not apply.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

    typedef float Floats4 __attribute__ ((vector_size (16)));
    typedef float Floats8 __attribute__ ((vector_size (32)));

    template <typename Vector>
    MURLANE_INLINE Vector load (const float* source)
    {
        Vector v;
        std::memcpy (&v, source, sizeof (v));
        return v;
    }

    template <typename Vector>
    MURLANE_INLINE void store (float* destination, const Vector& v)
    {
        std::memcpy (destination, &v, sizeof (v));
    }

    template <typename Vector>
    MURLANE_INLINE Vector magnitude (const Vector& v)
    {
        return v < 0.0f ? -v : v;
    }

    template <typename Vector>
    MURLANE_INLINE Vector larger (const Vector& a, const Vector& b)
    {
        return a < b ? b : a;
    }

    /** One stored array of midpoints over count frames (a multiple of the
        group) from out on. Each point's sum runs over the taps in order. */
    template <typename Vector>
    MURLANE_INLINE void runJob (float* out, const Offsets* taps, std::size_t numTaps, int count)
    {
        constexpr int lanes = (int) (sizeof (Vector) / sizeof (float));
        constexpr int vectors = group / lanes;

        for (int p = 0; p < count; p += group)
        {
            Vector sum[vectors] {};
            float* o = out + p;

            for (std::size_t t = 0; t < numTaps; ++t)
            {
                const float* a = o + taps[t].a;
                const float* b = o + taps[t].b;
                const float c = taps[t].coefficient;

                for (int v = 0; v < vectors; ++v)
                    sum[v] += c * (load<Vector> (a + v * lanes) + load<Vector> (b + v * lanes));
            }

            for (int v = 0; v < vectors; ++v)
                store (o + v * lanes, sum[v]);
        }
    }

    /** The peaks of count intervals (a multiple of the group) whose first
        point is at signal in array 0: the stored points and the last stage's
        midpoints, each larger magnitude into peaks. */
    template <typename Vector>
    MURLANE_INLINE void runLastStage (float* peaks, const float* signal, const CompiledJob* lastJobs, int numLastJobs, int count)
    {
        constexpr int lanes = (int) (sizeof (Vector) / sizeof (float));
        constexpr int vectors = group / lanes;
        const auto& evenArrays = plan().evenArrays;

        for (int p = 0; p < count; p += group)
        {
            Vector peak[vectors];
            const float* o = signal + p;

            for (int v = 0; v < vectors; ++v)
                peak[v] = load<Vector> (peaks + p + v * lanes);

            for (const int array : evenArrays)
                for (int v = 0; v < vectors; ++v)
                    peak[v] = larger (peak[v], magnitude (load<Vector> (o + stride * (std::size_t) array + v * lanes)));

            for (int j = 0; j < numLastJobs; ++j)
            {
                Vector sum[vectors] {};

                for (const auto& tap : lastJobs[j].taps)
                    for (int v = 0; v < vectors; ++v)
                        sum[v] += tap.coefficient * (load<Vector> (o + tap.a + v * lanes) + load<Vector> (o + tap.b + v * lanes));

                for (int v = 0; v < vectors; ++v)
                    peak[v] = larger (peak[v], magnitude (sum[v]));
            }

            for (int v = 0; v < vectors; ++v)
                store (peaks + p + v * lanes, peak[v]);
        }
    }

    int roundUp (int frames)
    {
        return (frames + group - 1) / group * group;
    }

    /** Everything a chunk of one channel needs. */
    struct ChannelWork
    {
        float* arrays; // array 0's position of the chunk's first new frame
        int numFrames;
        bool stale;
        float* peaks;
    };

    template <typename Vector>
    MURLANE_INLINE void runChannel (const ChannelWork& w)
    {
        const auto& jobs = compiledJobs();
        std::size_t first = 0;

        for (; first < jobs.size() && jobs[first].output >= 0; ++first)
        {
            const auto& job = jobs[first];
            const int extra = w.stale ? staleFrames : 0;
            runJob<Vector> (w.arrays + job.output - job.lag - extra, job.taps.data(), job.taps.size(), roundUp (w.numFrames + extra));
        }

        runLastStage<Vector> (w.peaks, w.arrays - TruePeakDetector::delayFrames, jobs.data() + first, (int) (jobs.size() - first),
                              roundUp (w.numFrames));
    }

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define MURLANE_TRUE_PEAK_AVX2 1

    __attribute__ ((target ("avx2"))) void runChannelAvx2 (const ChannelWork& work)
    {
        runChannel<Floats8> (work);
    }

    bool avx2Allowed = true;

    bool hasAvx2()
    {
        static const bool has = __builtin_cpu_supports ("avx2") != 0;
        return has && avx2Allowed;
    }
#endif

    void runChannelPortable (const ChannelWork& work)
    {
        runChannel<Floats4> (work);
    }

    void run (const ChannelWork& work)
    {
#if MURLANE_TRUE_PEAK_AVX2
        if (hasAvx2())
            return runChannelAvx2 (work);
#endif
        runChannelPortable (work);
    }

    /** The filters' sums of absolute weights, the largest over the 16
        points: how much larger than its samples' magnitudes a peak can be. */
    float computeLargestGain()
    {
        // The response of every point to an impulse, in double precision,
        // array by array as the detector computes them.
        constexpr int frames = 4 * TruePeakDetector::reachFrames;
        std::vector<std::vector<double>> stored (storedArrays, std::vector<double> (frames, 0.0));
        stored[0][frames / 2] = 1.0;
        std::vector<std::vector<double>> lastPoints;

        for (const auto& job : plan().jobs)
        {
            std::vector<double> out ((size_t) frames, 0.0);

            for (int n = 0; n < frames; ++n)
                for (const auto& tap : job.taps)
                {
                    const int a = n + tap.frameA, b = n + tap.frameB;
                    const double x = (a >= 0 && a < frames ? stored[(size_t) tap.arrayA][(size_t) a] : 0.0)
                        + (b >= 0 && b < frames ? stored[(size_t) tap.arrayB][(size_t) b] : 0.0);
                    out[(size_t) n] += (double) tap.coefficient * x;
                }

            if (job.output >= 0)
                stored[(size_t) job.output] = out;
            else
                lastPoints.push_back (out);
        }

        double largest = 0.0;

        const auto sumOf = [] (const std::vector<double>& response) {
            double sum = 0.0;
            for (const double x : response)
                sum += std::abs (x);
            return sum;
        };

        for (const int array : plan().evenArrays)
            largest = std::max (largest, sumOf (stored[(size_t) array]));

        for (const auto& response : lastPoints)
            largest = std::max (largest, sumOf (response));

        return (float) largest;
    }

} // namespace

TruePeakDetector::TruePeakDetector (int numChannels)
    : channels (std::max (1, numChannels))
{
    compiledJobs(); // made before the first chunk, once
    store.assign ((std::size_t) channels * storedArrays * stride, 0.0f);
    peaks.assign ((std::size_t) maxChunkFrames, 0.0f);
}

float* TruePeakDetector::inputFor (int channel) noexcept
{
    return store.data() + (std::size_t) channel * storedArrays * stride + origin + historyFrames;
}

const float* TruePeakDetector::detect (int numFrames)
{
    std::fill (peaks.begin(), peaks.begin() + roundUp (numFrames), 0.0f);

    for (int c = 0; c < channels; ++c)
        run ({ inputFor (c), numFrames, stale, peaks.data() });

    stale = false;
    advance (numFrames);
    return peaks.data();
}

void TruePeakDetector::skip (int numFrames)
{
    stale = true;
    advance (numFrames);
}

void TruePeakDetector::advance (int numFrames)
{
    origin += (std::size_t) numFrames;

    // Room for the next chunk and its padding; else the history goes back
    // to the start of every array.
    if (origin + (std::size_t) (historyFrames + maxChunkFrames + paddingFrames) <= stride)
        return;

    for (std::size_t a = 0; a < (std::size_t) channels * storedArrays; ++a)
    {
        float* array = store.data() + a * stride;
        std::memmove (array, array + origin, (std::size_t) historyFrames * sizeof (float));
    }

    origin = 0;
}

float TruePeakDetector::largestGain()
{
    static const float gain = computeLargestGain();
    return gain;
}

void TruePeakDetector::allowAvx2 (bool allowed)
{
#if MURLANE_TRUE_PEAK_AVX2
    avx2Allowed = allowed;
#else
    (void) allowed;
#endif
}

const char* TruePeakDetector::codePath()
{
#if MURLANE_TRUE_PEAK_AVX2
    return hasAvx2() ? "AVX2" : "SSE2";
#else
    return "generic";
#endif
}

} // namespace murlane::loudness
