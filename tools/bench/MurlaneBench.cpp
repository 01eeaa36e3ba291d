// Speed of the voice chain, in nanoseconds per stereo frame at 48 kHz in
// "Medium", measured three ways on the same synthetic speech:
//   cells      the chain's cells called directly, no processor around them
//   processor  MurlaneAudioProcessor::processBlock at several block sizes
//   vst3       the built VST3 plug-in, loaded through JUCE's VST3 hosting
//   cells-libm the same cells with the C library's atanf and sinf in the two
//              per-sample shapers, as before the chain had its own correctly
//              rounded functions (for comparison only; not bit-exact)
//   cells-floor the same cells with the two shapers' functions left out (the
//              limiter passes its input, the shaper only scales): what the
//              rest of the chain costs (for comparison only; not the sound)
// and beside them the noise reduction that --denoise and the live program's
// switch put in front of the chain (denoise/NoiseReduction, stereo, in
// blocks of 512 frames).
// After the run the overhead of each way relative to the bare cells is
// printed as a ratio of medians (or of single runs without repetitions), and
// what the noise reduction adds to the processor (a render with --denoise to
// a plain one, file reading, writing and measuring left out).

#include "denoise/NoiseReduction.h"
#include "plugin/ModeTable.h"
#include "plugin/MurlaneAudioProcessor.h"
#include "plugin/VoiceChain.h"
#include "tools/voice/VoiceSignal.h"

#include "CollectingReporter.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <math.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr double benchRate = 48000.0;
constexpr int mediumMode = 2;
constexpr float mediumValue = 2.0f / 9.0f;
constexpr int cellsChunk = 512;
constexpr int vst3Block = 512;
const char* const perFrame = "per_frame";

const murlane::voice::VoiceSignal& voice()
{
    // About 4 seconds, longer than the processor's 65536-frame refresh period.
    static const auto signal = murlane::voice::VoiceSignal::make (196608);
    return signal;
}

enum class Shapers
{
    own,             // the chain as built
    cLibraryMath,    // atanLimit and sineShape on the C library's atanf and sinf
    withoutFunctions // atanLimit passes its input, sineShape only clamps and scales
};

/** The per-frame work of the processor in a mode: the voice chain over cells of its own. */
template <Shapers shapers = Shapers::own>
class CellChain
{
public:
    CellChain (double rate, int modeIndex)
    {
        chain.loadSettings (murlane::settingsForMode (modeIndex), rate, static_cast<float> (rate));
    }

    void process (float& left, float& right) noexcept
    {
        if constexpr (shapers == Shapers::own)
            chain.process (left, right);
        else
            processWithCLibraryShapers (left, right);
    }

    /** Runs frames, with denormals flushed as the processor's sample driver does. */
    void run (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numFrames) noexcept
    {
        juce::ScopedNoDenormals noDenormals;

        for (int i = 0; i < numFrames; ++i)
        {
            float l = inLeft[i];
            float r = inRight[i];
            process (l, r);
            outLeft[i] = l;
            outRight[i] = r;
        }
    }

private:
    static float atanLimitCLibrary (float d) noexcept
    {
        if constexpr (shapers == Shapers::withoutFunctions)
            return d;

        return atanf (50.0f * d) * 0.02f;
    }

    static float sineShapeCLibrary (float z) noexcept
    {
        z = z < -1.5707964f ? -1.5707964f : z;
        z = 1.5707964f < z ? 1.5707964f : z;
        if constexpr (shapers == Shapers::withoutFunctions)
            return z * 0.9885f;

        return sinf (z) * 0.9885f;
    }

