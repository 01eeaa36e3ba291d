/*
 * Keeps gating-block energies binned by loudness, with a count and an energy sum per bin from
 * lowestLufs up to +10 LUFS. Integrated loudness is then computed without storing each block, and
 * the histograms of several files can be merged into one programme. The absolute and relative
 * gates are applied per bin, so the relative gate is only as fine as the bin width.
 */
#include "GatingHistogram.h"
#include "LoudnessFigures.h"

#include <algorithm>
#include <cmath>

namespace murlane::loudness
{

namespace
{

    constexpr double absoluteGateLufs = -70.0;
    constexpr double relativeGateLu = -10.0;
    constexpr double highestLufs = 10.0;

} // namespace

// The bin count rounds up: a width of 0.1 LU from -70 LUFS gives ceil (80 / 0.1) = 800 bins.
GatingHistogram::GatingHistogram (double binWidthLu, double lowestLufs)
    : binWidth (binWidthLu),
      lowest (lowestLufs),
      counts ((size_t) std::ceil ((highestLufs - lowestLufs) / binWidthLu), 0),
      energySums (counts.size(), 0.0)
{
}

int GatingHistogram::binOf (double energy) const
{
    const double lufs = energyToLufs (energy);
    const auto bin = (int) std::floor ((lufs - lowest) / binWidth);
    // Blocks louder than +10 LUFS fall into the last bin instead of past the end.
    return std::clamp (bin, 0, (int) counts.size() - 1);
}

void GatingHistogram::addBlock (double energy)
{
    if (! (energy >= lufsToEnergy (lowest))) // also leaves out NaN
        return;

    const auto bin = (size_t) binOf (energy);
    ++counts[bin];
    energySums[bin] += energy;
}

void GatingHistogram::merge (const GatingHistogram& other)
{
    if (other.counts.size() != counts.size())
        return; // other bins: not comparable

    for (size_t i = 0; i < counts.size(); ++i)
    {
        counts[i] += other.counts[i];
        energySums[i] += other.energySums[i];
    }
}

std::uint64_t GatingHistogram::numBlocks() const
{
    std::uint64_t count = 0;

    for (auto i = (size_t) binOf (lufsToEnergy (absoluteGateLufs)); i < counts.size(); ++i)
        count += counts[i];

    return count;
}

double GatingHistogram::integratedLufs() const
{
    return integratedLufs (absoluteGateLufs);
}

double GatingHistogram::integratedLufs (double absoluteGateLufs) const
{
    // The blocks above the absolute gate (from its bin on), then those above
    // the relative gate among them.
    const auto gateBin = (size_t) binOf (lufsToEnergy (absoluteGateLufs));
    std::uint64_t totalCount = 0;
    double totalEnergy = 0.0;

    for (size_t i = gateBin; i < counts.size(); ++i)
    {
        totalCount += counts[i];
        totalEnergy += energySums[i];
    }

    if (totalCount == 0)
        return minusInfinity;

    // The mean energy of the gated blocks times 10^(-1), one tenth of it, which is 10 LU below
    // their mean loudness.
    const double threshold = totalEnergy / (double) totalCount * std::pow (10.0, relativeGateLu / 10.0);
    const auto thresholdBin = std::max ((size_t) binOf (threshold), gateBin);

    std::uint64_t count = 0;
    double energy = 0.0;

    for (size_t i = thresholdBin; i < counts.size(); ++i)
    {
        if (counts[i] == 0)
            continue;

        // Bins above the one the gate cuts through are wholly above it.
        if (i == thresholdBin && energySums[i] / (double) counts[i] < threshold)
            continue;

        count += counts[i];
        energy += energySums[i];
    }

    return count > 0 ? energyToLufs (energy / (double) count) : minusInfinity;
}

} // namespace murlane::loudness
