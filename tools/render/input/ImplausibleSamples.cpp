/*
 * Counts, across every call to scan, the samples above largestPlausible and those that are not
 * finite, and note turns the counts into one sentence.
 */
#include "ImplausibleSamples.h"
#include "tools/render/common/RenderMessages.h"

#include <cmath>

namespace murlane::render
{

void ImplausibleSamples::scan (const float* const* channels, int numChannels, int numFrames) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        // A count first, in a loop the compiler vectorises (NaN compares false).
        int outside = 0;

        for (int i = 0; i < numFrames; ++i)
            outside += std::abs (channels[c][i]) <= largestPlausible ? 0 : 1;

        // Most blocks hold no such sample and skip the second pass.
        if (outside == 0)
            continue;

        for (int i = 0; i < numFrames; ++i)
        {
            const float magnitude = std::abs (channels[c][i]);

            if (magnitude <= largestPlausible)
                continue;

            // Infinity and NaN both land in the else branch, as not numbers; only finite values
            // can set loudest.
            if (std::isfinite (magnitude))
            {
                ++tooLoud;
                loudest = std::max (loudest, magnitude);
            }
            else
            {
                ++notNumbers;
            }
        }
    }
}

juce::String ImplausibleSamples::note (bool beforeNoiseReduction) const
{
    if (tooLoud == 0 && notNumbers == 0)
        return {};

    juce::StringArray found;

    if (tooLoud > 0)
        found.add (plural (tooLoud, "sample") + " beyond +60 dBFS (up to +" + juce::String (20.0 * std::log10 ((double) loudest), 1) + " dBFS)");

    if (notNumbers > 0)
        found.add (plural (notNumbers, "sample") + " that " + (notNumbers == 1 ? "is" : "are") + " not a number (NaN or infinity)");

    return "it holds " + found.joinIntoString (" and ") + ", which no audio does: the file may be damaged; "
        + (beforeNoiseReduction ? "the noise reduction in front of the effect clips them to +6 dBFS (a NaN to silence)"
                                : "they go into the effect unchanged");
}

} // namespace murlane::render
