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
}

void StereoPeakFilter::process (float& left, float& right) noexcept
{
    const float n = 1.0f / a0;
    const float nb0 = b0 * n, nb1 = b1 * n, nb2 = b2 * n, na1 = a1 * n, na2 = a2 * n;

    const float xl = left;
    const float yl = ((nb0 * xl + nb1 * x1Left) + nb2 * x2Left) - na1 * y1Left - na2 * y2Left;
    x2Left = x1Left;
    x1Left = xl;
    y2Left = y1Left;
    y1Left = yl;
    left = yl;

    const float xr = right;
    const float yr = ((nb0 * xr + nb1 * x1Right) + nb2 * x2Right) - na1 * y1Right - na2 * y2Right;
    x2Right = x1Right;
    x1Right = xr;
    y2Right = y1Right;
    y1Right = yr;
    right = yr;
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
}

float StereoGainCell::gateStep (Channel channel, float x) noexcept
{
    float& gain = channel == Channel::left ? gainLeft : gainRight;
    float g = gain;

    if (fabsf (g * x) > threshold)
    {
        g = (1.0f + attack * fabsf (x / threshold)) * g;
    }
    else
    {
        g = g * gateFall;

        if (! (g >= gateFloor))
            g = gateFloor;
    }

    if (g > 1.0f)
        g = 1.0f;

    gain = g;
    return ((g * gainScale + gainBias) * x) * outputGain;
}

float StereoGainCell::compressStep (Channel channel, float x) noexcept
{
    float& gain = channel == Channel::left ? gainLeft : gainRight;
    float g = gain;

    if (fabsf (g * x) > threshold)
    {
        g = g / (1.0f + attack * fabsf (x / threshold));
    }
    else
    {
        g = (1.0f - g) * release + g;

        if (g > 1.0f)
            g = 1.0f;
    }

    gain = g;
    return ((g * gainScale + gainBias) * x) * outputGain;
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

float atanLimit (float d) noexcept
{
    return crmath::atan (50.0f * d) * 0.02f;
}

float sineShape (float z) noexcept
{
    constexpr float halfPi = 1.5707964f;

    if (z < -halfPi)
        z = -halfPi;

    if (halfPi < z)
        z = halfPi;

    return crmath::sin (z) * 0.9885f;
}

void atanLimitPair (float& left, float& right) noexcept
{
    left = 50.0f * left;
    right = 50.0f * right;
    crmath::atanPair (left, right);
    left = left * 0.02f;
    right = right * 0.02f;
}

void sineShapePair (float& left, float& right) noexcept
{
    constexpr float halfPi = 1.5707964f;
    left = left < -halfPi ? -halfPi : (halfPi < left ? halfPi : left);
    right = right < -halfPi ? -halfPi : (halfPi < right ? halfPi : right);
    crmath::sinPairWithinHalfPi (left, right);
    left = left * 0.9885f;
    right = right * 0.9885f;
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
