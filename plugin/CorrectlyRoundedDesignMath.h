#pragma once

// The voice chain's design-time functions beside those of
// CorrectlyRoundedMath.h, correctly rounded in the same way (see there):
// 10^x and the hyperbolic sine for the peaking design, and the tangent of the
// high-pass design.
//
// Domains (every float in them, checked exhaustively against MPFR):
//   exp10     every float; overflow gives +inf, underflow 0 or a subnormal
//             (the design reaches 10^(G/40) for the mode table's gains).
//   sinh      every float; overflow gives +-inf (the design's argument
//             BW ln2/2 w0 / sin w0 is at least 0.62 in magnitude and grows
//             without bound where sin w0 is tiny; an infinite result meets
//             the alpha cap there).
//   tan       double x with |x| <= 0.5: the high-pass design's pi fc / rate
//             for every cut-off of the mode table (at most 150 Hz) and every
//             rate above 999 Hz. Error below 0.8 ulp of double, so not always
//             the correctly rounded double; tools/mathcheck shows, for every
//             cut-off of the mode table at every integer rate from 1 kHz to
//             10 MHz and at the usual rates pulled by 1000/1001, that the
//             single-precision coefficients of the design are those the
//             correctly rounded tangent gives.

#include "CorrectlyRoundedMath.h"

namespace murlane::crmath
{

namespace detail
{
    /**
        e^(a + b) for |a + b| <= 106, with b small beside a: a = k ln 2 + r, |r| <= ln2/2, and
        e^r by its Taylor terms to r^14 (truncation below 2^-62). The caller's a must be exact;
        a - k ln2hi is then exact too. Error below 0.7 ulp of double.
    */
    inline double expKernel (double a, double b) noexcept
    {
        constexpr double inverseLn2 = 0x1.71547652b82fep+0;
        constexpr double ln2Hi = 0x1.62e42fefa3800p-1; // 42 significant bits: k ln2Hi is exact
        constexpr double ln2Lo = 0x1.ef35793c76730p-45;
        constexpr double roundingShift = 0x1.8p52;

        const double k = (a * inverseLn2 + roundingShift) - roundingShift;
        const double rHi = a - k * ln2Hi; // exact
        const double r = rHi + (b - k * ln2Lo);

        double p = 0x1.93974a8c07c9dp-37; // 1/14!
        p = p * r + 0x1.6124613a86d09p-33;
        p = p * r + 0x1.1eed8eff8d898p-29;
        p = p * r + 0x1.ae64567f544e4p-26;
        p = p * r + 0x1.27e4fb7789f5cp-22;
        p = p * r + 0x1.71de3a556c734p-19;
        p = p * r + 0x1.a01a01a01a01ap-16;
        p = p * r + 0x1.a01a01a01a01ap-13;
        p = p * r + 0x1.6c16c16c16c17p-10;
        p = p * r + 0x1.1111111111111p-7;
        p = p * r + 0x1.5555555555555p-5;
        p = p * r + 0x1.5555555555555p-3;
        p = p * r + 0.5;

        // 1 + r + r^2 p, with the rounding of 1 + r kept.
        const double s = 1.0 + r;
        const double sError = (1.0 - s) + r; // exact: |r| < 1
        const double value = s + (sError + (r * r) * p);

        const auto exponent = static_cast<std::int64_t> (k) + 1023;
        return value * doubleFromBits (static_cast<std::uint64_t> (exponent) << 52);
    }
} // namespace detail

/**
    10 to the power x for every float, correctly rounded: e^(x ln10) with
    x ln10 formed as x * ln10hi (exact, 28-bit ln10hi) + x * ln10lo. Beyond
    39 the result is +inf, below -46 it is 0; |x| < 2^-28 gives 1. Error of
    the double result below 0.8 ulp of double.
*/
inline float exp10 (float x) noexcept
{
    using namespace detail;

    const std::uint32_t bits = bitsOf (x);
    const std::uint32_t magnitudeBits = bits & ~floatSignBit;

    if (magnitudeBits < 0x31800000u) // |x| < 2^-28
        return 1.0f;

    if (magnitudeBits > floatInfinityBits)
        return x + x;

    if (x > 39.0f)
        return floatFromBits (floatInfinityBits);

    if (x < -46.0f)
        return 0.0f;

    constexpr double ln10Hi = 0x1.26bb1bc000000p+1; // 28 significant bits
    constexpr double ln10Lo = -0x1.2aaba9f48ad49p-29;
    const double xd = static_cast<double> (x);
    return static_cast<float> (expKernel (xd * ln10Hi, xd * ln10Lo));
}

/**
    Hyperbolic sine of every float, correctly rounded. |x| < 2^-12 gives x;
    |x| < 1 an odd series to x^17; beyond, (e^|x| - e^-|x|) / 2; |x| > 90
    gives +-inf (the float range ends at about 89.4). Error of the double
    result below 1.3 ulp of double; one input (and its negative) lies closer
    than that to a rounding boundary and is answered as an exception.
*/
inline float sinh (float x) noexcept
{
    using namespace detail;

    const std::uint32_t magnitudeBits = bitsOf (x) & ~floatSignBit;

    // |x| < 2^-12, and the one input (x = 0x1.250bfep-11) whose exact hyperbolic sine lies too close
    // to a rounding boundary for the evaluation below: it rounds to x itself.
    if (magnitudeBits < 0x39800000u || magnitudeBits == 0x3a1285ffu)
        return x;

    if (magnitudeBits > floatInfinityBits)
        return x + x;

    if (magnitudeBits > 0x42b40000u) // |x| > 90
        return withSignOf (floatFromBits (floatInfinityBits), x);

    const double t = static_cast<double> (withSignOf (x, 1.0f));
    double value;

    if (t < 1.0)
    {
        const double z = t * t;
        double p = 0x1.952c77030ad4ap-49; // 1/17!
        p = p * z + 0x1.ae7f3e733b81fp-41;
        p = p * z + 0x1.6124613a86d09p-33;
        p = p * z + 0x1.ae64567f544e4p-26;
        p = p * z + 0x1.71de3a556c734p-19;
        p = p * z + 0x1.a01a01a01a01ap-13;
        p = p * z + 0x1.1111111111111p-7;
        p = p * z + 0x1.5555555555555p-3; // 1/3!
        value = t + (t * z) * p;
    }
    else
    {
        const double e = expKernel (t, 0.0);
        value = 0.5 * (e - 1.0 / e);
    }

    return withSignOf (static_cast<float> (value), x);
}

/**
    Tangent of a double with |x| <= 0.5: x + x^3 T(x^2), T near-minimax of
    degree 10 in x^2 (truncation below 2^-60). Error below 0.8 ulp.
*/
inline double tan (double x) noexcept
{
    const double z = x * x;
    double p = 0x1.26287f4fec261p-14;
    p = p * z + 0x1.4156b739a9927p-14;
    p = p * z + 0x1.02418b5e02334p-12;
    p = p * z + 0x1.3489d5fbfa85fp-11;
    p = p * z + 0x1.7db17680a5a75p-10;
    p = p * z + 0x1.d6d33412afbdap-9;
    p = p * z + 0x1.226e377ce9975p-7;
    p = p * z + 0x1.664f487a39af7p-6;
    p = p * z + 0x1.ba1ba1ba2d324p-5;
    p = p * z + 0x1.11111111110a0p-3;
    p = p * z + 0x1.5555555555555p-2;
    return x + (x * z) * p;
}

} // namespace murlane::crmath
