#pragma once

// The voice chain's transcendental functions, correctly rounded: each returns
// the single-precision (or, for the tangent, double-precision) value nearest
// to the exact result, ties to even, so that every IEEE-754 machine and
// compiler produces the same bits.
//
// Each function evaluates in double precision with only +, -, *, / and
// comparisons (no library call, no fused multiply-add: the build keeps
// -ffp-contract=off, and nothing here may be compiled with fast-math), then
// rounds once to float. The double evaluations below carry errors of about
// one unit in the last place of double (the bound of each is given with it),
// which is 2^-29 of a float's; the final rounding to float is therefore the
// correct one except where the exact value lies within that error of a point
// halfway between two floats. tools/mathcheck compares every input of each
// function's domain with MPFR; the two inputs it found too close to such a
// point (one arc tangent, one hyperbolic sine, each with its negative) are
// answered as exceptions.
//
// Here: the arc tangent and the sine of the per-sample shapers and the
// design's sine and cosine; CorrectlyRoundedPairs.h has the shapers' pair
// forms (both channels side by side, the same results);
// CorrectlyRoundedDesignMath.h has the other design functions (10^x,
// hyperbolic sine, the high-pass design's tangent).
//
// Domains (every float in them, checked exhaustively against MPFR):
//   atan      every float; +-inf gives +-pi/2 rounded, NaN stays NaN.
//   sin, cos  |x| <= 4096 (the shaper's clamp range and every design angle
//             f0 * 2 pi / fs of the mode table at rates above 999 Hz, which
//             stays below 95); beyond that, and for infinities and NaN, NaN.
//
// Denormals: the sample driver runs the chain with denormals flushed to zero
// (FTZ/DAZ). There, a subnormal argument reads as a signed zero and a
// subnormal result becomes a signed zero, as in every other operation of the
// chain; the results above (and the exhaustive check) are those without
// flushing. No intermediate double of these evaluations comes near the
// double-precision subnormal range for a normal float argument.
//
// Quick path and rounding test. The arc tangent and the sine of the shapers
// (|x| <= pi/2) first take a short evaluation whose error is bounded well
// below 2^-44 of the result, then test whether that double lies so close to a
// point halfway between two floats that the error could decide the rounding
// (nearRoundingBoundary). Only then, for about one input in 10^6 (arc tangent)
// or 10^7 (sine), they take the careful evaluation below, which is correctly
// rounded for every input of the domain on its own. Either way the result is
// the correctly rounded float, so the two paths and the pair forms of
// CorrectlyRoundedPairs.h give the same bits.

#include "FloatBits.h"

#include <cstdint>
#include <cstring>

namespace murlane::crmath
{

namespace detail
{
    inline std::uint64_t doubleBits (double x) noexcept
    {
        std::uint64_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        return bits;
    }

    inline double doubleFromBits (std::uint64_t bits) noexcept
    {
        double x;
        std::memcpy (&x, &bits, sizeof x);
        return x;
    }

    constexpr std::uint32_t floatSignBit = 0x80000000u;
    constexpr std::uint32_t floatInfinityBits = 0x7f800000u;

    /** The float with the magnitude of `magnitude` and the sign of `signSource`. */
    inline float withSignOf (float magnitude, float signSource) noexcept
    {
        return floatFromBits ((bitsOf (magnitude) & ~floatSignBit) | (bitsOf (signSource) & floatSignBit));
    }

    // pi/2 as a sum of two doubles (hi + lo, |lo| <= ulp(hi)/2).
    constexpr double halfPiHi = 0x1.921fb54442d18p+0;
    constexpr double halfPiLo = 0x1.1a62633145c07p-54;

