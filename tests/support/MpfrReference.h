#pragma once

// Correctly rounded references from MPFR for the tests: the exact value of
// each function rounded once to float (24 bits, nearest, ties to even, with
// results in the subnormal range rounded as mpfr_subnormalize does) or to
// double. Independent of the project's own functions and of the C library.
// About a microsecond per call.

#include <mpfr.h>

namespace murlane::test::mpfrref
{

namespace detail
{
    using Function = int (*) (mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

    /** One thread's MPFR variables, its exponent range set to single precision's. */
    struct Workspace
    {
        mpfr_t input, output;

        Workspace()
        {
            mpfr_init2 (input, 24);
            mpfr_init2 (output, 24);
        }

        ~Workspace()
        {
            mpfr_clear (input);
            mpfr_clear (output);
        }
    };

    inline float roundedToFloat (Function f, float x)
    {
        thread_local Workspace w;
        const auto emin = mpfr_get_emin(), emax = mpfr_get_emax();
        mpfr_set_emin (-148); // subnormals down to 2^-149
        mpfr_set_emax (128);
        mpfr_set_flt (w.input, x, MPFR_RNDN);
        int inexact = f (w.output, w.input, MPFR_RNDN);
        inexact = mpfr_check_range (w.output, inexact, MPFR_RNDN);
        mpfr_subnormalize (w.output, inexact, MPFR_RNDN);
        const float result = mpfr_get_flt (w.output, MPFR_RNDN);
        mpfr_set_emin (emin);
        mpfr_set_emax (emax);
        return result;
    }

    inline int exp10 (mpfr_ptr y, mpfr_srcptr x, mpfr_rnd_t r) { return mpfr_exp10 (y, x, r); }
} // namespace detail

inline float atan (float x) { return detail::roundedToFloat (mpfr_atan, x); }
inline float sin (float x) { return detail::roundedToFloat (mpfr_sin, x); }
inline float cos (float x) { return detail::roundedToFloat (mpfr_cos, x); }
inline float sinh (float x) { return detail::roundedToFloat (mpfr_sinh, x); }
inline float exp10 (float x) { return detail::roundedToFloat (detail::exp10, x); }

/** tan x rounded to double. */
inline double tan (double x)
{
    mpfr_t in, out;
    mpfr_init2 (in, 53);
    mpfr_init2 (out, 53);
    mpfr_set_d (in, x, MPFR_RNDN);
    mpfr_tan (out, in, MPFR_RNDN);
    const double result = mpfr_get_d (out, MPFR_RNDN);
    mpfr_clear (in);
    mpfr_clear (out);
    return result;
}

} // namespace murlane::test::mpfrref
