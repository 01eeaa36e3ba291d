#pragma once

// The shapers' functions for the two channels of a frame at once: the arc
// tangent and the sine (|x| <= pi/2) of CorrectlyRoundedMath.h, computed side
// by side with the same results. On x86-64 (and any target with SSE2) both
// quick paths run in the two lanes of one register, each operation the IEEE
// operation of each lane, in the order of the single functions; where either
// lane's rounding test cannot decide, both take the single functions. Other
// targets call the single functions: the same bits, one channel after the
// other. tools/mathcheck compares each pair form with the single function for
// every input of its domain.

#include "CorrectlyRoundedMath.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define MURLANE_CRMATH_SSE2 1
#include <emmintrin.h>
#else
#define MURLANE_CRMATH_SSE2 0
#endif

namespace murlane::crmath
{

#if MURLANE_CRMATH_SSE2
namespace detail
{
    /** Lanes 0 and 1 of y near a rounding boundary (nearRoundingBoundary in each lane). */
    inline bool eitherNearRoundingBoundary (__m128d y, std::uint64_t margin) noexcept
    {
        constexpr long long belowFloat = 0x1fffffff, halfway = 0x10000000;
        const __m128i below = _mm_and_si128 (_mm_add_epi64 (_mm_castpd_si128 (y), _mm_set1_epi64x ((long long) margin - halfway)),
                                             _mm_set1_epi64x (belowFloat));
        // Each masked value fits the low 32 bits of its lane; the high halves are 0.
        const __m128i near = _mm_cmplt_epi32 (below, _mm_set1_epi32 ((int) (2 * margin + 1)));
        return (_mm_movemask_ps (_mm_castsi128_ps (near)) & 0x5) != 0;
    }

    /** The bits of a ^ the bits of b, as a double: xor-ing it into a gives b. */
    constexpr double bitDifference (double a, double b) noexcept
    {
        return __builtin_bit_cast(double, __builtin_bit_cast(std::uint64_t, a) ^ __builtin_bit_cast(std::uint64_t, b));
    }

