#include "LimitingForecast.h"
#include "LoudnessFigures.h"
#include "TruePeakFilters.h"
#include "TruePeakLimiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace murlane::loudness
{

namespace
{

    // The lagged stream's histograms: coarser bins (a forecast), and low
    // enough for the gate of a signal raised by the highest grid gain.
    constexpr double laggedBinLu = 0.05;
    constexpr double laggedLowestLufs = -70.0 - 42.0;
    constexpr double absoluteGateLufs = -70.0;

    // A release this close to 1 is at rest (as the limiter's).
    constexpr double restTolerance = 1.0e-6;

    /** Monotone cubic (Fritsch-Carlson) through the points (x[i], y[i]) at x. */
    double monotoneCubic (const double* x, const double* y, int n, double at)
    {
        const auto i = (int) std::clamp<long> (std::upper_bound (x, x + n, at) - x - 1, 0, n - 2);
        const auto slope = [&] (int k) { return (y[k + 1] - y[k]) / (x[k + 1] - x[k]); };
        const auto tangent = [&] (int k) {
            if (k == 0)
                return slope (0);
            if (k == n - 1)
                return slope (n - 2);
            const double before = slope (k - 1), after = slope (k);
            return before * after <= 0.0 ? 0.0 : 2.0 / (1.0 / before + 1.0 / after); // harmonic mean: stays monotone
        };

        const double h = x[i + 1] - x[i], t = (at - x[i]) / h;
        const double t2 = t * t, t3 = t2 * t;
        return (2.0 * t3 - 3.0 * t2 + 1.0) * y[i] + (t3 - 2.0 * t2 + t) * h * tangent (i) + (-2.0 * t3 + 3.0 * t2) * y[i + 1]
            + (t3 - t2) * h * tangent (i + 1);
    }

} // namespace

int LimitingForecast::groupFramesFor (double sampleRate)
{
    return std::max (8, (int) std::lround (sampleRate / 3000.0));
}

LimitingForecast::LimitingForecast (int numChannels, double sampleRate, double ceilingDbtp)
    : channels (std::max (1, numChannels)),
      groupFrames (groupFramesFor (sampleRate)),
      lookAheadGroups (std::max (1, (int) std::lround ((double) TruePeakLimiter::lookAheadFramesFor (sampleRate) / groupFrames))),
      holdGroups ((TruePeakLimiter::holdFrames + groupFrames - 1) / groupFrames),
      threshold (decibelsToAmplitude (ceilingDbtp - TruePeakLimiter::marginDb)),
      releaseCoefficient (1.0 - std::exp (-(double) groupFrames / (TruePeakLimiter::releaseSeconds * sampleRate))),
      framesPerSegment ((std::lround (sampleRate) + 5) / 10),
      weighting ((size_t) channels, KWeighting (sampleRate)),
      // A chunk's groups are closed before their peaks come: room for a
      // chunk's worth (and a short group at each segment's end) besides the lag.
      groups ((size_t) (lookAheadGroups + holdGroups + 2 * (chunkFrames / groupFrames) + 16)),
      groupSizes (groups.size(), 0),
      recent ((size_t) channels, std::vector<float> ((size_t) (historyFrames + chunkFrames), 0.0f)),
      heldPeak (lookAheadGroups + 2 * holdGroups + 1),
      averageWindow ((size_t) lookAheadGroups),
      laggedBlocks ((size_t) numGains + 1, GatingHistogram (laggedBinLu, laggedLowestLufs))
{
    for (int k = 0; k < numGains; ++k)
        thresholdOverGain[(size_t) k] = threshold / decibelsToAmplitude (lowestGainDb + gainStepDb * k);

    released.fill (1.0);
    averageSum.fill ((double) lookAheadGroups);
    notAtRest.fill (0.0);

    for (auto& slot : averageWindow)
        slot.fill (1.0);
}

void LimitingForecast::addPlanar (const float* const* data, int numFrames)
{
    for (int done = 0; done < numFrames;)
    {
        const int frames = std::min (chunkFrames, numFrames - done);
        addEnergies (data, done, frames);
        addPeaks (data, done, frames);
        done += frames;
    }
}

void LimitingForecast::addEnergies (const float* const* data, int offset, int numFrames)
{
    // The K-weighted energy of each frame: the channels side by side (each
    // filter waits on its last output; two at once keep the processor busy).
    double energies[chunkFrames];

    if (channels == 2)
    {
        auto &left = weighting[0], &right = weighting[1];

        for (int i = 0; i < numFrames; ++i)
        {
            const double l = left.process ((double) data[0][offset + i]), r = right.process ((double) data[1][offset + i]);
            energies[i] = l * l + r * r;
        }
    }
    else
    {
        std::fill (energies, energies + numFrames, 0.0);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < numFrames; ++i)
            {
                const double y = weighting[(size_t) c].process ((double) data[c][offset + i]);
                energies[i] += y * y;
            }
    }

    for (int i = 0; i < numFrames; ++i)
    {
        segmentEnergy += energies[i];
        groupEnergy += energies[i];
        ++framesInGroup;
        const bool segmentEnds = ++framesInSegment == framesPerSegment;

        // Groups end with their segment, so that each falls into one.
        if (framesInGroup == groupFrames || segmentEnds)
        {
            const auto slot = (size_t) (groupsClosed % (long long) groups.size());
            groups[slot] = { groupEnergy, segmentEnds };
            groupSizes[slot] = framesInGroup;
            ++groupsClosed;
            groupEnergy = 0.0;
            framesInGroup = 0;
        }

        if (segmentEnds)
        {
            segments[(size_t) (segmentsFilled % 4)] = segmentEnergy / (double) framesPerSegment;

            if (++segmentsFilled >= 4)
                blocks.addBlock ((segments[0] + segments[1] + segments[2] + segments[3]) / 4.0);

            segmentEnergy = 0.0;
            framesInSegment = 0;
        }
    }
}

