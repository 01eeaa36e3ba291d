// Speed of the renderer's loudness code, in nanoseconds per stereo frame at
// 48 kHz on the benchmark's speech take, blocks of 512 frames (4096 for one
// meter line), beside the voice chain that a render runs anyway:
//   chain            the voice chain in "Medium", frame by frame (the work
//                    of a render's processor, without the processor around it)
//   levels           a separate sample peak and RMS pass, as renders made
//                    before the meter took the levels into its own pass (the
//                    baseline the summary's "today" still names)
//   meter            LoudnessMeter without the true peak (loudness, range,
//                    sample peak and RMS in one pass), planar or interleaved
//   meter+truepeak   LoudnessMeter with the true peak (TruePeakMeter)
//   meter-integrated LoudnessMeter without the loudness range
//   truepeak         TruePeakDetector on every interval (what the limiter
//                    runs where the signal comes near the ceiling), and
//                    TruePeakMeter (the maximum only: stretches that cannot
//                    beat it are not looked at)
//   forecast         LimitingForecast (with a target, the pass that measures
//                    the chain's output: its loudness and the limiting)
//   limiter          TruePeakLimiter with +12 dB (limiting most of the time)
//                    and with -12 dB (never limiting), each measuring the
//                    true peak of its output
// After the run: each as a ratio to the chain, the cost of the true peak
// over the meter, what measuring input and output adds to the chain, without
// and with the true peak, and what --target costs beside a plain render (file
// reading and writing left out).

#include "plugin/ModeTable.h"
#include "plugin/VoiceChain.h"
#include "tools/render/loudness/LimitingForecast.h"
#include "tools/render/loudness/LoudnessMeter.h"
#include "tools/render/loudness/TruePeakDetector.h"
#include "tools/render/loudness/TruePeakLimiter.h"
#include "tools/render/loudness/TruePeakMeter.h"
#include "tools/voice/VoiceSignal.h"

#include "CollectingReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

constexpr double benchRate = 48000.0;
constexpr int mediumMode = 2;
const char* const perFrame = "per_frame";

const murlane::voice::VoiceSignal& voice()
{
    static const auto signal = murlane::voice::VoiceSignal::make (196608);
    return signal;
}

void setPerFrameCounter (benchmark::State& state, std::size_t framesPerIteration)
{
    state.counters[perFrame] = benchmark::Counter ((double) framesPerIteration,
                                                   benchmark::Counter::kIsIterationInvariantRate
                                                       | benchmark::Counter::kInvert);
}

/** Calls work (pointers to both channels at a block start, block length)
    over the whole take, block by block, once per iteration. */
template <typename Work>
void overTheTake (benchmark::State& state, int block, Work&& work)
{
    const auto& take = voice();
    const auto frames = take.size() / (std::size_t) block * (std::size_t) block;

    for (auto _ : state)
        for (std::size_t start = 0; start < frames; start += (std::size_t) block)
        {
            const float* channels[] = { take.left.data() + start, take.right.data() + start };
            work (channels, block);
        }

    setPerFrameCounter (state, frames);
}

/** The voice chain over cells of its own, as the processor keeps them. */
struct Chain
{
    juce::IIRFilter highPassLeft, highPassRight;
    murlane::StereoGainCell gate, compressor;
    murlane::StereoPeakFilter highPeak, lowPeak;
    murlane::VoiceChain chain { highPassLeft, highPassRight, gate, highPeak, lowPeak, compressor };
};

void BM_Chain (benchmark::State& state)
{
    Chain cells;
    auto& chain = cells.chain;
    chain.loadSettings (murlane::settingsForMode (mediumMode), benchRate, (float) benchRate);
    float sink = 0.0f;

    overTheTake (state, 512, [&] (const float* const* in, int n) {
        juce::ScopedNoDenormals noDenormals;

        for (int i = 0; i < n; ++i)
        {
            float left = in[0][i], right = in[1][i];
            chain.process (left, right);
            sink += left;
        }
    });

    benchmark::DoNotOptimize (sink);
}

void BM_Levels (benchmark::State& state)
{
    float peak = 0.0f;
    double sumOfSquares = 0.0;

    // As the renderer's summary gathered them before the meter did.
    overTheTake (state, (int) state.range (0), [&] (const float* const* in, int n) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                peak = std::max (peak, std::abs (in[c][i]));
                sumOfSquares += (double) in[c][i] * (double) in[c][i];
            }
    });

    benchmark::DoNotOptimize (peak);
    benchmark::DoNotOptimize (sumOfSquares);
}

template <bool truePeak>
void BM_Meter (benchmark::State& state)
{
    murlane::loudness::LoudnessMeter meter (2, benchRate, truePeak);
    overTheTake (state, (int) state.range (0), [&] (const float* const* in, int n) { meter.addPlanar (in, n); });
    benchmark::DoNotOptimize (meter.figures());
}

void BM_MeterIntegrated (benchmark::State& state)
{
    murlane::loudness::LoudnessMeter meter (2, benchRate, false, false);
    overTheTake (state, (int) state.range (0), [&] (const float* const* in, int n) { meter.addPlanar (in, n); });
    benchmark::DoNotOptimize (meter.figures());
}

void BM_TruePeakDetector (benchmark::State& state)
{
    murlane::loudness::TruePeakDetector detector (2);
    float highest = 0.0f;

    overTheTake (state, (int) state.range (0), [&] (const float* const* in, int n) {
        std::copy (in[0], in[0] + n, detector.inputFor (0));
        std::copy (in[1], in[1] + n, detector.inputFor (1));
        const float* peaks = detector.detect (n);
        highest = std::max (highest, *std::max_element (peaks, peaks + n));
    });

    benchmark::DoNotOptimize (highest);
}

