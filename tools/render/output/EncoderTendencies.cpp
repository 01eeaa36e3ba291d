#include "EncoderTendencies.h"

namespace murlane::render
{

loudness::EncoderTendency tendencyOf (const OutputFormat& format, int numChannels)
{
    // Thin bit rates (per channel) are where the encoders move more.
    const bool thin = format.bitrateFor (numChannels) / numChannels < 64;

    switch (format.container)
    {
        case Container::mp3: return { -0.4, thin ? 0.7 : 0.2 };
        case Container::m4a: return { thin ? 0.0 : -0.1, thin ? 1.0 : 0.3 };
        case Container::opus: return { 0.0, 0.45 };
        case Container::ogg: return { -0.2, 0.35 };
        default: return {};
    }
}

} // namespace murlane::render
