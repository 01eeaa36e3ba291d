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
        // Each masked value fits the low 32 bits of its lane and the high halves are 0, so the
        // 32-bit comparison decides in elements 0 and 2 (mask bits 0x5), the two lanes' low halves.
        const __m128i near = _mm_cmplt_epi32 (below, _mm_set1_epi32 ((int) (2 * margin + 1)));
        return (_mm_movemask_ps (_mm_castsi128_ps (near)) & 0x5) != 0;
    }

    /** atanPolynomial in two lanes. */
    inline __m128d atanPolynomialLanes (const double (&c)[6], __m128d w, __m128d w2, __m128d w4) noexcept
    {
        auto lanes = [] (double v) { return _mm_set1_pd (v); };
        const __m128d low = _mm_add_pd (lanes (c[0]), _mm_mul_pd (lanes (c[1]), w));
        const __m128d middle = _mm_add_pd (lanes (c[2]), _mm_mul_pd (lanes (c[3]), w));
        const __m128d high = _mm_add_pd (lanes (c[4]), _mm_mul_pd (lanes (c[5]), w));
        return _mm_add_pd (_mm_add_pd (low, _mm_mul_pd (w2, middle)), _mm_mul_pd (w4, high));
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
    const __m128d t = _mm_cvtps_pd (_mm_xor_ps (x, signs));

    // Lanes with t > 1 (not NaN); r = min(1, t) / max(1, t), with 1 as the first operand of min
    // and max, so that a NaN lane stays NaN to the end.
    const __m128d one = _mm_set1_pd (1.0);
    const __m128d inverse = _mm_cmplt_pd (one, t);
    const __m128d r = _mm_div_pd (_mm_min_pd (one, t), _mm_max_pd (one, t));
    const __m128d w = _mm_mul_pd (r, r), w2 = _mm_mul_pd (w, w), w4 = _mm_mul_pd (w2, w2);
    const __m128d q = _mm_div_pd (_mm_mul_pd (atanPolynomialLanes (atanNumerator, w, w2, w4), r),
                                  atanPolynomialLanes (atanDenominator, w, w2, w4));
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
