/*
 * Turns float WAV files into one vector per channel and compares two such buffers sample by sample
 * through their bit patterns. readFloatWav asks libsndfile for interleaved floats and splits them
 * into channels. firstSoundingFrame finds where audio begins, and compareBits counts the differing
 * samples in a range of frames, keeping the first and last frame that differ.
 */
#include "pipewire/FloatAudio.h"

#include "plugin/FloatBits.h"

#include <sndfile.h>

#include <algorithm>

namespace murlane::pwtest
{

Planar readFloatWav (const std::string& path)
{
    SF_INFO info {};
    SNDFILE* file = sf_open (path.c_str(), SFM_READ, &info);
    // A file that cannot be opened, or one without channels, gives empty audio.
    if (file == nullptr || info.channels < 1)
        return {};

    const auto channels = static_cast<std::size_t> (info.channels);
    std::vector<float> interleaved (static_cast<std::size_t> (info.frames) * channels);
    // The channels are sized by the frames actually read, so a short read gives shorter channels
    // instead of trailing zeros.
    const auto frames = static_cast<std::size_t> (sf_readf_float (file, interleaved.data(), info.frames));
    sf_close (file);

    Planar audio (channels, std::vector<float> (frames));
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels; ++c)
            audio[c][i] = interleaved[i * channels + c];
    return audio;
}

std::size_t firstSoundingFrame (const Planar& audio)
{
    // Needs at least one channel, since front() is read before any check.
    const auto frames = audio.front().size();
    for (std::size_t i = 0; i < frames; ++i)
        for (const auto& channel : audio)
            if (channel[i] != 0.0f)
                return i;
    // All-silent audio gives its length, one past the last frame.
    return frames;
}

Mismatch compareBits (const Planar& a, const Planar& b, std::size_t from, std::size_t to)
{
    Mismatch mismatch;
    for (std::size_t c = 0; c < a.size() && c < b.size(); ++c)
    {
        // The range is cut to the shorter of the two channels, so frames that only one of them has
        // are not counted as differences.
        for (std::size_t i = from; i < std::min ({ to, a[c].size(), b[c].size() }); ++i)
        {
            if (bitsOf (a[c][i]) != bitsOf (b[c][i]))
            {
                // Each channel restarts at from, so a later channel can differ earlier than the
                // first already found: hence the min once count is above zero.
                mismatch.first = mismatch.count == 0 ? i : std::min (mismatch.first, i);
                mismatch.last = std::max (mismatch.last, i);
                ++mismatch.count;
            }
        }
    }
    return mismatch;
}

} // namespace murlane::pwtest
