#pragma once

// The ports of the noise reduction's LV2 plug-in, by index. dsp.ttl.in
// describes the same ports (the tests read it back through lilv and compare).

#include <cstdint>

namespace murlane::denoise::lv2
{

enum Port : std::uint32_t
{
    audioIn1 = 0,  // "audio_in_1" (left, or the one channel)
    audioIn2 = 1,  // "audio_in_2" (right; optional)
    audioOut1 = 2, // "audio_out_1"
    audioOut2 = 3, // "audio_out_2" (optional)
    enabled = 4,   // "enabled" (lv2:enabled): 1 reduces the noise, 0 passes the input through
    strong = 5,    // "strong": 1 pushes the noise further down
    latency = 6,   // "latency" (lv2:latency, output): the frames the output lags the input
    portCount = 7
};

} // namespace murlane::denoise::lv2
