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
    constexpr double binWidthLu = 0.01;
    constexpr int numBins = 8000; // -70 to +10 LUFS

    const double absoluteGateEnergy = lufsToEnergy (absoluteGateLufs);

    int binOf (double energy)
    {
        const double lufs = energyToLufs (energy);
        const auto bin = (int) std::floor ((lufs - absoluteGateLufs) / binWidthLu);
        return std::clamp (bin, 0, numBins - 1);
    }

} // namespace

GatingHistogram::GatingHistogram()
    : counts ((size_t) numBins, 0), energySums ((size_t) numBins, 0.0)
{
}

void GatingHistogram::addBlock (double energy)
{
    if (! (energy >= absoluteGateEnergy)) // also leaves out NaN
        return;

    const auto bin = (size_t) binOf (energy);
    ++counts[bin];
    energySums[bin] += energy;
    ++totalCount;
    totalEnergy += energy;
}

void GatingHistogram::merge (const GatingHistogram& other)
{
    for (size_t i = 0; i < counts.size(); ++i)
    {
        counts[i] += other.counts[i];
        energySums[i] += other.energySums[i];
    }

    totalCount += other.totalCount;
    totalEnergy += other.totalEnergy;
}

double GatingHistogram::integratedLufs() const
{
    if (totalCount == 0)
        return minusInfinity;

    const double threshold = totalEnergy / (double) totalCount * std::pow (10.0, relativeGateLu / 10.0);
    const auto thresholdBin = (size_t) binOf (threshold);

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
