#pragma once

// A forecast, from one pass over a signal, of how much loudness the delivery
// stage's limiter (TruePeakLimiter) would take away at any gain: so that the
// first render with a gain can aim past it, and a second render is needed
// less often.
//
// The limiter holds each peak's required gain over its look-ahead and hold,
// and releases it with a one-pole curve; here at the resolution of groups of
// 8 frames. Scaling the signal by a gain G
// scales every peak by G, so the gain the limiter would apply at a frame is
// min (1, threshold / (G * envelope)), where the envelope is the held and
// released peak of the unscaled signal: the release of 1 / gain towards
// 1 / peak does not depend on G. The energy of each frame is kept in a
// histogram over its envelope (about 0.1 dB wide bins); at the end the
// energy left after limiting at any gain is summed from it. What it leaves
// out: peaks between the samples (the sample peak stands for the true
// peak), the K-weighting, the gating and the shape of the attack. It is a
// forecast: what is written is measured all the same.

#include "SlidingExtreme.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace murlane::loudness
{

class LimitingForecast
{
public:
    LimitingForecast (int numChannels, double sampleRate, double ceilingDbtp);

    void addPlanar (const float* const* channels, int numFrames);

    /** Adds another signal's histogram (limited to the same ceiling): the
        forecast for several signals taken as one programme. */
    void merge (const LimitingForecast& other);

    /** The change of loudness in LU (0 or less) that limiting to the ceiling
        would bring to the signal scaled by gainDb. */
    double loudnessChangeDb (double gainDb) const;

private:
    // Frames are taken in groups of 8 (their highest peak, their energy): the
    // forecast is as good, at an eighth of the work.
    static constexpr int groupFrames = 8;

    void addGroup (float peak, double energy);
    void addRun();

    const int channels;
    const int holdBefore, holdAfter; // the window around a group whose peaks set its gain, in groups
    const double threshold;
    const double releaseCoefficient;

    SlidingExtreme<float, std::greater<float>> heldPeaks; // the highest group peak of the window

    float groupPeak = 0.0f;
    double groupEnergy = 0.0;
    int framesInGroup = 0;

    std::vector<double> energyDelay; // the groups' energies, until their window is complete
    int delaySlot = 0;
    long long groupsIn = 0;
    double inverseEnvelope = 0.0; // 1 / the released peak
    float heldPeak = -1.0f;
    double heldInverse = 0.0;

    const std::uint32_t firstBin;         // the histogram's first bin, in the float bits of 1 / envelope
    std::vector<double> energyByEnvelope; // the histogram, from the highest envelope down
    double energyNeverLimited = 0.0;      // envelopes too low to be limited at any gain allowed
    std::uint32_t runBin = 0;             // the bin of the frames just before, not yet added
    double runEnergy = 0.0;
};

} // namespace murlane::loudness
