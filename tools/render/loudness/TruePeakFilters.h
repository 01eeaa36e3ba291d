#pragma once

// The true-peak detector's four midpoint filters (TruePeakDetector.h):
// stage s puts m = sum of c[k] * (s[j - k] + s[j + 1 + k]) between every
// two neighbours of the sequence before it. Made by
// scripts/true-peak-filters.py (weighted minimax fits; see there); their
// largest deviation from a flat response over the band each sees:
//   stage 1: 0.0030 dB to 0.45 of the rate, 0.0885 dB to 0.492
//   stage 2: 0.00088 dB to 0.2570
//   stage 3: 0.00040 dB to 0.1285
//   stage 4: 0.00069 dB to 0.0643

namespace murlane::loudness::truePeakFilters
{

inline constexpr float stage1[] = { 6.365669571e-01f, -2.120490595e-01f, 1.270643099e-01f, -9.058799599e-02f, 7.028514305e-02f, -5.733754963e-02f, 4.835361299e-02f, -4.175036397e-02f, 3.668911734e-02f, -3.268377835e-02f, 2.943256880e-02f, -2.673806082e-02f, 2.446539226e-02f, -2.251909563e-02f, 2.082991215e-02f, -1.934608276e-02f, 1.802879025e-02f, -1.684808587e-02f, 1.578100243e-02f, -1.480986931e-02f, 1.392087393e-02f, -1.310344552e-02f, 1.234948365e-02f, -1.165261929e-02f, 1.100785760e-02f, -1.041125544e-02f, 9.859423498e-03f, -9.349307560e-03f, 8.877998986e-03f, -8.442550895e-03f, 8.039967257e-03f, -7.666947235e-03f, 7.320122426e-03f, -6.995987052e-03f, 6.690955032e-03f, -6.401714469e-03f, 6.124683678e-03f, -5.857345479e-03f, 5.596775408e-03f, -5.341248885e-03f, 5.089466530e-03f, -4.840506360e-03f, 4.594417768e-03f, -4.351872659e-03f, 4.113890042e-03f, -3.881943505e-03f, 3.657934553e-03f, -3.443867499e-03f, 3.241655136e-03f, -3.053006408e-03f, 2.879357227e-03f, -2.721733128e-03f, 2.580515011e-03f, -2.455519863e-03f, 2.345917826e-03f, -2.250329415e-03f, 2.167034717e-03f, -2.093132760e-03f, 2.027188430e-03f, -1.964574284e-03f, 1.904126221e-03f, -1.842704849e-03f, 1.777362164e-03f, -1.706509382e-03f, 1.628935148e-03f, -1.543569306e-03f, 1.449955487e-03f, -1.348555294e-03f, 1.240492068e-03f, -1.127232499e-03f, 1.010455132e-03f, -8.921143347e-04f, 7.744510161e-04f, -6.598248604e-04f, 5.505332396e-04f, -4.485470251e-04f, 3.554836527e-04f, -2.725095942e-04f, 2.004037064e-04f, -2.530465988e-04f };

inline constexpr float stage2[] = { 6.160649936e-01f, -1.571531546e-01f, 5.360580639e-02f, -1.491160568e-02f, 2.444373319e-03f };

inline constexpr float stage3[] = { 5.906588180e-01f, -1.050303950e-01f, 1.439453672e-02f };

inline constexpr float stage4[] = { 5.644048830e-01f, -6.444432174e-02f };

// The limiting forecast's rough midpoints: at the signal's rate (0.21 dB to
// 0.44 of the rate), then at twice it (0.021 dB to 0.24 of that).
inline constexpr float forecastMidpoint[] = { 6.338453796e-01f, -2.039890669e-01f, 1.139713581e-01f, -7.294957529e-02f, 4.874139430e-02f, -3.264124865e-02f, 2.132865740e-02f, -2.048454559e-02f };

inline constexpr float forecastQuarter[] = { 6.019274355e-01f, -1.251742253e-01f, 2.446039185e-02f };

} // namespace murlane::loudness::truePeakFilters
