// The noise reduction as an LV2 plug-in of its own (its name and URI are set
// in plugin/Identity.cmake), for hosts that put it in front of the voice
// effect: PipeWire's filter chain, lv2apply, jalv, a workstation.
//
// Stereo, or mono when a host leaves the second channel's ports unconnected
// (both are optional). "enabled" off passes the input through with the same
// latency, so switching is seamless; "latency" reports the delay to the host.
// run() allocates nothing, takes no lock and makes no system call.

#include "DenoiseLv2Ports.h"
#include "denoise/NoiseReduction.h"

#include <lv2/core/lv2.h>

#include <algorithm>

namespace
{

using murlane::denoise::NoiseReduction;
using murlane::denoise::Strength;
namespace ports = murlane::denoise::lv2;

struct Instance
{
    explicit Instance (double rate) : stage (rate, NoiseReduction::maxChannels) {}

    NoiseReduction stage;
    const float* inputs[2] = {};
    float* outputs[2] = {};
    const float* enabled = nullptr;
    const float* strong = nullptr;
    float* latency = nullptr;
};

LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*)
{
    if (! NoiseReduction::takesSampleRate (rate))
        return nullptr;

    try
    {
        return new Instance (rate);
    }
    catch (...)
    {
        return nullptr;
    }
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    auto& instance = *static_cast<Instance*> (handle);

    switch (port)
    {
        case ports::audioIn1:
        case ports::audioIn2:
            instance.inputs[port - ports::audioIn1] = static_cast<const float*> (data);
            break;
        case ports::audioOut1:
        case ports::audioOut2:
            instance.outputs[port - ports::audioOut1] = static_cast<float*> (data);
            break;
        case ports::enabled:
            instance.enabled = static_cast<const float*> (data);
            break;
        case ports::strong:
            instance.strong = static_cast<const float*> (data);
            break;
        case ports::latency:
            instance.latency = static_cast<float*> (data);
            break;
        default:
            break;
    }
}

/** A control port's toggle: on at 0.5 and above (not a number: off). */
bool isOn (const float* port, bool otherwise)
{
    return port != nullptr ? *port >= 0.5f : otherwise;
}

void run (LV2_Handle handle, uint32_t sampleCount)
{
    auto& instance = *static_cast<Instance*> (handle);
    auto& stage = instance.stage;

    stage.setEnabled (isOn (instance.enabled, true));
    stage.setStrength (isOn (instance.strong, false) ? Strength::strong : Strength::normal);

    if (instance.latency != nullptr)
        *instance.latency = (float) stage.getLatency();

    if (instance.inputs[0] == nullptr || instance.outputs[0] == nullptr)
        return;

    if (instance.inputs[1] != nullptr && instance.outputs[1] != nullptr)
    {
        stage.process (instance.inputs, instance.outputs, (int) sampleCount);
        return;
    }

    // A mono host leaves the second channel out: the stage gets silence there
    // (buffers of its own, in chunks), and its second output goes nowhere.
    constexpr uint32_t chunk = 256;
    const float silence[chunk] = {};
    float discard[chunk];

    for (uint32_t done = 0; done < sampleCount;)
    {
        const uint32_t count = std::min (chunk, sampleCount - done);
        const float* in[2] = { instance.inputs[0] + done, silence };
        float* out[2] = { instance.outputs[0] + done, discard };
        stage.process (in, out, (int) count);
        done += count;
    }
}

void cleanup (LV2_Handle handle)
{
    delete static_cast<Instance*> (handle);
}

const LV2_Descriptor descriptor {
    MURLANE_DENOISE_LV2_URI,
    instantiate,
    connectPort,
    nullptr, // activate
    run,
    nullptr, // deactivate
    cleanup,
    nullptr, // extension_data
};

} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