void BM_TruePeakMeter (benchmark::State& state)
{
    murlane::loudness::TruePeakMeter meter (2);
    overTheTake (state, (int) state.range (0), [&] (const float* const* in, int n) { meter.addPlanar (in, n); });
    benchmark::DoNotOptimize (meter.truePeakDbtp());
}

void BM_Forecast (benchmark::State& state)
{
    murlane::loudness::LimitingForecast forecast (2, benchRate, -1.0);
    overTheTake (state, (int) state.range (0), [&] (const float* const* in, int n) { forecast.addPlanar (in, n); });
    benchmark::DoNotOptimize (forecast.loudnessChangeDb (12.0));
}

void BM_MeterInterleaved (benchmark::State& state)
{
    const int block = (int) state.range (0);
    murlane::loudness::LoudnessMeter meter (2, benchRate, false);

    // The interleaving is the caller's (a file reader's) work: done outside the timing.
    const auto& take = voice();
    std::vector<float> whole (2 * take.size());

    for (std::size_t i = 0; i < take.size(); ++i)
    {
        whole[2 * i] = take.left[i];
        whole[2 * i + 1] = take.right[i];
    }

    const auto frames = take.size() / (std::size_t) block * (std::size_t) block;

    for (auto _ : state)
        for (std::size_t start = 0; start < frames; start += (std::size_t) block)
            meter.addInterleaved (whole.data() + 2 * start, block);

    setPerFrameCounter (state, frames);
    benchmark::DoNotOptimize (meter.figures());
}

void BM_Limiter (benchmark::State& state)
{
    const double gainDb = (double) state.range (1);
    murlane::loudness::TruePeakLimiter limiter (2, benchRate, gainDb, -1.0);
    const auto block = (std::size_t) state.range (0);
    std::vector<float> left (block), right (block);
    float* out[] = { left.data(), right.data() };

    overTheTake (state, (int) state.range (0), [&] (const float* const* in, int n) {
        benchmark::DoNotOptimize (limiter.process (in, out, n));
    });

    state.counters["reduction_db"] = limiter.deepestReductionDb();
}

void printSummary (const CollectingReporter& results)
{
    const double chain = results.nsPerFrame ("chain/medium");
    const double levels = results.nsPerFrame ("levels/512");
    const double meter = results.nsPerFrame ("meter/512");
    const double withPeak = results.nsPerFrame ("meter+truepeak/512");

    const double forecast = results.nsPerFrame ("forecast/512");
    const double limiter = results.nsPerFrame ("limiter/512/12");

    const char* const names[] = { "chain/medium", "levels/512", "meter/512", "meter/4096", "meter-interleaved/512", "meter+truepeak/512",
                                  "meter-integrated/512", "truepeak-detector/256", "truepeak-meter/512", "forecast/512",
                                  "limiter/512/12", "limiter/512/-12" };

    std::printf ("\nns per stereo frame (48 kHz), medians; ratio to the chain (true peak on the %s path):\n",
                 murlane::loudness::TruePeakDetector::codePath());

    for (const auto* name : names)
        if (const double ns = results.nsPerFrame (name); ns >= 0.0)
            std::printf ("  %-24s %8.2f ns   x %.3f\n", name, ns, chain > 0.0 ? ns / chain : 0.0);

    if (chain > 0.0 && levels >= 0.0 && meter > 0.0 && withPeak > 0.0)
    {
        // The baseline: the chain with a level pass over input and output.
        const double today = chain + 2.0 * levels;
        std::printf ("  the true peak costs the meter x %.3f\n", withPeak / meter);
        std::printf ("  chain with input and output measured, to today's chain with two level passes:\n");
        std::printf ("    without the true peak x %.3f, with it x %.3f (file reading and writing left out)\n",
                     (chain + 2.0 * meter) / today, (chain + 2.0 * withPeak) / today);
    }

    if (chain > 0.0 && meter > 0.0 && forecast > 0.0 && limiter > 0.0)
    {
        // --target: the input measured; the chain's output measured and its
        // limiting forecast; then rendered through the limiter (which
        // measures the true peak of what it gives out) and measured.
        const double target = meter + (chain + forecast) + (chain + limiter + meter);
        std::printf ("  --target (three passes, two renders), to a plain render measuring input and output: x %.3f\n",
                     target / (chain + 2.0 * meter));
    }

    if (double load[3] {}; getloadavg (load, 3) == 3)
        std::printf ("  load average after the run: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
}

} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RegisterBenchmark ("chain/medium", BM_Chain);
    benchmark::RegisterBenchmark ("levels", BM_Levels)->Arg (512);
    benchmark::RegisterBenchmark ("meter", BM_Meter<false>)->Arg (512)->Arg (4096);
    benchmark::RegisterBenchmark ("meter-interleaved", BM_MeterInterleaved)->Arg (512);
    benchmark::RegisterBenchmark ("meter+truepeak", BM_Meter<true>)->Arg (512);
    benchmark::RegisterBenchmark ("meter-integrated", BM_MeterIntegrated)->Arg (512);
    benchmark::RegisterBenchmark ("truepeak-detector", BM_TruePeakDetector)->Arg (256);
    benchmark::RegisterBenchmark ("truepeak-meter", BM_TruePeakMeter)->Arg (512);
    benchmark::RegisterBenchmark ("forecast", BM_Forecast)->Arg (512);
    benchmark::RegisterBenchmark ("limiter", BM_Limiter)->Args ({ 512, 12 })->Args ({ 512, -12 });

    CollectingReporter reporter (*benchmark::CreateDefaultDisplayReporter(), perFrame);
    benchmark::RunSpecifiedBenchmarks (&reporter);
    printSummary (reporter);
    benchmark::Shutdown();

    return reporter.anyFailed() ? 1 : 0;
}
