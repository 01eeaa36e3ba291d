#pragma once

// Correctly rounded references from MPFR for the tests: the exact value of
// each function rounded once to float (24 bits, nearest, ties to even, with
// results in the subnormal range rounded as mpfr_subnormalize does) or to
// double. Independent of the project's own functions and of the C library.
// About a microsecond per call.

#include "tools/mathcheck/MpfrRoundedToFloat.h"

#include <mpfr.h>

namespace murlane::test::mpfrref
{

namespace detail
{
    using Function = murlane::mpfrref::Function;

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
        mpfr_set_flt (w.input, x, MPFR_RNDN); // exact: 24 bits hold every float
        return murlane::mpfrref::roundedToFloat (f, w.input, w.output);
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