    /**
        atanPolynomial in two lanes, each reading the coefficients forwards or, where `reversed`
        is set, backwards: c[i] ^ (reversed & (c[i] ^ c[5 - i])), one masked difference serving
        the positions i and 5 - i.
    */
    inline __m128d atanPolynomialLanes (const double (&c)[6], __m128d reversed, __m128d W, __m128d W2, __m128d W4) noexcept
    {
        auto lanes = [] (double v) { return _mm_set1_pd (v); };
        const __m128d s0 = _mm_and_pd (reversed, lanes (bitDifference (c[0], c[5])));
        const __m128d s1 = _mm_and_pd (reversed, lanes (bitDifference (c[1], c[4])));
        const __m128d s2 = _mm_and_pd (reversed, lanes (bitDifference (c[2], c[3])));
        const __m128d c0 = _mm_xor_pd (lanes (c[0]), s0), c5 = _mm_xor_pd (lanes (c[5]), s0);
        const __m128d c1 = _mm_xor_pd (lanes (c[1]), s1), c4 = _mm_xor_pd (lanes (c[4]), s1);
        const __m128d c2 = _mm_xor_pd (lanes (c[2]), s2), c3 = _mm_xor_pd (lanes (c[3]), s2);
        const __m128d low = _mm_add_pd (c0, _mm_mul_pd (c1, W));
        const __m128d middle = _mm_add_pd (c2, _mm_mul_pd (c3, W));
        const __m128d high = _mm_add_pd (c4, _mm_mul_pd (c5, W));
        return _mm_add_pd (_mm_add_pd (low, _mm_mul_pd (W2, middle)), _mm_mul_pd (W4, high));
    }
} // namespace detail
#endif

/** The arc tangents of two floats at once, in place: the same results as atan. */
inline void atanPair (float& first, float& second) noexcept
{
#if MURLANE_CRMATH_SSE2
    using namespace detail;

    const __m128 x = _mm_setr_ps (first, second, 0.0f, 0.0f);
    const __m128 signs = _mm_and_ps (x, _mm_set1_ps (-0.0f));
    const __m128 t = _mm_xor_ps (x, signs);

    // Lanes with t > 1 (not NaN) as 64-bit masks.
    const __m128 inverseFloat = _mm_cmplt_ps (_mm_set1_ps (1.0f), t);
    const __m128d inverse = _mm_castps_pd (_mm_unpacklo_ps (inverseFloat, inverseFloat));

    // min with the limit first, so that a NaN lane stays NaN to the end.
    const __m128d tc = _mm_min_pd (_mm_set1_pd (atanQuickLimit), _mm_cvtps_pd (t));
    const __m128d W = _mm_mul_pd (tc, tc), W2 = _mm_mul_pd (W, W), W4 = _mm_mul_pd (W2, W2);
    const __m128d n = atanPolynomialLanes (atanNumerator, inverse, W, W2, W4);
    const __m128d d = atanPolynomialLanes (atanDenominator, inverse, W, W2, W4);

    // n * (inverse ? 1 : tc) / (d * (inverse ? tc : 1)) as min(1, tc) and max(1, tc); 1 as the
    // first operand, so that a NaN lane stays NaN.
    const __m128d one = _mm_set1_pd (1.0);
    const __m128d q = _mm_div_pd (_mm_mul_pd (n, _mm_min_pd (one, tc)), _mm_mul_pd (d, _mm_max_pd (one, tc)));
    const __m128d y = _mm_add_pd (_mm_and_pd (inverse, _mm_set1_pd (halfPiHi)),
                                  _mm_xor_pd (q, _mm_and_pd (inverse, _mm_set1_pd (-0.0))));

    if (eitherNearRoundingBoundary (y, atanQuickMargin))
    {
        first = atan (first);
        second = atan (second);
        return;
    }

    const __m128 result = _mm_xor_ps (_mm_cvtpd_ps (y), signs);
    first = _mm_cvtss_f32 (result);
    second = _mm_cvtss_f32 (_mm_shuffle_ps (result, result, 1));
#else
    first = atan (first);
    second = atan (second);
#endif
}

/**
    The sines of two floats with |x| <= 1.5707964 each (the output shaper's
    clamp range), in place: the same results as sin.
*/
inline void sinPairWithinHalfPi (float& first, float& second) noexcept
{
#if MURLANE_CRMATH_SSE2
    using namespace detail;

    const __m128d x = _mm_cvtps_pd (_mm_setr_ps (first, second, 0.0f, 0.0f));
    const __m128d z = _mm_mul_pd (x, x), z2 = _mm_mul_pd (z, z), z4 = _mm_mul_pd (z2, z2);
    auto c = [] (double v) { return _mm_set1_pd (v); };
    const __m128d low = _mm_add_pd (_mm_add_pd (c (1.0), _mm_mul_pd (c (sinQuick3), z)),
                                    _mm_mul_pd (z2, _mm_add_pd (c (sinQuick5), _mm_mul_pd (c (sinQuick7), z))));
    const __m128d high = _mm_add_pd (_mm_add_pd (c (sinQuick9), _mm_mul_pd (c (sinQuick11), z)),
                                     _mm_mul_pd (z2, _mm_add_pd (c (sinQuick13), _mm_mul_pd (c (sinQuick15), z))));
    const __m128d y = _mm_mul_pd (x, _mm_add_pd (low, _mm_mul_pd (z4, high)));

    if (eitherNearRoundingBoundary (y, sinQuickMargin))
    {
        first = sin (first);
        second = sin (second);
        return;
    }

    const __m128 result = _mm_cvtpd_ps (y);
    first = _mm_cvtss_f32 (result);
    second = _mm_cvtss_f32 (_mm_shuffle_ps (result, result, 1));
#else
    first = sin (first);
    second = sin (second);
#endif
}

} // namespace murlane::crmath
