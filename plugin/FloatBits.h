#pragma once

// A float's bit pattern and the float of a bit pattern: for the correctly
// rounded functions, which work on the bits, and for comparing results bit
// for bit (where -0 differs from +0 and a NaN equals only the same NaN).

#include <cstdint>
#include <cstring>

namespace murlane
{

inline std::uint32_t bitsOf (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

inline float floatFromBits (std::uint32_t bits) noexcept
{
    float x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

} // namespace murlane