void LimitingForecast::addPeaks (const float* const* data, int offset, int numFrames)
{
    // recent: history frames, then the chunk. A frame's four points (itself,
    // the midpoint to the next frame, and the two between those) need the
    // midpoints next to it: the peaks run peakLag frames behind.
    constexpr int pairs = (int) std::size (truePeakFilters::forecastMidpoint);
    static_assert (peakLag == pairs + 1 && historyFrames >= peakLag + pairs + 2);
    const auto& c = truePeakFilters::forecastMidpoint;
    const auto& d = truePeakFilters::forecastQuarter;
    float peaks[chunkFrames], mids[chunkFrames + 2];
    std::fill (peaks, peaks + numFrames, 0.0f);

    for (int ch = 0; ch < channels; ++ch)
    {
        float* x = recent[(size_t) ch].data();
        std::memcpy (x + historyFrames, data[ch] + offset, (size_t) numFrames * sizeof (float));

        // mids[j]: between the frames at positions p and p + 1, p = historyFrames - peakLag - 1 + j.
        for (int j = 0; j < numFrames + 2; ++j)
        {
            const int p = historyFrames - peakLag - 1 + j;
            float mid = 0.0f;

            for (int k = 0; k < pairs; ++k)
                mid += c[k] * (x[p - k] + x[p + 1 + k]);

            mids[j] = mid;
        }

        for (int i = 0; i < numFrames; ++i)
        {
            const int p = historyFrames - peakLag + i, j = i + 1;
            const float first = d[0] * (x[p] + mids[j]) + d[1] * (mids[j - 1] + x[p + 1]) + d[2] * (x[p - 1] + mids[j + 1]);
            const float second = d[0] * (mids[j] + x[p + 1]) + d[1] * (x[p] + mids[j + 1]) + d[2] * (mids[j - 1] + x[p + 2]);
            const float peak = std::max (std::max (std::abs (x[p]), std::abs (mids[j])), std::max (std::abs (first), std::abs (second)));
            peaks[i] = std::max (peaks[i], peak);
        }

        std::memmove (x, x + numFrames, (size_t) historyFrames * sizeof (float));
    }

    // The peaks are those of frames framesPeaked - peakLag on; the first
    // peakLag are before the signal. They go to the groups in turn (each
    // group's size is known: the energy stream closed it).
    int i = (int) std::clamp<long long> (peakLag - framesPeaked, 0, numFrames);
    framesPeaked += numFrames;

    while (i < numFrames)
    {
        const int size = groupSizes[(size_t) (groupsPeaked % (long long) groups.size())];
        const int take = std::min (size - framesPeakedInGroup, numFrames - i);
        groupPeak = std::max (groupPeak, *std::max_element (peaks + i, peaks + i + take));
        framesPeakedInGroup += take;
        i += take;

        if (framesPeakedInGroup == size)
        {
            simulateGroup (groupPeak);
            groupPeak = 0.0f;
            framesPeakedInGroup = 0;
        }
    }
}

