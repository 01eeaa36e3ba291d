#include "EncoderTendencies.h"

namespace murlane::render
{

loudness::EncoderTendency tendencyOf (const OutputFormat& format, int numChannels)
{
    // Thin bit rates (per channel) are where the encoders move more.
    const bool thin = format.bitrateFor (numChannels) / numChannels < 64;

    switch (format.container)
    {
        case Container::mp3: return { -0.4, thin ? 0.6 : 0.0 };
        case Container::m4a: return { thin ? 0.0 : -0.1, thin ? 0.9 : 0.15 };
        case Container::opus: return { 0.0, 0.35 };
        case Container::ogg: return { -0.2, 0.25 };
        default: return {};
    }
}

} // namespace murlane::render
