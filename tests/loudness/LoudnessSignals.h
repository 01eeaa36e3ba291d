#pragma once

// Short fixed signals for the loudness tests, planar float, 1.0 = full scale.

#include <algorithm>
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

/** What lies under a take: nothing, or noise at a level. */
enum class NoiseBed
{
    none,
    white,
    pink
};

/** Sibilant speech: syllables of a voiced buzz at 190 Hz (every harmonic up
    to the Nyquist frequency, falling 6 dB an octave) each opened by a hiss
    (white noise, differenced: its energy rising to the Nyquist frequency),
    with gaps, over a bed of noise (white, or pink from Paul Kellet's
    filter) bedDb below the speech's peak. The speech's peak is at peakDb.
    The channels differ a little (the second later and quieter). The same
    samples at every run; content up to the Nyquist frequency at every rate. */
inline Channels sibilantSpeech (int numChannels, double rate, double seconds, double peakDb, NoiseBed bed = NoiseBed::none,
                                double bedDb = -30.0, std::uint32_t seed = 7)
{
    const auto frames = (size_t) std::lround (seconds * rate);
    std::vector<double> speech (frames, 0.0), noiseBed (frames, 0.0);
    std::uint32_t state = seed;
    const auto uniform = [&state] {
        state = state * 1664525u + 1013904223u;
        return (double) (state >> 8) / 8388608.0 - 1.0;
    };

    double previous = 0.0, b0 = 0.0, b1 = 0.0, b2 = 0.0;

    for (size_t i = 0; i < frames; ++i)
    {
        const double t = (double) i / rate;
        const double syllable = std::fmod (t, 0.27);
        const double white = uniform();

        if (syllable < 0.07) // the hiss
        {
            const double envelope = std::sin (M_PI * syllable / 0.07);
            speech[i] = 0.5 * envelope * (white - previous);
        }
        else if (syllable < 0.23) // the vowel
        {
            const double envelope = std::sin (M_PI * (syllable - 0.07) / 0.16) * (0.7 + 0.3 * std::sin (1.3 * t));
            double x = 0.0;

            for (int h = 1; 190.0 * h < rate / 2.0; ++h)
                x += std::sin (2.0 * M_PI * 190.0 * h * t + 0.9 * h * h) / h;

            speech[i] = 0.25 * envelope * x;
        }

        previous = white;

        if (bed == NoiseBed::pink)
        {
            b0 = 0.99765 * b0 + white * 0.0990460;
            b1 = 0.96300 * b1 + white * 0.2965164;
            b2 = 0.57000 * b2 + white * 1.0526913;
            noiseBed[i] = 0.25 * (b0 + b1 + b2 + white * 0.1848);
        }
        else if (bed == NoiseBed::white)
        {
            noiseBed[i] = white;
        }
    }

    const auto peakOf = [] (const std::vector<double>& x) {
        double peak = 0.0;
        for (const double v : x)
            peak = std::max (peak, std::abs (v));
        return peak;
    };

    const double speechScale = std::pow (10.0, peakDb / 20.0) / peakOf (speech);
    const double bedPeak = peakOf (noiseBed);
    const double bedScale = bedPeak > 0.0 ? std::pow (10.0, (peakDb + bedDb) / 20.0) / bedPeak : 0.0;
    const auto delay = (size_t) std::lround (0.0004 * rate);
    Channels audio ((size_t) numChannels, std::vector<float> (frames));

    for (size_t c = 0; c < audio.size(); ++c)
        for (size_t i = 0; i < frames; ++i)
        {
            const size_t j = c == 0 ? i : (i >= delay ? i - delay : 0);
            audio[c][i] = (float) ((c == 0 ? 1.0 : 0.8) * speech[j] * speechScale + noiseBed[i] * bedScale);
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
