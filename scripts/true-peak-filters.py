#!/usr/bin/env python3
"""Designs the interpolation filters of the true-peak detector and prints
tools/render/loudness/TruePeakFilters.h (run clang-format-14 -i on it after).

The detector (tools/render/loudness/TruePeakDetector.h) doubles the rate four
times: each stage puts the midpoint between every two neighbours of the
sequence before it, m = sum of c[k] * (s[j - k] + s[j + 1 + k]) over k. A
stage's coefficients are the weighted minimax fit (a linear programme) of its
response H(f) = 2 sum c[k] cos (2 pi f (k + 1/2)) to 1 over the band its
input holds:

  stage 1  at the input's rate: 1 over 0 to 0.492 of the rate, thirty times
           weighted up to 0.45 (voice lives there: the figure must not
           ripple), then between 0 and 1 up to the Nyquist frequency (it
           never reads a component above its amplitude). 80 pairs.
  stage 2  content up to (1 - 0.492) / 2 of its rate, and a margin: 5 pairs.
  stage 3  half that band: 3 pairs.
  stage 4  a quarter: 2 pairs.

Checked against a 16x windowed sinc of 256 taps per phase (docs/loudness.md).

Also the limiting forecast's two (LimitingForecast.h): a rough true peak per
group of frames from four points an interval, a midpoint by 8 pairs flat to
0.44 of the rate within 0.21 dB, then another between those by 3 pairs.
Needs python3-scipy (a developer's tool; nothing in the build runs it).
"""
import numpy as np
from scipy.optimize import linprog

PASSBAND = 0.492


def midpoint_filter(pairs, bands, cap=None, grid=800):
    """bands: (f0, f1, weight): weight * |H - 1| <= d over [f0, f1], d least.
    cap: (f0, f1) where 0 <= H <= 1."""
    t = np.arange(pairs) + 0.5
    rows, bounds = [], []

    for f0, f1, weight in bands:
        for row in 2.0 * np.cos(2.0 * np.pi * np.outer(np.linspace(f0, f1, grid), t)):
            rows.append(np.append(weight * row, -1.0))
            bounds.append(weight)
            rows.append(np.append(-weight * row, -1.0))
            bounds.append(-weight)

    if cap is not None:
        for row in 2.0 * np.cos(2.0 * np.pi * np.outer(np.linspace(cap[0], cap[1], grid // 2), t)):
            rows.append(np.append(row, 0.0))
            bounds.append(1.0)
            rows.append(np.append(-row, 0.0))
            bounds.append(0.0)

    cost = np.zeros(pairs + 1)
    cost[-1] = 1.0
    result = linprog(cost, A_ub=np.array(rows), b_ub=np.array(bounds),
                     bounds=[(None, None)] * pairs + [(0.0, None)], method="highs")
    assert result.success, result.message
    return result.x[:pairs]


def response_error_db(c, f0, f1):
    f = np.linspace(f0, f1, 4000)
    h = 2.0 * np.cos(2.0 * np.pi * np.outer(f, np.arange(len(c)) + 0.5)) @ c
    return np.max(np.abs(20.0 * np.log10(h)))


def main():
    band = (1.0 - PASSBAND) / 2.0 + 0.003
    stages = [
        midpoint_filter(80, [(0.0, 0.45, 30.0), (0.45, PASSBAND, 1.0)], cap=(PASSBAND, 0.5)),
        midpoint_filter(5, [(0.0, band, 1.0)]),
        midpoint_filter(3, [(0.0, band / 2.0, 1.0)]),
        midpoint_filter(2, [(0.0, band / 4.0, 1.0)]),
    ]
    errors = [
        "stage 1: %.4f dB to 0.45 of the rate, %.4f dB to %.3f" % (
            response_error_db(stages[0], 0.0, 0.45), response_error_db(stages[0], 0.45, PASSBAND), PASSBAND),
        "stage 2: %.5f dB to %.4f" % (response_error_db(stages[1], 0.0, band), band),
        "stage 3: %.5f dB to %.4f" % (response_error_db(stages[2], 0.0, band / 2.0), band / 2.0),
        "stage 4: %.5f dB to %.4f" % (response_error_db(stages[3], 0.0, band / 4.0), band / 4.0),
    ]

    print("#pragma once")
    print()
    print("// The true-peak detector's four midpoint filters (TruePeakDetector.h):")
    print("// stage s puts m = sum of c[k] * (s[j - k] + s[j + 1 + k]) between every")
    print("// two neighbours of the sequence before it. Made by")
    print("// scripts/true-peak-filters.py (weighted minimax fits; see there); their")
    print("// largest deviation from a flat response over the band each sees:")
    for line in errors:
        print("//   " + line)
    print()
    print("namespace murlane::loudness::truePeakFilters")
    print("{")
    print()
    for index, c in enumerate(stages, start=1):
        values = ", ".join("%.9ef" % v for v in c)
        print("inline constexpr float stage%d[] = { %s };" % (index, values))
        print()
    forecast = midpoint_filter(8, [(0.0, 0.44, 1.0)], cap=(0.44, 0.5))
    quarter = midpoint_filter(3, [(0.0, 0.24, 1.0)])
    print("// The limiting forecast's rough midpoints: at the signal's rate (%.2f dB to"
          % response_error_db(forecast, 0.0, 0.44))
    print("// 0.44 of the rate), then at twice it (%.3f dB to 0.24 of that)." % response_error_db(quarter, 0.0, 0.24))
    print("inline constexpr float forecastMidpoint[] = { %s };" % ", ".join("%.9ef" % v for v in forecast))
    print()
    print("inline constexpr float forecastQuarter[] = { %s };" % ", ".join("%.9ef" % v for v in quarter))
    print()
    print("} // namespace murlane::loudness::truePeakFilters")


if __name__ == "__main__":
    main()
