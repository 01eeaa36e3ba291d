#pragma once

// A function's exact value rounded once to float by MPFR: 24 bits, nearest
// with ties to even, in the float exponent range, with results in the
// subnormal range rounded as mpfr_subnormalize does and overflow to infinity
// as the float rounding does. The reference of the math check and of the
// tests' MPFR comparisons.

#include <mpfr.h>

namespace murlane::mpfrref
{

/** An MPFR function of one argument, such as mpfr_sin. */
using Function = int (*) (mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

/** f(input) rounded to float, through `output` (24 bits of precision). MPFR's
    exponent range (per thread) is the float range meanwhile, and restored. */
inline float roundedToFloat (Function f, mpfr_srcptr input, mpfr_ptr output)
{
    const auto emin = mpfr_get_emin(), emax = mpfr_get_emax();
    mpfr_set_emin (-148); // the float range: subnormals down to 2^-149 = 0.5 * 2^-148
    mpfr_set_emax (128);
    int inexact = f (output, input, MPFR_RNDN);
    inexact = mpfr_check_range (output, inexact, MPFR_RNDN);
    mpfr_subnormalize (output, inexact, MPFR_RNDN);
    const float result = mpfr_get_flt (output, MPFR_RNDN);
    mpfr_set_emin (emin);
    mpfr_set_emax (emax);
    return result;
}

} // namespace murlane::mpfrref
