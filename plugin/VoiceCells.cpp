#include "VoiceCells.h"

#include "CorrectlyRoundedDesignMath.h"
#include "CorrectlyRoundedPairs.h"

#include <math.h>

namespace murlane
{

void StereoPeakFilter::setPeak (float fs, float gainDb, float centre, float bandwidthOctaves) noexcept
{
    const float A = crmath::exp10 (gainDb * 0.025f);
    const float w0 = centre * 6.283186f / fs;
    const float s = crmath::sin (w0);
    const float c = crmath::cos (w0);

    float alpha = crmath::sinh (bandwidthOctaves * 0.3465736f * w0 / s) * s;

    // Caps the bandwidth term; also catches sin w0 == 0, where alpha is NaN.
    if (! (alpha <= 1.5f))
        alpha = 1.5f;

    b0 = 1.0f + alpha * A;
    b1 = -2.0f * c;
    b2 = 1.0f - alpha * A;
    a0 = 1.0f + alpha / A;
    a1 = -2.0f * c;
    a2 = 1.0f - alpha / A;
    normalise();
}

void StereoPeakFilter::normalise() noexcept
{
    const float n = 1.0f / a0;
    normalised[0] = b0 * n;
    normalised[1] = b1 * n;
    normalised[2] = b2 * n;
    normalised[3] = a1 * n;
    normalised[4] = a2 * n;
}

bool StereoPeakFilter::hasPoleOutsideUnitCircle() const noexcept
{
    const float n = 1.0f / a0;
    return murlane::hasPoleOutsideUnitCircle (a1 * n, a2 * n);
}

void StereoPeakFilter::makePassThrough() noexcept
{
    b0 = a0 = 1.0f;
    b1 = b2 = a1 = a2 = 0.0f;
    normalise();
}

bool hasPoleOutsideUnitCircle (float a1, float a2) noexcept
{
    // The roots of a real quadratic stay within the closed unit disc exactly
    // when |a2| <= 1 and |a1| <= 1 + a2.
    const float magnitude = fabsf (a1);

    if (! (fabsf (a2) <= 1.0f) || magnitude != magnitude)
        return true;

    // From |a2| = 2^-29 up, 1 + a2 is exact in double precision. Below, the
    // only float that 1 + a2 could be compared against differently is 1.
    constexpr float exactSumLimit = 0x1p-29f;

    if (fabsf (a2) < exactSumLimit)
        return magnitude > 1.0f || (magnitude == 1.0f && a2 < 0.0f);

    return static_cast<double> (magnitude) > 1.0 + static_cast<double> (a2);
}

HighPassDesign designHighPass (double rate, double cutoff, double q) noexcept
{
    const double pi = 3.141592653589793238;
    const double K = crmath::tan (pi * cutoff / rate);
    const double D = 1.0 / q;
    const double n = 1.0 / ((1.0 + K * D) + K * K);

    return { n, -2.0 * n, n, 2.0 * n * (K * K - 1.0), n * (1.0 - K * D + K * K) };
}

} // namespace murlane