    // atan(k/16) for k = 0..16, each as hi + lo.
    constexpr double atanTableHi[17] = {
        0.0, 0x1.ff55bb72cfdeap-5, 0x1.fd5ba9aac2f6ep-4, 0x1.7b97b4bce5b02p-3, 0x1.f5b75f92c80ddp-3,
        0x1.362773707ebccp-2, 0x1.6f61941e4def1p-2, 0x1.a64eec3cc23fdp-2, 0x1.dac670561bb4fp-2,
        0x1.0657e94db30d0p-1, 0x1.1e00babdefeb4p-1, 0x1.345f01cce37bbp-1, 0x1.4978fa3269ee1p-1,
        0x1.5d58987169b18p-1, 0x1.700a7c5784634p-1, 0x1.819d0b7158a4dp-1, 0x1.921fb54442d18p-1
    };
    constexpr double atanTableLo[17] = {
        0.0, -0x1.c934d86d23f1dp-60, -0x1.cd37686760c17p-59, 0x1.347b0b4f881cap-58, 0x1.8ab6e3cf7afbdp-57,
        -0x1.963a544b672d8p-57, -0x1.c63aae6f6e918p-56, -0x1.24dec1b50b7ffp-56, 0x1.a2b7f222f65e2p-56,
        -0x1.d5b495f6349e6p-56, -0x1.928df287a668fp-58, 0x1.1021137c71102p-55, 0x1.2419a87f2a458p-56,
        0x1.0028e4bc5e7cap-57, -0x1.8c34d25aadef6p-56, -0x1.bf76229d3b917p-56, 0x1.1a62633145c07p-55
    };

    // For atan of t in [1, 32): k of the centre k/16 nearest to 1/t over each of the 16 cells
    // per binade (top four mantissa bits), so that |(k/16 t - 1) / (t + k/16)| <= 1/30; 0 beyond.
    constexpr std::uint8_t atanCellK[81] = {
        16, 15, 14, 13, 12, 12, 11, 11, 10, 10, 10, 9, 9, 9, 8, 8, 8, 7, 7, 7, 6, 6, 6, 5, 5, 5, 5,
        5, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1,
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0
    };

    constexpr double atanCentres[17] = { 0.0, 0.0625, 0.125, 0.1875, 0.25, 0.3125, 0.375, 0.4375, 0.5,
                                         0.5625, 0.625, 0.6875, 0.75, 0.8125, 0.875, 0.9375, 1.0 };

    /** atan(u) for |u| <= 1/30: Taylor terms to u^11, truncation below 2^-62 |u|; Estrin's scheme. */
    template <typename D>
    inline D atanSmall (D u) noexcept
    {
        const D z = u * u;
        const D z2 = z * z;
        const D low = -0x1.5555555555555p-2 + 0x1.999999999999ap-3 * z;    // -1/3 + z/5
        const D middle = -0x1.2492492492492p-3 + 0x1.c71c71c71c71cp-4 * z; // -1/7 + z/9
        const D p = low + z2 * (middle + z2 * -0x1.745d1745d1746p-4);      // ... - z^4/11
        return u + (u * z) * p;
    }

    /** sin(x) for |x| <= 1.5707964 in one odd polynomial (near-minimax, x^3..x^17; Estrin's
        scheme): truncation below 2^-60 relative; evaluation error below 0.8 ulp of double. */
    template <typename D>
    inline D sinDirect (D x) noexcept
    {
        const D z = x * x;
        const D z2 = z * z;
        const D z4 = z2 * z2;
        const D q0 = -0x1.5555555555555p-3 + 0x1.1111111111107p-7 * z;
        const D q1 = -0x1.a01a01a018aadp-13 + 0x1.71de3a5456715p-19 * z;
        const D q2 = -0x1.ae6455a1d702bp-26 + 0x1.6124015b5d047p-33 * z;
        const D q3 = -0x1.ae5138c0886c1p-41 + 0x1.89a4865c3ec8ep-49 * z;
        const D p = (q0 + z2 * q1) + z4 * (q2 + z2 * q3);
        return x + (x * z) * p;
    }

    /** One float lane of atan, prepared with integer operations only (no branch): the inputs of
        atanFromCentre, for |x| < 2^26 given by its magnitude bits. */
    struct AtanLane
    {
        double a, b, c, sign, inverse, tableHi, tableLo;

