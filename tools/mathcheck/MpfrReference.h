#pragma once

// Correctly rounded single-precision references from MPFR: the exact value
// rounded to 24 bits, nearest with ties to even, with results in the
// subnormal range rounded as mpfr_subnormalize does, and how close the exact
// value lies to a rounding boundary (a point halfway between two floats).

#include "MpfrRoundedToFloat.h"

#include "plugin/FloatBits.h"

#include <mpfr.h>

#include <cstdint>

namespace mathcheck
{

using MpfrFunction = murlane::mpfrref::Function;
using murlane::bitsOf;
using murlane::floatFromBits;

/** One thread's MPFR workspace (MPFR's exponent range is per thread). */
class Reference
{
public:
    static constexpr std::uint64_t exactOrFar = ~std::uint64_t { 0 };

    Reference()
    {
        mpfr_init2 (input, 24);
        mpfr_init2 (wide, wideBits);
        mpfr_init2 (narrow, 24);
    }

    ~Reference()
    {
        mpfr_clear (input);
        mpfr_clear (wide);
        mpfr_clear (narrow);
    }

    Reference (const Reference&) = delete;
    Reference& operator= (const Reference&) = delete;

    /**
        The correctly rounded float of f(x) for a finite or infinite x (not NaN).
        `distance` receives how far the exact value lies from the nearest
        rounding boundary, in units of 2^-40 of the result's ulp (0 when it
        cannot be told apart from a boundary at 64 bits), or exactOrFar when the
        result is exact, subnormal or infinite.
    */
    float evaluate (MpfrFunction f, float x, std::uint64_t& distance)
    {
        mpfr_set_flt (input, x, MPFR_RNDN); // exact: 24 bits hold every float
        const int inexact = f (wide, input, MPFR_RNDN);
        distance = exactOrFar;

        if (mpfr_nan_p (wide))
            return floatFromBits (0x7fc00000u);

        if (mpfr_inf_p (wide) || mpfr_zero_p (wide))
            return mpfr_get_flt (wide, MPFR_RNDN);

        // Below the smallest normal float, or on a boundary at 64 bits (where
        // rounding the 64-bit value again could go the wrong way): round the
        // exact value directly to 24 bits in the float exponent range.
        const auto exponent = mpfr_get_exp (wide); // value in [2^(e-1), 2^e)

        if (exponent <= -125)
            return direct (f);

        mpz_t significand;
        mpz_init (significand);
        mpfr_get_z_2exp (significand, wide);
        const std::uint64_t bits = mpz_getlimbn (significand, 0); // the 64-bit significand, top bit set
        mpz_clear (significand);

        const std::uint64_t below = bits & ((std::uint64_t { 1 } << 40) - 1); // the part below a float's ulp
        const std::uint64_t half = std::uint64_t { 1 } << 39;

        if (below == half)
        {
            distance = 0;
            return direct (f);
        }

        if (inexact != 0)
            distance = below > half ? below - half : half - below;

        return mpfr_get_flt (wide, MPFR_RNDN); // overflows to infinity as the float rounding does
    }

    /** The correctly rounded double of f(x) for a double x. */
    double evaluateDouble (MpfrFunction f, double x)
    {
        mpfr_t in, out;
        mpfr_init2 (in, 53);
        mpfr_init2 (out, 53);
        mpfr_set_d (in, x, MPFR_RNDN);
        f (out, in, MPFR_RNDN);
        const double result = mpfr_get_d (out, MPFR_RNDN);
        mpfr_clear (in);
        mpfr_clear (out);
        return result;
    }

private:
    static constexpr int wideBits = 64;

    float direct (MpfrFunction f) { return murlane::mpfrref::roundedToFloat (f, input, narrow); }

    mpfr_t input, wide, narrow;
};

} // namespace mathcheck
