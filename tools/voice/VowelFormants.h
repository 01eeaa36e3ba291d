#pragma once

// The first three formant frequencies of five vowels of an adult voice (a, e,
// i, o, u), in hertz: the table both synthetic voices shape their vowels with.

namespace murlane::voice
{

struct Vowel
{
    double f1, f2, f3;
};

constexpr Vowel vowelFormants[] {
    { 730.0, 1090.0, 2440.0 }, // a
    { 530.0, 1840.0, 2480.0 }, // e
    { 270.0, 2290.0, 3010.0 }, // i
    { 570.0, 840.0, 2410.0 },  // o
    { 300.0, 870.0, 2240.0 },  // u
};

constexpr int numVowels = static_cast<int> (sizeof (vowelFormants) / sizeof (vowelFormants[0]));

} // namespace murlane::voice
