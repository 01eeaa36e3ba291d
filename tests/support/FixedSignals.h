#pragma once

// Fixed stereo test signals, made in code so that every build of the tests,
// on every platform and compiler, feeds the chain the same float bits.
//
// Only integer arithmetic and single IEEE-754 operations on floats (+, -, *,
// no library calls, no fused multiply-add) are used: compile with
// -ffp-contract=off (or the compiler's equivalent) and without fast-math.
// No JUCE and no test framework: the Windows test program includes it too.
//
// Adding a signal: add a Segment kind below, generate it in Programme::next()
// from the generator's integer state only, and append it to the end of
// programmeSegments (appending keeps every earlier sample, and so every hash
// pinned for a shorter programme, unchanged; anything else changes all pinned
// hashes, which must then be renewed in PinnedRenderHashes.h).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace murlane::fixedsignals
{

/** 32-bit linear congruential generator (Numerical Recipes constants). */
struct Lcg
{
    std::uint32_t state;

    std::uint32_t nextBits() noexcept
    {
        state = state * 1664525u + 1013904223u;
        return state;
    }

    /** Uniform in [-1, 1): the top 24 bits as a signed integer, scaled by a power of two (exact). */
    float nextSigned() noexcept
    {
        const auto top = static_cast<std::int32_t> (nextBits() >> 8) - (1 << 23);
        return static_cast<float> (top) * (1.0f / 8388608.0f);
    }
};

/** A parabolic sine-like wave of a 32-bit phase: 4 p (1 - |p|) for p in [-1, 1). */
inline float parabolicWave (std::uint32_t phase) noexcept
{
    const float p = static_cast<float> (static_cast<std::int32_t> (phase >> 8) - (1 << 23)) * (1.0f / 8388608.0f);
    const float magnitude = p < 0.0f ? -p : p;
    return (4.0f * p) * (1.0f - magnitude);
}

/** Phase increment per frame for a frequency given in millihertz at a rate in hertz. */
constexpr std::uint32_t phaseStep (std::uint64_t milliHertz, std::uint64_t rate) noexcept
{
    return static_cast<std::uint32_t> ((milliHertz << 32) / (rate * 1000u));
}

enum class Segment
{
    silence,
    quietNoise,  // far below the gate thresholds of the voice modes
    speechLike,  // voiced syllables (three harmonics, gliding pitch) with noisy onsets and pauses
    loudTones,   // two steady tones near half scale
    fullScale,   // square wave at full scale on the left, wave at full scale on the right
    beyondLimits // samples beyond the sample driver's input limits, infinities and NaN among them
};

struct SegmentLength
{
    Segment kind;
    int frames;
};

/** The programme: one pass through every kind of segment, 100,000 frames. */
inline const std::vector<SegmentLength>& programmeSegments()
{
    static const std::vector<SegmentLength> segments {
        { Segment::silence, 1000 },
        { Segment::quietNoise, 8000 },
        { Segment::speechLike, 40000 },
        { Segment::loudTones, 16000 },
        { Segment::silence, 9000 },
        { Segment::fullScale, 4000 },
        { Segment::beyondLimits, 2000 },
        { Segment::speechLike, 20000 },
    };
    return segments;
}

/**
    Generates the programme for a sample rate (which scales the pitches and
    syllable lengths, so that each rate hears the same material). The left and
    right channels differ: the right is quieter, its noise is its own and its
    voice is a little later.
*/
class Programme
{
public:
    explicit Programme (std::uint32_t rate, std::uint32_t seed = 20240601u) noexcept
        : rate (rate), noiseLeft { seed }, noiseRight { seed ^ 0x9e3779b9u }
    {
    }

    /** The whole programme, frame by frame into two vectors. */
    static void make (std::uint32_t rate, std::vector<float>& left, std::vector<float>& right)
    {
        Programme programme (rate);
        left.clear();
        right.clear();

        for (const auto& segment : programmeSegments())
        {
            for (int i = 0; i < segment.frames; ++i)
            {
                float l = 0.0f, r = 0.0f;
                programme.next (segment.kind, i, l, r);
                left.push_back (l);
                right.push_back (r);
            }
        }
    }

    static std::size_t length() noexcept
    {
        std::size_t frames = 0;

        for (const auto& segment : programmeSegments())
            frames += static_cast<std::size_t> (segment.frames);

        return frames;
    }

    void next (Segment kind, int index, float& left, float& right) noexcept
    {
        const float nl = noiseLeft.nextSigned();
        const float nr = noiseRight.nextSigned();

        switch (kind)
        {
            case Segment::silence:
                left = 0.0f;
                right = 0.0f;
                break;

            case Segment::quietNoise:
                left = 2.0e-5f * nl;
                right = 1.5e-5f * nr;
                break;

            case Segment::speechLike:
                speech (index, nl, nr, left, right);
                break;

            case Segment::loudTones:
                phaseA += phaseStep (440000u, rate);
                phaseB += phaseStep (330000u, rate);
                left = 0.5f * parabolicWave (phaseA);
                right = 0.45f * parabolicWave (phaseB + 0x40000000u);
                break;

            case Segment::fullScale:
                phaseA += phaseStep (220000u, rate);
                left = (static_cast<std::uint32_t> (index) / (rate / 1200u)) % 2u == 0u ? 1.0f : -1.0f;
                right = parabolicWave (phaseA);
                break;

            case Segment::beyondLimits:
            {
                static const std::uint32_t wildBits[] { 0x41c80000u /* 25 */, 0xc1c80000u /* -25 */, 0xc20c0000u /* -35 */,
                                                        0x7fc00000u /* NaN */, 0x7f800000u /* +inf */, 0xff800000u /* -inf */,
                                                        0x7149f2cau /* 1e30 */, 0x41a00000u /* 20 */, 0xc1a40000u /* -20.5 */ };
                const auto pick = [] (std::uint32_t i) {
                    const std::uint32_t bits = wildBits[i % (sizeof wildBits / sizeof wildBits[0])];
                    float value;
                    static_assert (sizeof value == sizeof bits);
                    std::memcpy (&value, &bits, sizeof value);
                    return value;
                };
                phaseA += phaseStep (50000u, rate);
                left = index % 3 == 0 ? pick (static_cast<std::uint32_t> (index / 3)) : 30.0f * parabolicWave (phaseA);
                right = index % 5 == 0 ? pick (static_cast<std::uint32_t> (index / 5 + 4)) : -25.0f * parabolicWave (phaseA + 0x20000000u);
                break;
            }
        }
    }

private:
    /** Syllables of about 0.27 s with a raised-parabola envelope, every fourth one a pause. */
    void speech (int index, float nl, float nr, float& left, float& right) noexcept
    {
        const std::uint32_t syllableFrames = rate / 4u + rate / 50u;
        const auto position = static_cast<std::uint32_t> (index) % syllableFrames;
        const auto syllable = static_cast<std::uint32_t> (index) / syllableFrames;

        // Envelope: 4 t (1 - t) squared over the syllable, t in [0, 1).
        const float t = static_cast<float> (position) / static_cast<float> (syllableFrames);
        const float hump = 4.0f * t * (1.0f - t);
        const float envelope = syllable % 4u == 3u ? 0.0f : hump * hump;

        // Pitch glides from 180 Hz down to about 120 Hz over each syllable.
        const std::uint64_t pitch = 180000u - (60000u * position) / syllableFrames;
        phaseA += phaseStep (pitch, rate);
        const float voiced = parabolicWave (phaseA) + 0.5f * parabolicWave (2u * phaseA) + 0.25f * parabolicWave (3u * phaseA);

        // A noisy onset (consonant) in the first eighth of each syllable.
        const float breath = position < syllableFrames / 8u ? 0.6f : 0.08f;

        left = envelope * (0.2f * voiced + breath * 0.25f * nl);
        const float delayedVoice = parabolicWave (phaseA - 0x08000000u) + 0.5f * parabolicWave (2u * phaseA - 0x10000000u);
        right = envelope * (0.15f * delayedVoice + breath * 0.2f * nr);
    }

    std::uint32_t rate;
    Lcg noiseLeft, noiseRight;
    std::uint32_t phaseA = 0, phaseB = 0;
};

} // namespace murlane::fixedsignals