    /** VoiceChain::process step for step, with the two shapers on the C library. */
    void processWithCLibraryShapers (float& left, float& right) noexcept
    {
        const float hL = highPassLeft.processSingleSampleRaw (left);
        const float hR = highPassRight.processSingleSampleRaw (right);
        const float gL = gate.gateStep (murlane::Channel::left, hL);
        const float gR = gate.gateStep (murlane::Channel::right, hR);
        const float S = (gL - gR) * 0.5f;
        const float T = gR + gL;
        const float mL = (S + T) * 0.75f;
        const float mR = (T - S) * 0.75f;
        float aL = mL, aR = mR;
        highPeak.process (aL, aR);
        float bL = mL, bR = mR;
        lowPeak.process (bL, bR);
        const float yL = atanLimitCLibrary (aL - mL) + bL;
        const float yR = atanLimitCLibrary (aR - mR) + bR;
        const float zL = compressor.compressStep (murlane::Channel::left, yL);
        const float zR = compressor.compressStep (murlane::Channel::right, yR);
        left = sineShapeCLibrary (zL);
        right = sineShapeCLibrary (zR);
    }

    juce::IIRFilter highPassLeft, highPassRight;
    murlane::StereoGainCell gate, compressor;
    murlane::StereoPeakFilter highPeak, lowPeak;
    murlane::VoiceChain chain { highPassLeft, highPassRight, gate, highPeak, lowPeak, compressor };
};

void copyBlock (const murlane::voice::VoiceSignal& signal, std::size_t start, juce::AudioBuffer<float>& buffer)
{
    const auto n = (std::size_t) buffer.getNumSamples();
    std::memcpy (buffer.getWritePointer (0), signal.left.data() + start, n * sizeof (float));
    std::memcpy (buffer.getWritePointer (1), signal.right.data() + start, n * sizeof (float));
}

std::size_t nextStart (std::size_t start, int blockSize, std::size_t length)
{
    start += (std::size_t) blockSize;
    return start + (std::size_t) blockSize > length ? 0 : start;
}

void setPerFrameCounter (benchmark::State& state, int framesPerIteration)
{
    state.counters[perFrame] = benchmark::Counter (framesPerIteration,
                                                   benchmark::Counter::kIsIterationInvariantRate
                                                       | benchmark::Counter::kInvert);
}

//==============================================================================
/** The built VST3 plug-in, loaded once for the whole run on the message thread. */
struct HostedPlugin
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;

    static HostedPlugin& get()
    {
        static HostedPlugin plugin;
        return plugin;
    }

    void load()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, MURLANE_VST3_BUNDLE);

        if (found.isEmpty())
        {
            error = "no plug-in found in " MURLANE_VST3_BUNDLE;
            return;
        }

        juce::String message;
        instance = format.createInstanceFromDescription (*found[0], benchRate, vst3Block, message);

        if (instance == nullptr)
        {
            error = "could not create the plug-in: " + message;
            return;
        }

        instance->setPlayConfigDetails (2, 2, benchRate, vst3Block);
        instance->prepareToPlay (benchRate, vst3Block);

        if (instance->getTotalNumInputChannels() != 2 || instance->getTotalNumOutputChannels() != 2)
        {
            error = "the plug-in is not stereo in and out";
            instance.reset();
            return;
        }

        auto* mode = instance->getParameters()[0];
        mode->setValueNotifyingHost (mediumValue);

        // The value reaches the plug-in with the next block.
        juce::AudioBuffer<float> buffer (2, vst3Block);
        juce::MidiBuffer midi;
        buffer.clear();
        instance->processBlock (buffer, midi);

        if (mode->getCurrentValueAsText() != "Medium")
        {
            error = "the plug-in's mode is \"" + mode->getCurrentValueAsText() + "\", not \"Medium\"";
            instance.reset();
        }
    }

    void unload()
    {
        if (instance != nullptr)
            instance->releaseResources();

        instance.reset();
    }
};

//==============================================================================
template <Shapers shapers>
void BM_Cells (benchmark::State& state)
{
    const auto& signal = voice();
    CellChain<shapers> chain (benchRate, mediumMode);
    std::vector<float> outLeft (cellsChunk), outRight (cellsChunk);
    std::size_t start = 0;

    for (auto _ : state)
    {
        chain.run (signal.left.data() + start, signal.right.data() + start, outLeft.data(), outRight.data(), cellsChunk);
        benchmark::DoNotOptimize (outLeft.data());
        benchmark::DoNotOptimize (outRight.data());
        benchmark::ClobberMemory();
        start = nextStart (start, cellsChunk, signal.size());
    }

    setPerFrameCounter (state, cellsChunk);
}

