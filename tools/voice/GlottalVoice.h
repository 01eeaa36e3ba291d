#pragma once

#include <vector>

namespace murlane::voice
{

/**
    A mono voice-like signal made from scratch: a glottal pulse train with a
    falling pitch contour through three gliding vowel formants (JUCE's
    band-pass filters), with high-passed noise bursts for hissing consonants,
    grouped into seven phrases of five to nine syllables with pauses between
    them. About 15 seconds at the given rate; seeded, so always the same
    samples. It has no room noise and no level changes of its own.
*/
std::vector<float> synthesiseGlottalVoice (double sampleRate);

} // namespace murlane::voice