void LimitingForecast::simulateGroup (float peak)
{
    // The limiter's gain computer at every grid gain: the requirement held at
    // its lowest over the window (the highest peak: the same for all
    // gains), released, averaged over the look-ahead. The lower gains are
    // at rest (everything exactly 1) more often than the higher ones: only
    // those from the lowest that is not are run.
    const float held = heldPeak.push (peak);
    const double inverse = held > 0.0f ? 1.0 / (double) held : HUGE_VAL;
    auto& window = averageWindow[(size_t) averageSlot];

    while (firstActive > 0 && thresholdOverGain[(size_t) firstActive - 1] * inverse < 1.0)
        --firstActive;

    // Two gains at a time (the compiler's vector extension: SSE2), without
    // branches; a gain at rest that comes along stays at rest.
    {
        typedef double Doubles2 __attribute__ ((vector_size (16)));
        const auto load = [] (const double* p) {
            Doubles2 v;
            std::memcpy (&v, p, sizeof (v));
            return v;
        };
        const auto store = [] (double* p, const Doubles2& v) { std::memcpy (p, &v, sizeof (v)); };
        const Doubles2 one = { 1.0, 1.0 }, zero = {};
        const Doubles2 coefficient = one * releaseCoefficient, atRest = one * (1.0 - restTolerance), full = one * (double) lookAheadGroups;

        for (int k = firstActive / 2 * 2; k < numGains; k += 2)
        {
            const Doubles2 product = load (thresholdOverGain.data() + k) * inverse;
            const Doubles2 requirement = product < one ? product : one;
            const Doubles2 before = load (released.data() + k);
            const Doubles2 releasing = requirement <= before ? requirement : before + (requirement - before) * coefficient;
            const Doubles2 r = (requirement == one) & (releasing > atRest) ? one : releasing;
            const Doubles2 leaving = load (window.data() + k);
            const Doubles2 notOne = load (notAtRest.data() + k) + (r != one ? one : zero) - (leaving != one ? one : zero);
            store (notAtRest.data() + k, notOne);
            store (averageSum.data() + k, notOne == zero ? full : load (averageSum.data() + k) + r - leaving);
            store (released.data() + k, r);
            store (window.data() + k, r);
        }
    }

    while (firstActive < numGains && notAtRest[(size_t) firstActive] == 0.0 && released[(size_t) firstActive] == 1.0)
        ++firstActive;

    averageSlot = averageSlot + 1 == lookAheadGroups ? 0 : averageSlot + 1;

    // The group whose gain this completes: what limiting takes from it at
    // each gain still limiting.
    const long long out = groupsPeaked++ - lookAheadGroups - holdGroups;

    if (out < 0)
        return;

    const auto& group = groups[(size_t) (out % (long long) groups.size())];

    for (int k = firstActive; k < numGains; ++k)
    {
        const double gain = averageSum[(size_t) k] / (double) lookAheadGroups;
        segmentDeficit[(size_t) k] += group.energy * (1.0 - gain * gain);
    }

    segmentPlain += group.energy;

    if (! group.endsSegment)
        return;

    auto& last = laggedSegments[(size_t) (laggedFilled % 4)];

    for (int k = 0; k < numGains; ++k)
        last[(size_t) k] = std::max (0.0, segmentPlain - segmentDeficit[(size_t) k]);

    last[(size_t) numGains] = segmentPlain;
    segmentDeficit.fill (0.0);
    segmentPlain = 0.0;

    if (++laggedFilled < 4)
        return;

    for (int k = 0; k <= numGains; ++k)
        laggedBlocks[(size_t) k].addBlock ((laggedSegments[0][(size_t) k] + laggedSegments[1][(size_t) k] + laggedSegments[2][(size_t) k]
                                            + laggedSegments[3][(size_t) k])
                                           / (4.0 * (double) framesPerSegment));
}

void LimitingForecast::merge (const LimitingForecast& other)
{
    if (other.thresholdOverGain != thresholdOverGain) // another ceiling: not comparable
        return;

    blocks.merge (other.blocks);

    for (size_t k = 0; k < laggedBlocks.size(); ++k)
        laggedBlocks[k].merge (other.laggedBlocks[k]);
}

double LimitingForecast::loudnessChangeDb (double gainDb) const
{
    // The last few frames (the groups whose gain is not complete) are left
    // out: a few milliseconds.
    double gains[numGains], changes[numGains];

    for (int k = 0; k < numGains; ++k)
    {
        gains[k] = lowestGainDb + gainStepDb * k;
        const double gate = absoluteGateLufs - gains[k];
        const double unlimited = laggedBlocks[(size_t) numGains].integratedLufs (gate);
        const double limited = laggedBlocks[(size_t) k].integratedLufs (gate);
        changes[k] = std::isfinite (unlimited) && std::isfinite (limited) ? std::min (0.0, limited - unlimited) : 0.0;
    }

    if (gainDb <= gains[0])
        return changes[0];

    if (gainDb >= gains[numGains - 1])
    {
        const double slope = (changes[numGains - 1] - changes[numGains - 2]) / gainStepDb;
        return std::min (0.0, changes[numGains - 1] + slope * (gainDb - gains[numGains - 1]));
    }

    return std::min (0.0, monotoneCubic (gains, changes, numGains, gainDb));
}

} // namespace murlane::loudness