        explicit AtanLane (std::uint32_t magnitudeBits) noexcept
        {
            // With a = min(t, 1), b = max(t, 1) and a centre c = k/16 near a/b (= t or 1/t):
            // atan t = atan c + atan u for t <= 1 and pi/2 - atan c - atan u for t > 1, where
            // u = (a - c b) / (b + c a). The minimum and maximum are taken on the bit patterns,
            // which order non-negative floats as their values, by masks (a floating-point
            // comparison would become a branch, and audio crosses t = 1 all the time).
            const std::uint32_t excess = magnitudeBits - 0x3f800000u;                                    // bits of t above those of 1
            const auto belowOne = static_cast<std::uint32_t> (static_cast<std::int32_t> (excess) >> 31); // t < 1: all ones
            a = static_cast<double> (floatFromBits (0x3f800000u + (excess & belowOne)));
            b = static_cast<double> (floatFromBits (magnitudeBits - (excess & belowOne)));

            // k: for t <= 1 the nearest of 16 t (from the low bits of t + 1.5 * 2^48); for t > 1
            // read from a table by the exponent and the top four bits of the mantissa (16 cells
            // per binade from 1 to 32, k = 0 beyond), chosen so that |u| <= 1/30.
            const int inverseFlag = static_cast<int> ((0x3f800000u - magnitudeBits) >> 31); // t > 1
            const std::uint32_t cell = excess >> 19;
            const int kInverse = atanCellK[cell < 80u ? cell : 80u];
            const int kDirect = static_cast<int> (doubleBits (a + 0x1.8p48) & 0x1fu);
            const int k = kDirect + ((kInverse - kDirect) & -inverseFlag);

            c = atanCentres[k];
            inverse = static_cast<double> (inverseFlag);
            sign = 1.0 - 2.0 * inverse; // t > 1: -1
            tableHi = atanTableHi[k];
            tableLo = atanTableLo[k];
        }
    };

    /** atan of the lane's t: one division, then base + atan u, the base atan c (or for t > 1
        pi/2 - atan c) as a sum of two doubles. All exact but the division, the denominator's sum
        for t <= 1 and the last three additions; error below 1.2 ulp of double. */
    template <typename D>
    inline D atanFromCentre (D a, D b, D c, D sign, D inverse, D tableHi, D tableLo) noexcept
    {
        const D u = (sign * a - (sign * c) * b) / (b + c * a); // atan u enters with this sign
        const D halfPiPart = inverse * halfPiHi;
        const D tablePart = sign * tableHi;
        const D baseHi = halfPiPart + tablePart;
        const D baseLo = ((halfPiPart - baseHi) + tablePart) + (inverse * halfPiLo + sign * tableLo);
        return baseHi + (baseLo + atanSmall (u));
    }

    /** The arc tangent's answer where the evaluation above does not apply: |x| >= 2^26,
        infinities, NaN, and the one input whose exact arc tangent lies too close to a rounding
        boundary for it. Returns false for every other input. */
    inline bool atanSpecial (float x, std::uint32_t magnitudeBits, float& result) noexcept
    {
        if (magnitudeBits >= 0x4c800000u)
        {
            result = magnitudeBits > floatInfinityBits ? x + x : withSignOf (1.57079637f, x);
            return true;
        }

        if (magnitudeBits == 0x3d8d6b23u)
        {
            result = withSignOf (floatFromBits (0x3d8d31c3u), x);
            return true;
        }

        return false;
    }

    /** Exact product a * b = hi + lo (Dekker, without fused multiply-add). */
    inline void exactProduct (double a, double b, double& hi, double& lo) noexcept
    {
        constexpr double splitter = 134217729.0; // 2^27 + 1
        const double ta = splitter * a, tb = splitter * b;
        const double aHi = ta - (ta - a), aLo = a - aHi;
        const double bHi = tb - (tb - b), bLo = b - bHi;
        hi = a * b;
        lo = ((aHi * bHi - hi) + aHi * bLo + aLo * bHi) + aLo * bLo;
    }

