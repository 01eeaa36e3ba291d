/*
 * Synthesises the voice sample by sample into one growing vector, with a fixed-seed juce::Random
 * driving every choice so the output repeats exactly. Some syllables start with a windowed,
 * high-passed noise burst. Then the derivative of a glottal pulse train passes through three
 * band-pass filters whose centres glide from the previous vowel to the new one, under attack and
 * release ramps. Filter state, phase and the current vowel carry over between syllables. Random
 * silences follow some syllables and every phrase.
 */
#include "GlottalVoice.h"
#include "VowelFormants.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace murlane::voice
{

namespace
{

    // The formants in single precision, as the filters are designed.
    struct FloatVowel
    {
        float f1, f2, f3;
    };

    // index must lie in 0 to numVowels - 1, as random.nextInt (numVowels) gives.
    FloatVowel vowelAt (int index)
    {
        const auto& v = vowelFormants[index];
        return { static_cast<float> (v.f1), static_cast<float> (v.f2), static_cast<float> (v.f3) };
    }

    // Glottal flow pulse over one period (phase 0..1): opening, closing, closed.
    float glottalPulse (float phase)
    {
        constexpr float open = 0.4f, closing = 0.16f;
        const float pi = juce::MathConstants<float>::pi;

        // Opening: a raised cosine from 0 to 1 over the first 40 % of the period; phase 0.2 gives
        // 0.5.
        if (phase < open)
            return 0.5f * (1.0f - std::cos (pi * phase / open));

        // Closing: a quarter cosine from 1 down to 0 over the next 16 %; the last 44 % of the
        // period is closed.
        if (phase < open + closing)
            return std::cos (0.5f * pi * (phase - open) / closing);

        return 0.0f;
    }

} // namespace

std::vector<float> synthesiseGlottalVoice (double rate)
{
    juce::Random random (0x4d75726c);
    std::vector<float> voice;

    juce::IIRFilter formants[3];
    juce::IIRFilter fricative;
    // One high-pass at 3800 Hz is shared by every hiss, its state carried from burst to burst.
    fricative.setCoefficients (juce::IIRCoefficients::makeHighPass (rate, 3800.0, 0.7));

    float phase = 0.0f, previousFlow = 0.0f;
    FloatVowel current = vowelAt (0);

    const auto appendSilence = [&voice, rate] (double seconds) {
        voice.insert (voice.end(), static_cast<size_t> (seconds * rate), 0.0f);
    };

    const int numPhrases = 7;

    for (int phrase = 0; phrase < numPhrases; ++phrase)
    {
        const int numSyllables = 5 + random.nextInt (5);

        for (int s = 0; s < numSyllables; ++s)
        {
            const float progress = static_cast<float> (s) / static_cast<float> (numSyllables);
            // Pitch falls from 165 Hz towards 120 Hz across the phrase, with 18 Hz added on every
            // third syllable. With 5 syllables, s = 2 gives 147 Hz and s = 3 gives 138 + 18 = 156
            // Hz.
            const float basePitch = 165.0f - 45.0f * progress + (s % 3 == 0 ? 18.0f : 0.0f);
            const FloatVowel target = vowelAt (random.nextInt (numVowels));
            const auto length = static_cast<int> ((0.14 + 0.12 * random.nextDouble()) * rate);

            // A hissing consonant in front of some syllables.
            if (random.nextInt (3) == 0)
            {
                const auto hiss = static_cast<int> ((0.05 + 0.04 * random.nextDouble()) * rate);

                for (int i = 0; i < hiss; ++i)
                {
                    // Half a sine over the burst, so it starts and ends at zero.
                    const float shape = std::sin (juce::MathConstants<float>::pi * (float) i / (float) hiss);
                    voice.push_back (0.12f * shape * fricative.processSingleSampleRaw (random.nextFloat() * 2.0f - 1.0f));
                }
            }

            for (int i = 0; i < length; ++i)
            {
                // Formants glide to the new vowel over the first 30 % of the syllable.
                if (i % 64 == 0)
                {
                    const float t = juce::jmin (1.0f, static_cast<float> (i) / (0.3f * static_cast<float> (length)));
                    const float f[3] = { current.f1 + (target.f1 - current.f1) * t,
                                         current.f2 + (target.f2 - current.f2) * t,
                                         current.f3 + (target.f3 - current.f3) * t };

                    for (int k = 0; k < 3; ++k)
                        formants[k].setCoefficients (juce::IIRCoefficients::makeBandPass (rate, f[k], f[k] / (60.0f + 40.0f * (float) k)));
                }

                // A random jitter of up to ±0.5 % on each sample's pitch.
                const float pitch = basePitch * (1.0f + 0.01f * (random.nextFloat() - 0.5f));
                phase += pitch / static_cast<float> (rate);

                if (phase >= 1.0f)
                    phase -= 1.0f;

                // Radiated sound is roughly the derivative of the glottal flow.
                const float flow = glottalPulse (phase);
                // previousFlow carries across syllables and silences, so the derivative has no
                // jump at a syllable start.
                const float excitation = flow - previousFlow;
                previousFlow = flow;

                const float vowelSound = formants[0].processSingleSampleRaw (excitation)
                    + 0.5f * formants[1].processSingleSampleRaw (excitation)
                    + 0.25f * formants[2].processSingleSampleRaw (excitation);

                // Ramps of 20 ms in and 40 ms out: at 48 kHz, sample 480 of a syllable has an
                // attack of 0.5.
                const float attack = juce::jmin (1.0f, (float) i / (0.02f * (float) rate));
                const float release = juce::jmin (1.0f, (float) (length - i) / (0.04f * (float) rate));
                voice.push_back (vowelSound * attack * release);
            }

            // The next syllable's glide starts from this vowel.
            current = target;

            if (random.nextInt (4) == 0)
                appendSilence (0.04 + 0.06 * random.nextDouble()); // gap between words
        }

        appendSilence (0.45 + 0.3 * random.nextDouble()); // pause between phrases
    }

    return voice;
}

} // namespace murlane::voice
