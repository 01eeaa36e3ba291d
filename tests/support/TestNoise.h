// Deterministic white noise for tests: a 32-bit linear congruential generator
// (multiplier 1664525, increment 1013904223), so every platform and every run
// gets the same sequence.
#pragma once

#include <cstdint>

namespace murlane::test
{

class TestNoise
{
public:
    explicit TestNoise (std::uint32_t seed) noexcept : state (seed) {}

    /** The next state read as a signed 32-bit fraction: [-1, 1) in steps of 2^-31. */
    float nextSigned() noexcept
    {
        step();
        return static_cast<float> (static_cast<std::int32_t> (state)) * (1.0f / 2147483648.0f);
    }

    /** The next state's upper 24 bits as a fraction: [-1, 1) in steps of 2^-23, exact in a float. */
    float nextUniform() noexcept
    {
        step();
        return static_cast<float> (state >> 8) * (2.0f / 16777216.0f) - 1.0f;
    }

private:
    std::uint32_t state;

    void step() noexcept { state = state * 1664525u + 1013904223u; }
};

} // namespace murlane::test
