#pragma once

// A forecast, from one pass over a signal, of how much loudness the delivery
// stage's limiter (TruePeakLimiter) would take away at any gain: so that the
// first render with a gain can aim past it, and a second render is needed
// less often. In the same pass it measures the signal's integrated loudness
// (what the gain is planned from).
//
// How: the limiter's gain computer is run at the resolution of groups of
// frames (a third of a millisecond), at once for a grid of gains from -22 to +40 dB in 2 dB
// steps, on each group's peak (the largest of four points an interval, from
// short filters: a rough true peak, a little low on content near the Nyquist
// frequency). Each group's K-weighted energy, times the square of the
// gain it would get, goes into the 400 ms gating blocks of BS.1770 of each
// grid gain; the loudness lost to limiting at a grid gain is that gated
// loudness against the unlimited one, and between grid gains it is
// interpolated (monotone cubic). Within about 0.1 LU of the limiter on
// voices and noise up to +24 dB of limiting (test
// ForeseesWhatTheLimiterTakesAway). It is a forecast: what is written is
// measured all the same.
//
// Memory is fixed when it is made (about 1 MB, most of it the gating
// histograms of the grid gains), whatever the length.

#include "GatingHistogram.h"
#include "KWeighting.h"
#include "SlidingExtreme.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace murlane::loudness
{

class LimitingForecast
{
public:
    /** Every channel weighs 1 (mono and stereo, as the renderer's files are). */
    LimitingForecast (int numChannels, double sampleRate, double ceilingDbtp);

    void addPlanar (const float* const* channels, int numFrames);

    /** Adds another signal's forecast (of the same rate and ceiling): the
        forecast for several signals taken as one programme. */
    void merge (const LimitingForecast& other);

    /** The integrated loudness in LUFS of what was added (BS.1770's gated
        400 ms blocks, as LoudnessMeter measures it); minus infinity when no
        block passed the gates. */
    double integratedLufs() const { return blocks.integratedLufs(); }

    /** Those gating blocks, for a loudness over several signals. */
    const GatingHistogram& gatingBlocks() const noexcept { return blocks; }

    /** The change of loudness in LU (0 or less) that limiting to the ceiling
        would bring to the signal scaled by gainDb. */
    double loudnessChangeDb (double gainDb) const;

private:
    /** Frames of a group at a rate: about a third of a millisecond, at least 8. */
    static int groupFramesFor (double sampleRate);
    static constexpr double lowestGainDb = -22.0, gainStepDb = 2.0;
    static constexpr int numGains = 32; // to +40 dB (even: the gains go two at a time)
    // Frames a group's peak lags behind its energy (its points look ahead),
    // and the frames the peak stream keeps before a chunk.
    static constexpr int peakLag = 9;
    static constexpr int historyFrames = 24;
    static constexpr int chunkFrames = 1024;

    struct Group
    {
        double energy = 0.0; // K-weighted, summed over its frames and channels
        bool endsSegment = false;
    };

    void addEnergies (const float* const* channels, int offset, int numFrames);
    void addPeaks (const float* const* channels, int offset, int numFrames);
    void simulateGroup (float peak);

    const int channels;
    const int groupFrames;
    const int lookAheadGroups, holdGroups;
    const double threshold;
    const double releaseCoefficient;
    const long long framesPerSegment;

    // The signal's own loudness, frame by frame.
    std::vector<KWeighting> weighting;
    double segmentEnergy = 0.0;
    long long framesInSegment = 0;
    std::array<double, 4> segments {};
    int segmentsFilled = 0;
    GatingHistogram blocks;

    // Groups: closed in the energy stream, their peaks follow midpointReach
    // frames later (the midpoint looks ahead), their gains lookAheadGroups +
    // holdGroups groups after that.
    std::vector<Group> groups; // a ring
    long long groupsClosed = 0, groupsPeaked = 0;
    double groupEnergy = 0.0;
    int framesInGroup = 0;
    std::vector<int> groupSizes; // a ring: frames of each closed group, for the peak stream
    int framesPeakedInGroup = 0;
    float groupPeak = 0.0f;

    // The peak stream: per channel the last frames and the chunk.
    std::vector<std::vector<float>> recent;
    long long framesPeaked = 0;

    // The gain computer at every grid gain.
    SlidingExtreme<float, std::greater<float>> heldPeak;
    std::array<double, numGains> thresholdOverGain {};
    std::array<double, numGains> released {};
    std::array<double, numGains> averageSum {};
    std::vector<std::array<double, numGains>> averageWindow;
    std::array<double, numGains> notAtRest {}; // how many values other than 1 each gain's window holds
    int averageSlot = 0;
    int firstActive = numGains; // the gains below it are at rest
    // The lagged stream's segments: the energy, and at every grid gain what
    // limiting takes from it; the last four of each for the blocks (unlimited
    // last), and their blocks.
    double segmentPlain = 0.0;
    std::array<double, numGains> segmentDeficit {};
    std::array<std::array<double, numGains + 1>, 4> laggedSegments {};
    int laggedFilled = 0;
    std::vector<GatingHistogram> laggedBlocks; // numGains + 1: the unlimited reference last
};

} // namespace murlane::loudness
