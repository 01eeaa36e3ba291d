/*
 * Presents a two-channel input as one channel. wrap returns any other input unchanged. The
 * constructor copies the stereo input's rate, frame counts, notes and source. read fetches the
 * left channel into the caller's only buffer and the right channel into a scratch vector, then
 * averages the two in place.
 */
#include "MonoMixdown.h"

namespace murlane::render
{

std::unique_ptr<AudioFileInput> MonoMixdown::wrap (std::unique_ptr<AudioFileInput> input)
{
    if (input == nullptr || input->getNumChannels() != 2)
        return input;

    return std::unique_ptr<AudioFileInput> (new MonoMixdown (std::move (input)));
}

MonoMixdown::MonoMixdown (std::unique_ptr<AudioFileInput> stereoToUse)
    : stereo (std::move (stereoToUse))
{
    numChannels = 1;
    sampleRate = stereo->getSampleRate();
    claimedFrames = stereo->getClaimedFrames();
    expectedFrames = stereo->getExpectedFrames();
    notes = stereo->getNotes();
    source = stereo->getSource();
}

juce::Result MonoMixdown::read (float* const* channels, int numFrames, int& framesRead)
{
    // The scratch vector only grows, and the caller's channel 0 serves as the left buffer.
    right.resize (std::max (right.size(), (size_t) numFrames));
    float* const both[] = { channels[0], right.data() };
    const auto result = stereo->read (both, numFrames, framesRead);

    for (int i = 0; i < framesRead; ++i)
        channels[0][i] = (channels[0][i] + right[(size_t) i]) * 0.5f;

    // Notes and the claim found while reading (a file cut short) are the stereo input's.
    claimedFrames = stereo->getClaimedFrames();
    notes = stereo->getNotes();
    return result;
}

} // namespace murlane::render
