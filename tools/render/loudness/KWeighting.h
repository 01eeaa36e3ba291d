#pragma once

// The K-weighting of ITU-R BS.1770 at any sample rate: the high shelf of
// about +4 dB above 1.7 kHz, then the high-pass at 38 Hz, designed from their
// analogue prototypes as the measuring library (libebur128) designs them, so
// that the mean square of its output is the library's within rounding. Two
// biquads in double precision, transposed direct form II. For the loudness
// the limiting forecast measures alongside the library's meter (the meter
// itself is the library's).

#include <cmath>

namespace murlane::loudness
{

class KWeighting
{
public:
    explicit KWeighting (double sampleRate)
    {
        // The shelf.
        {
            const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
            const double k = std::tan (M_PI * f0 / sampleRate);
            const double vh = std::pow (10.0, gainDb / 20.0);
            const double vb = std::pow (vh, 0.4996667741545416);
            const double a0 = 1.0 + k / q + k * k;
            shelf = { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                      2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
        }

        // The high-pass.
        {
            const double f0 = 38.13547087602444, q = 0.5003270373238773;
            const double k = std::tan (M_PI * f0 / sampleRate);
            const double a0 = 1.0 + k / q + k * k;
            highPass = { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
        }
    }

    /** The next sample through both filters. */
    double process (double x) noexcept
    {
        return highPass.process (shelf.process (x));
    }

private:
    struct Biquad
    {
        double b0, b1, b2, a1, a2;
        double z1 = 0.0, z2 = 0.0;

        double process (double x) noexcept
        {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    Biquad shelf {}, highPass {};
};

} // namespace murlane::loudness
