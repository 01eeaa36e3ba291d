// Speed of the settings document with many attributes: loading a saved
// state and saving it, for documents of 1,000 to 100,000 attributes whose
// names arrive in no order. Both take time about linear in the size
// (Google Benchmark's fitted complexity is printed after each family).

#include "plugin/MurlaneAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{

juce::MemoryBlock documentWithAttributes (int count)
{
    std::vector<int> order ((size_t) count);

    for (int i = 0; i < count; ++i)
        order[(size_t) i] = i;

    std::shuffle (order.begin(), order.end(), std::mt19937 (7));

    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings mode=\"0.3333\"";

    for (auto i : order)
        text << " a" << juce::String (i).paddedLeft ('0', 6) << "=\"v" << juce::String (i) << "\"";

    text << "/>";

    juce::MemoryOutputStream block;
    block.writeInt (0x21324356); // the magic number of JUCE's binary XML framing
    block.writeInt ((int) text.getDataSize());
    block.write (text.getData(), text.getDataSize());
    block.writeByte (0);
    return block.getMemoryBlock();
}

void BM_LoadSettings (benchmark::State& state)
{
    const auto count = (int) state.range (0);
    const auto document = documentWithAttributes (count);
    MurlaneAudioProcessor processor;

    for (auto _ : state)
        processor.setStateInformation (document.getData(), (int) document.getSize());

    state.SetComplexityN (count);
    state.SetBytesProcessed ((std::int64_t) state.iterations() * (std::int64_t) document.getSize());
}

void BM_SaveSettings (benchmark::State& state)
{
    const auto count = (int) state.range (0);
    const auto document = documentWithAttributes (count);
    MurlaneAudioProcessor processor;
    processor.setStateInformation (document.getData(), (int) document.getSize());
    juce::MemoryBlock saved;

    for (auto _ : state)
    {
        processor.getStateInformation (saved);
        benchmark::DoNotOptimize (saved.getData());
    }

    state.SetComplexityN (count);
    state.SetBytesProcessed ((std::int64_t) state.iterations() * (std::int64_t) saved.getSize());
}

} // namespace

BENCHMARK (BM_LoadSettings)->Name ("state/load")->RangeMultiplier (10)->Range (1000, 100000)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (BM_SaveSettings)->Name ("state/save")->RangeMultiplier (10)->Range (1000, 100000)->Unit (benchmark::kMillisecond)->Complexity();
