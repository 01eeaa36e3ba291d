#pragma once

// Output hashes pinned for fixed inputs: the processor (and the plug-in built
// from it, on any platform) must reproduce them bit for bit. No JUCE and no
// test framework: the Windows test program includes it too.
//
// Processor cases. For each rate and each first mode below: a fresh
// processor, stereo in and out, the host rate set to `rate` and the mode
// parameter to the first mode's value before the first block; input
// fixedsignals::Programme::make (rate, left, right) (100,000 frames), fed in
// blocks of `blockSize` frames (the last one shorter); just before block
// `changeBlock` the parameter is set to the second mode's value. The hash is
// outputhash::OutputHash over the output, interleaved left, right per frame.
//
// Renderer cases. The programme at 48 kHz, written as a stereo 32-bit float
// WAV file, rendered by murlane-render --mode <name> (default block size 512)
// into a 32-bit float WAV file; the hash is taken over its samples the same way.
//
// Adding a case: add a row below with hash 0, run the test that reads this
// table (tests/chain/PinnedHashTest.cpp, tests/tools/RenderHashTest.cpp); it
// fails and prints the row with the hash it computed, which is pinned after
// checking why the output is what it is. The hashes change whenever the
// chain's arithmetic or the programme changes: renew them only for such a change.

#include <cstdint>

namespace murlane::pinned
{

constexpr int blockSize = 512;
constexpr int changeBlock = 98; // the change comes before frame 50,176

struct Mode
{
    const char* name;
    float value; // the mode parameter's normalised value
};

constexpr Mode modes[] { { "bypass", 0.0f }, { "Gentle", 1.0f / 9.0f }, { "Medium", 2.0f / 9.0f }, { "Powerful", 3.0f / 9.0f } };

struct ProcessorCase
{
    std::uint32_t rate;
    int firstMode, secondMode; // indices into modes
    std::uint64_t hash;
};

constexpr ProcessorCase processorCases[] {
    { 44100, 0, 1, 0xb243d3893a21c4dfull },
    { 44100, 1, 2, 0xdc1b566be0133be9ull },
    { 44100, 2, 3, 0x287493b3c3c23e22ull },
    { 44100, 3, 0, 0xd436c7d40cbf7097ull },
    { 48000, 0, 1, 0x62ba417d0413d6e5ull },
    { 48000, 1, 2, 0xeda1f828e15d4a8aull },
    { 48000, 2, 3, 0x1c2f097c444908e5ull },
    { 48000, 3, 0, 0xe08aef75a7c26bf3ull },
    { 96000, 0, 1, 0xb7d15cb33b49ae2eull },
    { 96000, 1, 2, 0x8dd07b73e8debceeull },
    { 96000, 2, 3, 0x52aaddf10572d368ull },
    { 96000, 3, 0, 0xceaa5992a3ea6c31ull },
};

constexpr std::uint32_t rendererRate = 48000;

struct RendererCase
{
    int mode; // index into modes, passed to the renderer by name
    std::uint64_t hash;
};

constexpr RendererCase rendererCases[] {
    { 0, 0x04f12a983994341eull },
    { 1, 0x22b9ab16cd98abd0ull },
    { 2, 0x99c77fa92513d028ull },
    { 3, 0x6c0f877e3bd068edull },
};

} // namespace murlane::pinned
