#pragma once

// Short fixed signals for the loudness tests, planar float, 1.0 = full scale.

#include <cmath>
#include <cstdint>
#include <vector>

namespace murlane::loudness::test
{

using Channels = std::vector<std::vector<float>>;

inline Channels sine (int numChannels, double rate, double seconds, double frequency, double amplitudeDb,
                      double phaseRadians = 0.0)
{
    const auto frames = (size_t) std::lround (seconds * rate);
    const double amplitude = std::pow (10.0, amplitudeDb / 20.0);
    Channels audio ((size_t) numChannels, std::vector<float> (frames));

    for (size_t i = 0; i < frames; ++i)
    {
        const auto x = (float) (amplitude * std::sin (2.0 * M_PI * frequency * (double) i / rate + phaseRadians));

        for (auto& channel : audio)
            channel[i] = x;
    }

    return audio;
}

/** A sine from startDb that fades by dbPerSecond: the slow decay of a low
    note, whose peaks fall a little from one to the next. */
inline Channels decayingSine (int numChannels, double rate, double seconds, double frequency, double startDb,
                              double dbPerSecond)
{
    auto audio = sine (numChannels, rate, seconds, frequency, startDb);

    for (auto& channel : audio)
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] *= (float) std::pow (10.0, -dbPerSecond * (double) i / rate / 20.0);

    return audio;
}

/** Uniform noise from a fixed linear congruential generator: the same samples everywhere. */
inline Channels noise (int numChannels, double rate, double seconds, float amplitude, std::uint32_t seed = 1)
{
    const auto frames = (size_t) std::lround (seconds * rate);
    Channels audio ((size_t) numChannels, std::vector<float> (frames));

    for (auto& channel : audio)
        for (auto& x : channel)
        {
            seed = seed * 1664525u + 1013904223u;
            x = amplitude * ((float) (seed >> 8) / 8388608.0f - 1.0f);
        }

    return audio;
}

/** Noise low-passed at cutoff (a windowed sinc of 129 taps): the content of a
    recording, without the energy right up to the Nyquist frequency. */
inline Channels bandLimitedNoise (int numChannels, double rate, double seconds, float amplitude, double cutoff)
{
    const auto raw = noise (numChannels, rate, seconds, amplitude);
    constexpr int halfTaps = 64;
    const double fc = cutoff / rate;
    std::vector<double> taps (2 * halfTaps + 1);

    for (int t = -halfTaps; t <= halfTaps; ++t)
    {
        const double x = 2.0 * fc * t;
        const double sinc = t == 0 ? 1.0 : std::sin (M_PI * x) / (M_PI * x);
        taps[(size_t) (t + halfTaps)] = 2.0 * fc * sinc * (0.5 + 0.5 * std::cos (M_PI * t / (halfTaps + 1)));
    }

    Channels audio = raw;

    for (size_t c = 0; c < raw.size(); ++c)
        for (size_t i = 0; i < raw[c].size(); ++i)
        {
            double sum = 0.0;

            for (int t = -halfTaps; t <= halfTaps; ++t)
                if (const auto k = (long) i - t; k >= 0 && k < (long) raw[c].size())
                    sum += taps[(size_t) (t + halfTaps)] * raw[c][(size_t) k];

            audio[c][i] = (float) (3.0 * sum);
        }

    return audio;
}

/** A voice-like signal: a 140 Hz buzz with falling harmonics, in syllables of
    varying level, with short pauses; peaks well above its loudness. */
inline Channels voiceLike (int numChannels, double rate, double seconds, double levelDb)
{
    const auto frames = (size_t) std::lround (seconds * rate);
    const double scale = std::pow (10.0, levelDb / 20.0);
    Channels audio ((size_t) numChannels, std::vector<float> (frames));

    for (size_t i = 0; i < frames; ++i)
    {
        const double t = (double) i / rate;
        const double syllable = std::fmod (t, 0.3) / 0.3;
        const double envelope = syllable < 0.8 ? std::sin (M_PI * syllable / 0.8) * (0.6 + 0.4 * std::sin (2.1 * t)) : 0.0;
        double x = 0.0;

        for (int h = 1; h <= 30 && 140.0 * h < rate / 2; ++h)
            x += std::sin (2.0 * M_PI * 140.0 * h * t + 0.7 * h * h) / h;

        for (size_t c = 0; c < audio.size(); ++c)
            audio[c][i] = (float) (scale * envelope * x * (c == 0 ? 1.0 : 0.9));
    }

    return audio;
}

inline std::vector<const float*> pointers (const Channels& audio)
{
    std::vector<const float*> result;

    for (const auto& channel : audio)
        result.push_back (channel.data());

    return result;
}

} // namespace murlane::loudness::test