void BM_ProcessBlock (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    const auto& signal = voice();

    MurlaneAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, benchRate, blockSize);
    processor.prepareToPlay (benchRate, blockSize);
    processor.getModeParameter().setValueNotifyingHost (mediumValue);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::size_t start = 0;

    copyBlock (signal, start, buffer);
    processor.processBlock (buffer, midi);

    if (processor.getModeIndexInForce() != mediumMode)
    {
        state.SkipWithError ("the processor is not in \"Medium\"");
        return;
    }

    for (auto _ : state)
    {
        start = nextStart (start, blockSize, signal.size());
        copyBlock (signal, start, buffer);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    setPerFrameCounter (state, blockSize);
}

void BM_Denoise (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    const auto& signal = voice();
    murlane::denoise::NoiseReduction stage (benchRate, 2);
    juce::AudioBuffer<float> buffer (2, blockSize);
    std::size_t start = 0;

    for (auto _ : state)
    {
        copyBlock (signal, start, buffer);
        stage.process (buffer.getArrayOfReadPointers(), buffer.getArrayOfWritePointers(), blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
        start = nextStart (start, blockSize, signal.size());
    }

    setPerFrameCounter (state, blockSize);
}

void BM_Vst3 (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    auto& plugin = HostedPlugin::get();

    if (plugin.instance == nullptr)
    {
        state.SkipWithError (plugin.error.isEmpty() ? "the plug-in is not loaded" : plugin.error.toRawUTF8());
        return;
    }

    const auto& signal = voice();
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::size_t start = 0;

    for (auto _ : state)
    {
        copyBlock (signal, start, buffer);
        plugin.instance->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
        start = nextStart (start, blockSize, signal.size());
    }

    setPerFrameCounter (state, blockSize);
}

//==============================================================================
/**
    Before anything is timed: the three ways must compute the same samples,
    otherwise the ratios compare different work. Each starts from fresh state
    and runs the same frames; the outputs must agree bit for bit.
*/
bool sameOutputEverywhere (juce::AudioPluginInstance* plugin)
{
    constexpr int block = 512;
    constexpr int blocks = 24;
    const auto& signal = voice();

    CellChain<> chain (benchRate, mediumMode);
    MurlaneAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, benchRate, block);
    processor.getModeParameter().setValueNotifyingHost (mediumValue);

    std::vector<float> cellsLeft (block), cellsRight (block);
    juce::AudioBuffer<float> processorBuffer (2, block), pluginBuffer (2, block);
    juce::MidiBuffer midi;
    bool same = true;

    // The plug-in has had one silent block since it was created; so do the others.
    const std::vector<float> silence (block, 0.0f);
    chain.run (silence.data(), silence.data(), cellsLeft.data(), cellsRight.data(), block);
    processorBuffer.clear();
    processor.processBlock (processorBuffer, midi);

    auto compare = [&same] (const char* what, const float* expected, const float* actual, int frame0) {
        for (int i = 0; i < block && same; ++i)
        {
            if (std::memcmp (expected + i, actual + i, sizeof (float)) != 0)
            {
                std::fprintf (stderr, "murlane-bench: %s differs from the cells at frame %d (%.9g, not %.9g)\n",
                              what, frame0 + i, (double) actual[i], (double) expected[i]);
                same = false;
            }
        }
    };

    for (int b = 0; b < blocks && same; ++b)
    {
        const auto start = (std::size_t) (b * block);
        chain.run (signal.left.data() + start, signal.right.data() + start, cellsLeft.data(), cellsRight.data(), block);

        copyBlock (signal, start, processorBuffer);
        processor.processBlock (processorBuffer, midi);
        compare ("processBlock (left)", cellsLeft.data(), processorBuffer.getReadPointer (0), (int) start);
        compare ("processBlock (right)", cellsRight.data(), processorBuffer.getReadPointer (1), (int) start);

        if (plugin != nullptr)
        {
            copyBlock (signal, start, pluginBuffer);
            plugin->processBlock (pluginBuffer, midi);
            compare ("the VST3 (left)", cellsLeft.data(), pluginBuffer.getReadPointer (0), (int) start);
            compare ("the VST3 (right)", cellsRight.data(), pluginBuffer.getReadPointer (1), (int) start);
        }
    }

    return same;
}