    /**
        Reduces x (|x| <= 4096) by the nearest multiple k of pi/2: x - k pi/2 = rHi + rLo with
        |rHi| <= pi/4 (plus rounding) and a relative error below 2^-100 (pi/2 carried to 136 bits in
        three parts; the first two times k are exact, and the remainder is summed without loss).
        Returns k mod 4.
    */
    inline int reduceHalfPi (double x, double& rHi, double& rLo) noexcept
    {
        constexpr double twoOverPi = 0x1.45f306dc9c883p-1;
        constexpr double part1 = 0x1.921fb54442000p+0;  // 40 significant bits
        constexpr double part2 = 0x1.a308d3131a000p-41; // 40 significant bits
        constexpr double part3 = -0x1.d747f23e32ed7p-83;
        constexpr double roundingShift = 0x1.8p52; // adding and removing it rounds to an integer

        const double k = (x * twoOverPi + roundingShift) - roundingShift;
        const double t1 = x - k * part1; // exact: k * part1 is exact and close to x
        const double t2 = k * part2;     // exact
        const double s = t1 - t2;
        const double sBack = s - t1;
        const double sError = (t1 - (s - sBack)) - (t2 + sBack); // exact rounding error of t1 - t2
        const double tail = sError - k * part3;
        rHi = s + tail;
        rLo = tail - (rHi - s);
        return static_cast<int> (k) & 3;
    }

    /** sin(rHi + rLo) for |rHi| <= pi/4: Taylor to r^17, truncation below 2^-62; error below 0.6 ulp. */
    inline double sinKernel (double rHi, double rLo) noexcept
    {
        const double z = rHi * rHi;
        double p = 0x1.952c77030ad4ap-49; // 1/17!
        p = p * z - 0x1.ae7f3e733b81fp-41;
        p = p * z + 0x1.6124613a86d09p-33;
        p = p * z - 0x1.ae64567f544e4p-26;
        p = p * z + 0x1.71de3a556c734p-19;
        p = p * z - 0x1.a01a01a01a01ap-13;
        p = p * z + 0x1.1111111111111p-7;
        p = p * z - 0x1.5555555555555p-3; // -1/3!
        // sin(rHi + rLo) = sin rHi + rLo cos rHi, with cos rHi = 1 - z/2 to the needed accuracy.
        return rHi + ((rHi * z) * p + (rLo - rLo * (0.5 * z)));
    }

    /** cos(rHi + rLo) for |rHi| <= pi/4: Taylor to r^16, truncation below 2^-58; error below 0.6 ulp. */
    inline double cosKernel (double rHi, double rLo) noexcept
    {
        double z, zLo;
        exactProduct (rHi, rHi, z, zLo);
        const double halfZ = 0.5 * z;
        const double w = 1.0 - halfZ;            // 1 - z/2, rounded
        const double wError = (1.0 - w) - halfZ; // exact (|halfZ| < 1)
        double p = 0x1.ae7f3e733b81fp-45;        // 1/16!
        p = p * z - 0x1.93974a8c07c9dp-37;
        p = p * z + 0x1.1eed8eff8d898p-29;
        p = p * z - 0x1.27e4fb7789f5cp-22;
        p = p * z + 0x1.a01a01a01a01ap-16;
        p = p * z - 0x1.6c16c16c16c17p-10;
        p = p * z + 0x1.5555555555555p-5; // 1/4!
        // cos(rHi + rLo) = cos rHi - rLo sin rHi, with sin rHi = rHi to the needed accuracy.
        return w + (wError + ((z * z) * p - (0.5 * zLo + rLo * rHi)));
    }

    //==========================================================================
    // Quick paths with a rounding test.

    /**
        True when the double y, an approximation of a float result within
        `margin` units in the last place of y, may round to a different float
        than the exact value: when y lies within `margin` of a point halfway
        between two floats. Such a point has its low 29 bits (those below a
        float's precision) equal to 2^28 in y's binade; y just above a power of
        two, where the float spacing halves below, is far from both its
        neighbouring halfway points. For y whose float is normal.
    */
    inline bool nearRoundingBoundary (double y, std::uint64_t margin) noexcept
    {
        constexpr std::uint64_t belowFloat = 0x1fffffffu, halfway = 0x10000000u;
        return ((doubleBits (y) + margin - halfway) & belowFloat) <= 2 * margin;
    }

