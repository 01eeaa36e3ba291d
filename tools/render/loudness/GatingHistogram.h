#pragma once

// The gated mean of ITU-R BS.1770-4 over the energies of 400 ms blocks, kept in
// a fixed amount of memory whatever the length of the signal.
//
// Each block's energy falls into a bin 0.01 LU wide between -70 LUFS and
// +10 LUFS (louder blocks share the top bin); each bin keeps the count of its
// blocks and the exact sum of their energies. The gated mean is therefore
// exact except for the blocks in the one bin that the relative gate cuts
// through, which are taken or left as a whole by the bin's mean: an error far
// below 0.01 LU. (The measuring library's own bounded-memory mode counts
// blocks in 0.1 LU bins and reads their centres, which is up to 0.05 LU off:
// the EBU Tech 3341 tone at -23 dBFS would read -22.95 LUFS.)

#include <cstdint>
#include <vector>

namespace murlane::loudness
{

class GatingHistogram
{
public:
    GatingHistogram();

    /** Adds one 400 ms block: the channel-weighted sum of the mean squares of
        its K-weighted channels. Blocks below the absolute gate (-70 LUFS)
        are left out, as BS.1770 asks. */
    void addBlock (double energy);

    /** Adds all blocks of another histogram: the loudness of several signals
        taken as one programme (one gain for a whole album). */
    void merge (const GatingHistogram& other);

    /** Integrated loudness in LUFS of the blocks added; minus infinity when no
        block passed the absolute gate. */
    double integratedLufs() const;

    /** Blocks that passed the absolute gate. */
    std::uint64_t numBlocks() const noexcept { return totalCount; }

private:
    std::vector<std::uint64_t> counts;
    std::vector<double> energySums;
    std::uint64_t totalCount = 0;
    double totalEnergy = 0.0;
};

} // namespace murlane::loudness
