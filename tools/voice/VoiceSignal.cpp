/*
 * Builds the stereo test signal in two passes at a fixed 48 kHz. The first walks a write position
 * through phrases and syllables, writing noisy consonants and formant-filtered vowels into
 * separate mono buffers. Every loop stops at the buffer's end, and gaps only advance the position,
 * leaving zeros. The buffers are then scaled to their own peaks and mixed into left and right,
 * each with its own gaussian room noise. One fixed-seed Mersenne Twister drives all draws, so
 * their order fixes the samples.
 */
#include "VoiceSignal.h"
#include "VowelFormants.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace murlane::voice
{

namespace
{
    constexpr double rate = 48000.0;
    constexpr double twoPi = 6.283185307179586;
    constexpr std::size_t blockMultiple = 4096;

    /** Two-pole resonator at a moving centre frequency with a fixed bandwidth. */
    struct Resonator
    {
        double bandwidth;
        double y1 = 0.0, y2 = 0.0;

        double process (double x, double centre) noexcept
        {
            // Pole radius from the bandwidth: 90 Hz gives r = exp (-π·90/48000), about 0.9941. The
            // centre enters only through the cosine, so the filter follows formantFreq sample by
            // sample.
            const double r = std::exp (-M_PI * bandwidth / rate);
            const double y = (1.0 - r) * x + 2.0 * r * std::cos (twoPi * centre / rate) * y1 - r * r * y2;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    void normalisePeak (std::vector<double>& samples, double peak)
    {
        double largest = 0.0;

        for (auto s : samples)
            largest = std::max (largest, std::abs (s));

        // Silent input is left unchanged, which avoids a division by zero.
        if (largest > 0.0)
            for (auto& s : samples)
                s *= peak / largest;
    }
}

VoiceSignal VoiceSignal::make (std::size_t numFrames)
{
    // Rounded up to a multiple of 4096, with at least one block: 5000 gives 8192, and 0 gives
    // 4096.
    numFrames = std::max (blockMultiple, (numFrames + blockMultiple - 1) / blockMultiple * blockMultiple);

    std::mt19937 random (0x5eed1234u);
    // A fresh distribution per call, drawing from the shared engine.
    auto uniform = [&random] (double low, double high) { return std::uniform_real_distribution<double> (low, high) (random); };
    std::normal_distribution<double> gaussian (0.0, 1.0);

    std::vector<double> voiced (numFrames, 0.0);
    std::vector<double> consonants (numFrames, 0.0);

    auto ms = [] (double milliseconds) { return static_cast<std::size_t> (milliseconds * rate / 1000.0); };

    Resonator formants[3] { { 90.0 }, { 110.0 }, { 170.0 } };
    double formantFreq[3] { 500.0, 1500.0, 2500.0 };
    double glottalPhase = 0.0;
    double previousNoise = 0.0;

    // The signal starts after 50 to 150 ms of silence.
    std::size_t pos = ms (uniform (50.0, 150.0));

    while (pos < numFrames)
    {
        const double phrasePitch = uniform (105.0, 190.0);
        // Truncation gives 4 to 9 syllables per phrase.
        const int syllables = static_cast<int> (uniform (4.0, 10.0));

        for (int syllable = 0; syllable < syllables && pos < numFrames; ++syllable)
        {
            // A noisy consonant (fricative or plosive release) before most vowels.
            if (uniform (0.0, 1.0) < 0.6)
            {
                const auto length = ms (uniform (40.0, 100.0));
                const double level = uniform (0.4, 1.0);

                // Each loop also checks pos, so a phrase cut off by the end of the buffer stops
                // there.
                for (std::size_t i = 0; i < length && pos < numFrames; ++i, ++pos)
                {
                    const double noise = gaussian (random);
                    const double bright = noise - 0.9 * previousNoise; // tilted towards the treble
                    previousNoise = noise;
                    // A half-sine window over the burst, scaled by a random level from 0.4 to 1;
                    // previousNoise carries across bursts.
                    consonants[pos] = bright * level * std::sin (M_PI * static_cast<double> (i) / static_cast<double> (length));
                }
            }

            // The vowel: band-limited harmonic source through three formants,
            // pitch gliding across the syllable.
            const auto& vowel = vowelFormants[static_cast<std::size_t> (uniform (0.0, numVowels)) % numVowels];
            const double target[3] { vowel.f1, vowel.f2, vowel.f3 };
            const auto length = ms (uniform (110.0, 260.0));
            const double stress = uniform (0.45, 1.0);
            const double pitchStart = phrasePitch * uniform (0.9, 1.15);
            const double pitchEnd = phrasePitch * uniform (0.8, 1.05);
            // A 25 ms attack and a 50 ms release are 1200 and 2400 frames at 48 kHz.
            const auto attack = ms (25.0), release = ms (50.0);

            for (std::size_t i = 0; i < length && pos < numFrames; ++i, ++pos)
            {
                const double t = static_cast<double> (i) / static_cast<double> (length);
                const double pitch = pitchStart + (pitchEnd - pitchStart) * t;
                // The phase is wrapped to 0..2π so it stays small over a long signal.
                glottalPhase = std::fmod (glottalPhase + twoPi * pitch / rate, twoPi);

                double source = 0.0;

                // A sum of harmonics at 1/k amplitude, stopped below 5000 Hz: a pitch of 190 Hz
                // takes 26 harmonics.
                for (int k = 1; k * pitch < 5000.0; ++k)
                    source += std::sin (k * glottalPhase) / k;

                double envelope = stress;

                // Raised-cosine ramps at both ends: frame 600 of the attack gives half the stress.
                if (i < attack)
                    envelope *= 0.5 - 0.5 * std::cos (M_PI * static_cast<double> (i) / static_cast<double> (attack));
                else if (length - i < release)
                    envelope *= 0.5 - 0.5 * std::cos (M_PI * static_cast<double> (length - i) / static_cast<double> (release));

                double out = 0.0;
                const double weights[3] { 1.0, 0.6, 0.35 };

                for (int f = 0; f < 3; ++f)
                {
                    // formantFreq carries across syllables, so each vowel starts from the previous
                    // one's formants.
                    formantFreq[f] += (target[f] - formantFreq[f]) * 0.002; // about 10 ms glide
                    out += weights[f] * formants[f].process (source, formantFreq[f]);
                }

                voiced[pos] = out * envelope;
            }

            // Gaps only move pos; the buffers stay zero there.
            pos += ms (uniform (20.0, 80.0));
        }

        pos += ms (uniform (250.0, 700.0));
    }

    // Speech peaks at about -9 dBFS, consonants about 16 dB below that.
    normalisePeak (voiced, 0.35);
    // Consonants and vowels are written at different positions, so each sample of the mix comes
    // from one buffer or the other.
    normalisePeak (consonants, 0.055);

    VoiceSignal signal;
    signal.left.resize (numFrames);
    signal.right.resize (numFrames);

    // Room noise around -84 dBFS RMS on each channel, below the gate thresholds.
    constexpr double roomNoise = 6.0e-5;
    // 11 frames is about 0.23 ms at 48 kHz; the first 11 right samples are room noise only.
    constexpr std::size_t rightDelay = 11;

    for (std::size_t i = 0; i < numFrames; ++i)
    {
        const double dry = voiced[i] + consonants[i];
        const double dryLater = i >= rightDelay ? voiced[i - rightDelay] + consonants[i - rightDelay] : 0.0;

        signal.left[i] = static_cast<float> (dry + roomNoise * gaussian (random));
        // Right is 0.8 of the delayed mix, about 1.9 dB quieter than left.
        signal.right[i] = static_cast<float> (0.8 * dryLater + roomNoise * gaussian (random));
    }

    return signal;
}

} // namespace murlane::voice