    /**
        atan(r) / r = N(w) / D(w) for w = r^2 in [0, 1], both of degree 5 with positive
        coefficients (near-minimax, fitted in 160-bit arithmetic and rounded): relative error
        below 2^-48.19 over the whole interval (maximum searched on a 20,000-point grid and
        refined). For t > 1, atan t = pi/2 - atan(1/t): r = min(t, 1) / max(t, 1), a division
        that is exact for t <= 1 and for t > 1 rounds 1/t, which moves atan r by at most
        2^-53 relative (r / (1 + r^2) <= atan r).
    */
    constexpr double atanNumerator[6] = { 0x1.fffffffffffe4p-1, 0x1.061293182ddc0p+1, 0x1.685a50102272ep+0,
                                          0x1.7dedd27e474bep-2, 0x1.052c8710f3c57p-5, 0x1.96377d1949e5dp-12 };
    constexpr double atanDenominator[6] = { 0x1.0000000000000p+0, 0x1.30bd3dc2d7f0dp+1, 0x1.0027f85a35a00p+1,
                                            0x1.69db84265e74ep-1, 0x1.8a1fa113028dcp-4, 0x1.bab67a1426cd2p-9 };

    /** The quick arc tangent's error bound, with room: rational 2^-48.19; evaluation below 30
        units of 2^-53 relative to first order (all terms positive, so that no rounding is
        amplified; the rounding of 1/t included), and pi/2 - q, with q <= pi/4 <= the result,
        keeps q's relative error; pi/2 rounded adds 2^-54. Together below 2^-47.1: at most 60
        units in the last place of the result, a quarter of the margin. */
    constexpr std::uint64_t atanQuickMargin = 256;

    /** c0 + c1 w + c2 w^2 + c3 w^3 + c4 w^4 + c5 w^5, Estrin's scheme; the pair forms evaluate
        the same operations in the same order. */
    inline double atanPolynomial (const double (&c)[6], double w, double w2, double w4) noexcept
    {
        return ((c[0] + c[1] * w) + w2 * (c[2] + c[3] * w)) + w4 * (c[4] + c[5] * w);
    }

    /** The quick arc tangent of a non-negative float t that is not NaN, as a double. */
    inline double atanQuick (float t) noexcept
    {
        const bool inverse = 1.0f < t;
        const double td = static_cast<double> (t);
        const double r = (inverse ? 1.0 : td) / (inverse ? td : 1.0); // 1 / t: +0 for infinity
        const double w = r * r, w2 = w * w, w4 = w2 * w2;
        const double q = (atanPolynomial (atanNumerator, w, w2, w4) * r) / atanPolynomial (atanDenominator, w, w2, w4);
        return (inverse ? halfPiHi : 0.0) + (inverse ? -q : q);
    }

    /** sin x = x P(x^2) for |x| <= 1.5707964, P of degree 7 with P(0) = 1 (near-minimax for
        relative error, 53-bit coefficients): relative error below 2^-52.45. */
    constexpr double sinQuick3 = -0x1.55555555554a2p-3, sinQuick5 = 0x1.111111110a30bp-7,
                     sinQuick7 = -0x1.a01a019a5053fp-13, sinQuick9 = 0x1.71de3801034c7p-19,
                     sinQuick11 = -0x1.ae635418de236p-26, sinQuick13 = 0x1.60e6870d2f745p-33,
                     sinQuick15 = -0x1.9f0ef14fe1b5ap-41;

    /** The quick sine's error bound, with room: polynomial 2^-52.45, evaluation below 2^-50
        (about eight roundings, mild cancellation near pi/2): below 8 units in the last place. */
    constexpr std::uint64_t sinQuickMargin = 128;

    /** x P(x^2), Estrin's scheme; the pair forms evaluate the same operations in the same order.
        The product form keeps the sign of a zero. */
    inline double sinQuick (double x) noexcept
    {
        const double z = x * x, z2 = z * z, z4 = z2 * z2;
        const double low = (1.0 + sinQuick3 * z) + z2 * (sinQuick5 + sinQuick7 * z);
        const double high = (sinQuick9 + sinQuick11 * z) + z2 * (sinQuick13 + sinQuick15 * z);
        return x * (low + z4 * high);
    }

