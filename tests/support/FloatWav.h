// A float WAV file through libsndfile, written as a test's input: for the
// programs under test and for meters that are not the project's own.
#pragma once

#include <sndfile.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace murlane::test
{

/** Writes audio (one vector per channel, all of the same length) as a 32-bit
    float WAV file; throws std::runtime_error ("cannot write <path>...") when
    it cannot. */
inline void writeFloatWav (const std::string& path, const std::vector<std::vector<float>>& audio, double rate)
{
    SF_INFO info {};
    info.samplerate = static_cast<int> (rate);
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
    const auto closed = sf_close (file) == 0;
    if (written != static_cast<sf_count_t> (frames) || ! closed)
        throw std::runtime_error ("cannot write " + path);
}

} // namespace murlane::test