//==============================================================================
void printSummary (const CollectingReporter& results)
{
    const double cells = results.nsPerFrame ("cells/medium");

    struct Line
    {
        const char* label;
        std::string name;
    };

    const Line lines[] { { "(a) cells alone            ", "cells/medium" },
                         { "(a') cells, C library atanf/sinf", "cells-libm/medium" },
                         { "(a'') cells without the functions", "cells-floor/medium" },
                         { "(b) processBlock, block 32 ", "processor/medium/32" },
                         { "(b) processBlock, block 512", "processor/medium/512" },
                         { "(b) processBlock, block 4096", "processor/medium/4096" },
                         { "(c) hosted VST3, block 512 ", "vst3/medium/512" },
                         { "(d) noise reduction, block 512", "denoise/512" } };

    std::printf ("\nns per stereo frame (48 kHz, \"Medium\"), medians; ratio to (a):\n");

    for (const auto& line : lines)
    {
        const double ns = results.nsPerFrame (line.name);

        if (ns < 0.0)
            continue;

        if (cells > 0.0)
            std::printf ("  %-30s %8.2f ns   x %.3f\n", line.label, ns, ns / cells);
        else
            std::printf ("  %-30s %8.2f ns\n", line.label, ns);
    }

    const double processor = results.nsPerFrame ("processor/medium/512"), denoise = results.nsPerFrame ("denoise/512");

    if (processor > 0.0 && denoise > 0.0)
        std::printf ("  the noise reduction in front of the processor, to the processor alone ((b 512 + d) / b 512): x %.3f\n",
                     (processor + denoise) / processor);

    const double cellsLibm = results.nsPerFrame ("cells-libm/medium");

    if (cells > 0.0 && cellsLibm > 0.0)
        std::printf ("  cells with the own functions / with the C library's: x %.3f\n", cells / cellsLibm);

    double load[3] {};

    if (getloadavg (load, 3) == 3)
        std::printf ("  load average after the run: %.2f %.2f %.2f on %d cores\n",
                     load[0], load[1], load[2], juce::SystemStats::getNumCpus());
}

} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser; // the main thread is the message thread

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RegisterBenchmark ("cells/medium", BM_Cells<Shapers::own>);
    benchmark::RegisterBenchmark ("cells-libm/medium", BM_Cells<Shapers::cLibraryMath>);
    benchmark::RegisterBenchmark ("cells-floor/medium", BM_Cells<Shapers::withoutFunctions>);
    benchmark::RegisterBenchmark ("processor/medium", BM_ProcessBlock)->Arg (32)->Arg (512)->Arg (4096);
    benchmark::RegisterBenchmark ("vst3/medium", BM_Vst3)->Arg (vst3Block);
    benchmark::RegisterBenchmark ("denoise", BM_Denoise)->Arg (512);

    auto& plugin = HostedPlugin::get();
    plugin.load();

    if (plugin.instance == nullptr)
        std::fprintf (stderr, "murlane-bench: %s\n", plugin.error.toRawUTF8());

    const bool same = sameOutputEverywhere (plugin.instance.get());

    CollectingReporter reporter (*benchmark::CreateDefaultDisplayReporter(), perFrame);
    benchmark::RunSpecifiedBenchmarks (&reporter);
    printSummary (reporter);

    plugin.unload();
    benchmark::Shutdown();

    return same && ! reporter.anyFailed() && plugin.error.isEmpty() ? 0 : 1;
}