    /** The careful arc tangent: correctly rounded for every float on its own (see atan). */
    inline float atanCareful (float x) noexcept
    {
        const std::uint32_t magnitudeBits = bitsOf (x) & ~floatSignBit;
        float special;

        if (atanSpecial (x, magnitudeBits, special))
            return special;

        const AtanLane l (magnitudeBits);
        const double result = atanFromCentre (l.a, l.b, l.c, l.sign, l.inverse, l.tableHi, l.tableLo);
        return withSignOf (static_cast<float> (result), x);
    }

} // namespace detail

//==============================================================================
/**
    Arc tangent of every float, correctly rounded.

    Quick path: t = |x|, atan t = t N(t^2) / D(t^2) for t <= 1 and
    pi/2 - r N(r^2) / D(r^2) with r = 1/t beyond (error below 2^-47.1), then
    the rounding test. Careful path: with a = min(t, 1), b = max(t, 1)
    and c = k/16 near a/b, atan t = atan c + atan((t - c) / (1 + c t)) for
    t <= 1 and pi/2 - atan c - atan((1 - c t) / (t + c)) for t > 1, atan c
    from a table of seventeen double-double values and the second term by a
    short series: error below 1.2 ulp of double; |x| >= 2^26 gives +-pi/2
    rounded; one input (and its negative) lies closer than that to a rounding
    boundary and is answered from the exception.
*/
inline float atan (float x) noexcept
{
    using namespace detail;

    const std::uint32_t magnitudeBits = bitsOf (x) & ~floatSignBit;

    if (magnitudeBits > floatInfinityBits)
        return x + x;

    const double y = atanQuick (floatFromBits (magnitudeBits));

    if (nearRoundingBoundary (y, atanQuickMargin))
        return atanCareful (x);

    return withSignOf (static_cast<float> (y), x);
}

/**
    Sine of a float, correctly rounded for |x| <= 4096; NaN beyond (and for
    infinities and NaN). For |x| <= 1.5707964 (pi/2 rounded up, the output
    shaper's clamp range) the quick polynomial with the rounding test, then,
    where that cannot decide, one careful odd polynomial (error below 0.8 ulp
    of double); otherwise reduction by multiples of pi/2 and the sine or
    cosine kernel (error below 0.8 ulp of double).
*/
inline float sin (float x) noexcept
{
    using namespace detail;

    const std::uint32_t magnitudeBits = bitsOf (x) & ~floatSignBit;

    if (magnitudeBits <= 0x3fc90fdbu) // |x| <= 1.5707964
    {
        const double y = sinQuick (static_cast<double> (x));

        if (! nearRoundingBoundary (y, sinQuickMargin))
            return static_cast<float> (y);

        // On |x|, so that -0 keeps its sign.
        return withSignOf (static_cast<float> (sinDirect (static_cast<double> (floatFromBits (magnitudeBits)))), x);
    }

    if (magnitudeBits > 0x45800000u) // |x| > 4096, infinities and NaN
        return floatFromBits (0x7fc00000u);

    double rHi, rLo;
    const int quadrant = reduceHalfPi (static_cast<double> (x), rHi, rLo);
    const double value = (quadrant & 1) == 0 ? sinKernel (rHi, rLo) : cosKernel (rHi, rLo);
    return static_cast<float> ((quadrant & 2) == 0 ? value : -value);
}

/** Cosine of a float, correctly rounded for |x| <= 4096; NaN beyond. As sin. */
inline float cos (float x) noexcept
{
    using namespace detail;

    const std::uint32_t magnitudeBits = bitsOf (x) & ~floatSignBit;

    if (magnitudeBits < 0x39800000u) // |x| < 2^-12: cos x rounds to 1
        return 1.0f;

    if (magnitudeBits > 0x45800000u)
        return floatFromBits (0x7fc00000u);

    double rHi, rLo;
    const int quadrant = reduceHalfPi (static_cast<double> (x), rHi, rLo);
    const double value = (quadrant & 1) == 0 ? cosKernel (rHi, rLo) : sinKernel (rHi, rLo);
    return static_cast<float> ((quadrant + 1) & 2 ? -value : value);
}

} // namespace murlane::crmath
