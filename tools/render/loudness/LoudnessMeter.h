#pragma once

// Measures a signal fed to it block by block: integrated loudness and
// loudness range by the measuring library libebur128 (ITU-R BS.1770-4, EBU
// R128), when asked the true peak (TruePeakMeter: the band-limited signal
// through the samples, not the library's 4x figure), and in the same pass the
// plain sample peak and RMS that the renderer has always reported. Any block size, planar or
// interleaved; memory is fixed when it is made, whatever the length fed.
//
// Channels are weighted as the library's default map: 1 = mono (measured as
// one channel, no dual-mono +3 dB), 2 = left and right, more channels as the
// surround layouts of BS.1770 (a 4th channel of 6 is taken as LFE and left out).

#include "GatingHistogram.h"
#include "LoudnessFigures.h"
#include "TruePeakMeter.h"

#include <memory>
#include <vector>

namespace murlane::loudness
{

class LoudnessMeter
{
public:
    /** The K-weighting's high shelf sits at 1.68 kHz: below about 3.4 kHz the
        library's filter is unstable (a 1 kHz file reads +2600 LUFS), and
        close above it the weighting is bent by the Nyquist frequency. */
    static constexpr double lowestSampleRate = 8000.0;

    /** Throws std::invalid_argument for a channel count outside 1-64 or a
        sample rate outside lowestSampleRate - 2.8224 MHz (the library's
        upper limit) or not a whole number of Hz.
        measureTruePeak: the true peak costs about as much as the rest
        (docs/loudness.md); without it the figures' true peak is NaN.
        measureRange: without it (the integrated loudness alone is wanted)
        the library keeps no 3 s history, and the loudness range is NaN. */
    LoudnessMeter (int numChannels, double sampleRate, bool measureTruePeak, bool measureRange = true);
    ~LoudnessMeter();

    LoudnessMeter (const LoudnessMeter&) = delete;
    LoudnessMeter& operator= (const LoudnessMeter&) = delete;

    /** numChannels arrays of numFrames samples each (1.0 = full scale). */
    void addPlanar (const float* const* channels, int numFrames);

    /** numFrames frames of numChannels interleaved samples. */
    void addInterleaved (const float* frames, int numFrames);

    /** The figures of everything added so far (can be asked at any time). */
    LoudnessFigures figures() const;

    /** The loudness of the last 3 s (EBU R128 short-term), in LUFS, when the
        loudness range is measured (NaN otherwise); minus infinity for
        silence. Over what was fed when that is less than 3 s. */
    double shortTermLufs() const;

    /** The gating blocks so far, for a loudness over several signals. */
    const GatingHistogram& gatingBlocks() const noexcept { return blocks; }

private:
    struct Library; // the measuring library's state
    void feedLibrary (const float* interleaved, int numFrames);
    void addPeakAndPower (float peakOfBlock, double sumOfSquaresOfBlock, int numFrames);

    const int channels;
    std::unique_ptr<Library> library;
    std::unique_ptr<TruePeakMeter> truePeakMeter;

    // Gating blocks are 400 ms long and start every 100 ms (the library's
    // rounding of a tenth of the rate); the library is fed up to each start
    // and asked for the energy of the 100 ms before it, and each block is
    // the mean of its four 100 ms segments. Where the library's 100 ms window
    // is a frame shorter than its 100 ms step (rates such as 11025 Hz), it
    // is asked for the 400 ms block itself instead.
    const bool range;
    const long long framesPer100ms;
    const bool bySegments;
    long long framesToNextBlock;
    long long blocksStarted = 0;
    double segmentEnergies[4] = {};
    GatingHistogram blocks;

    std::vector<float> interleaveBuffer;

    float peak = 0.0f;
    double sumOfSquares = 0.0;
    long long framesMeasured = 0;
};

} // namespace murlane::loudness
