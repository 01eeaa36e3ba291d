#pragma once

#include <cstddef>
#include <vector>

namespace murlane::voice
{

/**
    A synthetic stereo speech recording at 48 kHz: phrases of voiced syllables
    (a harmonic source shaped by vowel formants, with a sliding pitch) opened by
    noisy consonants, short gaps between syllables, longer pauses between
    phrases and a faint room-noise floor. The right channel is the left one a
    little later and quieter plus its own noise, so the mid/side stage sees a
    real side signal, the gate opens and closes, the compressor works and the
    treble lift has consonants to act on. Deterministic: always the same samples.
*/
struct VoiceSignal
{
    std::vector<float> left;
    std::vector<float> right;

    /** Builds numFrames frames (rounded up to a whole number of 4096-frame blocks). */
    static VoiceSignal make (std::size_t numFrames);

    std::size_t size() const noexcept { return left.size(); }
};

} // namespace murlane::voice
