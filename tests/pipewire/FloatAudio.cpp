#include "pipewire/FloatAudio.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace murlane::pwtest
{

void writeFloatWav (const std::string& path, const Planar& audio)
{
    SF_INFO info {};
    info.samplerate = 48000;
    info.channels = static_cast<int> (audio.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

    SNDFILE* file = sf_open (path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        throw std::runtime_error ("cannot write " + path + ": " + sf_strerror (nullptr));

    const auto frames = audio.front().size();
    std::vector<float> interleaved (frames * audio.size());
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < audio.size(); ++c)
            interleaved[i * audio.size() + c] = audio[c][i];

    const auto written = sf_writef_float (file, interleaved.data(), static_cast<sf_count_t> (frames));
    sf_close (file);
    if (written != static_cast<sf_count_t> (frames))
        throw std::runtime_error ("cannot write " + path);
}

Planar readFloatWav (const std::string& path)
{
    SF_INFO info {};
    SNDFILE* file = sf_open (path.c_str(), SFM_READ, &info);
    if (file == nullptr || info.channels < 1)
        return {};

    const auto channels = static_cast<std::size_t> (info.channels);
    std::vector<float> interleaved (static_cast<std::size_t> (info.frames) * channels);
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
    const auto frames = audio.front().size();
    for (std::size_t i = 0; i < frames; ++i)
        for (const auto& channel : audio)
            if (channel[i] != 0.0f)
                return i;
    return frames;
}

Mismatch compareBits (const Planar& a, const Planar& b, std::size_t from, std::size_t to)
{
    Mismatch mismatch;
    for (std::size_t c = 0; c < a.size() && c < b.size(); ++c)
    {
        for (std::size_t i = from; i < std::min ({ to, a[c].size(), b[c].size() }); ++i)
        {
            std::uint32_t x = 0, y = 0;
            std::memcpy (&x, &a[c][i], sizeof x);
            std::memcpy (&y, &b[c][i], sizeof y);
            if (x != y)
            {
                mismatch.first = mismatch.count == 0 ? i : std::min (mismatch.first, i);
                mismatch.last = std::max (mismatch.last, i);
                ++mismatch.count;
            }
        }
    }
    return mismatch;
}

} // namespace murlane::pwtest
