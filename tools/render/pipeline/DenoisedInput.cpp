/*
 * Wraps an input so its frames come out denoised, with the same count and timing as the source.
 * Each read fills the caller's buffers straight from the source, applies the observer and gain,
 * and denoises in place. It drops the stage's first latency frames. After the source ends, it
 * feeds that many zeros to push out the last real frames.
 */
#include "DenoisedInput.h"

#include <algorithm>
#include <utility>

namespace murlane::render
{

DenoisedInput::DenoisedInput (AudioFileInput& sourceToRead, denoise::Strength strength, Observer observerToTell, float gainToApply)
    : source (sourceToRead),
      stage (sourceToRead.getSampleRate(), sourceToRead.getNumChannels(), strength),
      observer (std::move (observerToTell)),
      gain (gainToApply),
      framesToSkip (stage.getLatency()),
      tailToFeed (stage.getLatency())
{
    // The source's format and frame counts are reported unchanged, since the output has exactly as
    // many frames as the source.
    numChannels = source.getNumChannels();
    sampleRate = source.getSampleRate();
    claimedFrames = source.getClaimedFrames();
    expectedFrames = source.getExpectedFrames();
}

juce::Result DenoisedInput::read (float* const* channels, int numFrames, int& framesRead)
{
    framesRead = 0;
    float* at[maxInputChannels] = {};

    // Stops when the caller's buffers are full, or when the source has ended and the zero tail has
    // been fed.
    while (framesRead < numFrames && ! (sourceEnded && tailToFeed == 0))
    {
        for (int c = 0; c < numChannels; ++c)
            at[c] = channels[c] + framesRead;

        int count = 0;

        if (! sourceEnded)
        {
            if (const auto result = source.read (at, numFrames - framesRead, count); result.failed())
                return result;

            // A read of zero frames marks the end; that pass then processes zero frames.
            sourceEnded = count == 0;

            // The observer sees the source's frames before the gain is applied.
            if (observer && count > 0)
                observer (at, count);

            if (gain != 1.0f)
                for (int c = 0; c < numChannels; ++c)
                    for (int i = 0; i < count; ++i)
                        at[c][i] *= gain;
        }
        else
        {
            // Zero padding is fed, no more than the caller still has room for.
            count = std::min (numFrames - framesRead, tailToFeed);
            tailToFeed -= count;

            for (int c = 0; c < numChannels; ++c)
                std::fill (at[c], at[c] + count, 0.0f);
        }

        stage.process (at, at, count);

        // What the stage gives before the input's first frame is dropped.
        const int skipped = std::min (count, framesToSkip);

        if (skipped > 0)
        {
            // The frames kept after the skipped ones are moved to the front of the chunk.
            for (int c = 0; c < numChannels; ++c)
                std::copy (at[c] + skipped, at[c] + count, at[c]);

            framesToSkip -= skipped;
        }

        // With a latency of 256 and a first read of 1000 frames, 256 are dropped and 744
        // delivered; the final 256 come out while the zero tail is fed.
        framesRead += count - skipped;
    }

    return juce::Result::ok();
}

} // namespace murlane::render
