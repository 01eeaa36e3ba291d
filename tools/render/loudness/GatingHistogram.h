#pragma once

// The gated mean of ITU-R BS.1770-4 over the energies of 400 ms blocks, kept in
// a fixed amount of memory whatever the length of the signal.
//
// Each block's energy falls into a bin 0.01 LU wide between -70 LUFS and
// +10 LUFS (louder blocks share the top bin; width and lowest level can be
// chosen); each bin keeps the count of its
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
    /** Bins of binWidthLu from lowestLufs to +10 LUFS. lowestLufs is the
        absolute gate, or lower for a histogram that is read with its gate
        moved (the blocks of a signal before a gain). */
    explicit GatingHistogram (double binWidthLu = 0.01, double lowestLufs = -70.0);

    /** Adds one 400 ms block: the channel-weighted sum of the mean squares of
        its K-weighted channels. Blocks below lowestLufs (the absolute gate,
        -70 LUFS, as BS.1770 asks) are left out. */
    void addBlock (double energy);

    /** Adds all blocks of another histogram of the same bins: the loudness
        of several signals taken as one programme (one gain for a whole album). */
    void merge (const GatingHistogram& other);

    /** Integrated loudness in LUFS of the blocks added; minus infinity when no
        block passed the absolute gate. */
    double integratedLufs() const;

    /** The same with the absolute gate at another level (at least lowestLufs,
        within a bin): the loudness of the signal scaled by g dB, less g, is
        that with the gate at -70 - g. */
    double integratedLufs (double absoluteGateLufs) const;

    /** Blocks that passed the absolute gate (-70 LUFS). */
    std::uint64_t numBlocks() const;

private:
    int binOf (double energy) const;

    double binWidth, lowest;
    std::vector<std::uint64_t> counts;
    std::vector<double> energySums;
};

} // namespace murlane::loudness
