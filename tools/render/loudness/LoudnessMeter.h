#pragma once

// Measures a signal fed to it block by block: integrated loudness, loudness
// range and (when asked) true peak by the measuring library libebur128 (ITU-R
// BS.1770-4, EBU R128), and in the same pass the plain sample peak and RMS
// that the renderer has always reported. Any block size, planar or
// interleaved; memory is fixed when it is made, whatever the length fed.
//
// Channels are weighted as the library's default map: 1 = mono (measured as
// one channel, no dual-mono +3 dB), 2 = left and right, more channels as the
// surround layouts of BS.1770 (a 4th channel of 6 is taken as LFE and left out).

#include "GatingHistogram.h"
#include "LoudnessFigures.h"

#include <memory>
#include <vector>

namespace murlane::loudness
{

class LoudnessMeter
{
public:
    /** Throws std::invalid_argument for a channel count outside 1-64 or a
        sample rate outside 16 Hz - 2.8224 MHz (the library's limits).
        measureTruePeak: the true peak costs more than all the rest together
        (docs/loudness.md); without it the figures' true peak is NaN. */
    LoudnessMeter (int numChannels, double sampleRate, bool measureTruePeak);
    ~LoudnessMeter();

    LoudnessMeter (const LoudnessMeter&) = delete;
    LoudnessMeter& operator= (const LoudnessMeter&) = delete;

    /** numChannels arrays of numFrames samples each (1.0 = full scale). */
    void addPlanar (const float* const* channels, int numFrames);

    /** numFrames frames of numChannels interleaved samples. */
    void addInterleaved (const float* frames, int numFrames);

    /** The figures of everything added so far (can be asked at any time). */
    LoudnessFigures figures() const;

    /** The gating blocks so far, for a loudness over several signals. */
    const GatingHistogram& gatingBlocks() const noexcept { return blocks; }

    int numChannels() const noexcept { return channels; }
    bool measuresTruePeak() const noexcept { return truePeak; }

private:
    struct Library; // the measuring library's state
    void feedLibrary (const float* interleaved, int numFrames);
    void addPeakAndPower (float peakOfBlock, double sumOfSquaresOfBlock, int numFrames);

    const int channels;
    const bool truePeak;
    std::unique_ptr<Library> library;

    // Gating blocks are 400 ms long and start every 100 ms (the library's
    // rounding of a tenth of the rate); the library is fed up to each start
    // and asked for the loudness of the 400 ms before it.
    const long long framesPer100ms;
    long long framesToNextBlock;
    long long blocksStarted = 0;
    GatingHistogram blocks;

    std::vector<float> interleaveBuffer;

    float peak = 0.0f;
    double sumOfSquares = 0.0;
    long long framesMeasured = 0;
};

} // namespace murlane::loudness
