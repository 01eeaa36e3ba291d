/*
 * Measures one signal's loudness figures by feeding its frames, interleaved, to libebur128, while
 * the integrated loudness is gated here in a GatingHistogram. feedLibrary cuts the input at every
 * 100 ms boundary; from 400 ms on, each boundary adds one gating block, either the mean of the
 * last four 100 ms energies or the library's momentary loudness. The sample peak and sum of
 * squares are kept alongside, and an optional TruePeakMeter sees the same frames. figures() then
 * gathers everything into LoudnessFigures.
 */
#include "LoudnessMeter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace murlane::loudness
{

namespace
{

    // Frames interleaved per call when fed planar.
    constexpr int interleaveFrames = 1024;

    ebur128_state* makeState (int numChannels, double sampleRate, bool measureRange)
    {
        const auto rate = std::lround (sampleRate);

        // Written as a negated range test so that a NaN rate fails too; a rate with a fraction
        // (44100.5) is refused because the library takes whole hertz.
        if (numChannels < 1 || numChannels > 64 || ! (sampleRate >= LoudnessMeter::lowestSampleRate && sampleRate <= 2822400.0)
            || (double) rate != sampleRate)
            throw std::invalid_argument ("cannot measure the loudness of " + std::to_string (numChannels)
                                         + " channel(s) at " + std::to_string (sampleRate) + " Hz");

        // The integrated loudness is gated here (GatingHistogram), so the
        // library keeps only what the loudness range needs, in bounded memory.
        const int mode = (measureRange ? EBUR128_MODE_LRA : EBUR128_MODE_M) | EBUR128_MODE_HISTOGRAM;
        auto* state = ebur128_init ((unsigned) numChannels, (unsigned long) rate, mode);

        // A null state from the library is reported as a failed allocation.
        if (state == nullptr)
            throw std::bad_alloc();

        return state;
    }

} // namespace

// Owns the library's state and destroys it with the meter, through the unique_ptr.
struct LoudnessMeter::Library
{
    explicit Library (ebur128_state* s) : state (s) {}
    ~Library() { ebur128_destroy (&state); }

    ebur128_state* state;
};

// framesPer100ms rounds rate / 10. bySegments holds only when that matches the floor of it: 44100
// Hz gives 4410 and 4410; 11025 Hz gives 1102 against 1103, so its blocks come from the momentary
// loudness instead.
LoudnessMeter::LoudnessMeter (int numChannels, double sampleRate, bool measureTruePeak, bool measureRange)
    : channels (numChannels),
      library (std::make_unique<Library> (makeState (numChannels, sampleRate, measureRange))),
      truePeakMeter (measureTruePeak ? std::make_unique<TruePeakMeter> (numChannels) : nullptr),
      range (measureRange),
      framesPer100ms ((std::lround (sampleRate) + 5) / 10),
      bySegments (std::lround (sampleRate) * 100 / 1000 == framesPer100ms),
      framesToNextBlock (framesPer100ms),
      interleaveBuffer ((size_t) (interleaveFrames * numChannels))
{
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::feedLibrary (const float* interleaved, int numFrames)
{
    while (numFrames > 0)
    {
        // Never past the next 100 ms boundary, so the library's windows are read exactly on it.
        const auto frames = (int) std::min<long long> (numFrames, framesToNextBlock);
        ebur128_add_frames_float (library->state, interleaved, (size_t) frames);
        interleaved += (size_t) frames * (size_t) channels;
        numFrames -= frames;
        framesToNextBlock -= frames;

        if (framesToNextBlock == 0)
        {
            framesToNextBlock = framesPer100ms;

            // The first block ends 400 ms in, then one every 100 ms.
            double lufs = minusInfinity;

            if (bySegments)
            {
                ebur128_loudness_window (library->state, 100, &lufs);
                // Silence (minus infinity) counts as zero energy, so the ring of four stays
                // aligned and still makes a block.
                segmentEnergies[blocksStarted % 4] = std::isfinite (lufs) ? lufsToEnergy (lufs) : 0.0;

                // Four consecutive 100 ms energies averaged: one 400 ms block, overlapping the
                // previous by 75 %.
                if (++blocksStarted >= 4)
                    blocks.addBlock ((segmentEnergies[0] + segmentEnergies[1] + segmentEnergies[2] + segmentEnergies[3]) / 4.0);
            }
            else if (++blocksStarted >= 4)
            {
                ebur128_loudness_momentary (library->state, &lufs);
                blocks.addBlock (std::isfinite (lufs) ? lufsToEnergy (lufs) : 0.0);
            }
        }
    }
}

void LoudnessMeter::addPeakAndPower (float peakOfBlock, double sumOfSquaresOfBlock, int numFrames)
{
    peak = std::max (peak, peakOfBlock);
    sumOfSquares += sumOfSquaresOfBlock;
    framesMeasured += numFrames;
}

void LoudnessMeter::addPlanar (const float* const* data, int numFrames)
{
    for (int start = 0; start < numFrames; start += interleaveFrames)
    {
        const int frames = std::min (interleaveFrames, numFrames - start);
        float blockPeak = 0.0f;
        double blockSum = 0.0;

        // Peak and sum of squares are taken in the same pass that interleaves the chunk.
        for (int c = 0; c < channels; ++c)
        {
            const float* in = data[c] + start;
            float* out = interleaveBuffer.data() + c;

            for (int i = 0; i < frames; ++i)
            {
                const float x = in[i];
                out[(size_t) i * (size_t) channels] = x;
                blockPeak = std::max (blockPeak, std::abs (x));
                blockSum += (double) x * (double) x;
            }
        }

        addPeakAndPower (blockPeak, blockSum, frames);
        feedLibrary (interleaveBuffer.data(), frames);
    }

    // The true-peak meter gets the whole call at once, planar.
    if (truePeakMeter != nullptr)
        truePeakMeter->addPlanar (data, numFrames);
}

void LoudnessMeter::addInterleaved (const float* frames, int numFrames)
{
    float blockPeak = 0.0f;
    double blockSum = 0.0;
    const auto numSamples = (size_t) numFrames * (size_t) channels;

    for (size_t i = 0; i < numSamples; ++i)
    {
        const float x = frames[i];
        blockPeak = std::max (blockPeak, std::abs (x));
        blockSum += (double) x * (double) x;
    }

    addPeakAndPower (blockPeak, blockSum, numFrames);
    feedLibrary (frames, numFrames);

    if (truePeakMeter != nullptr)
        truePeakMeter->addInterleaved (frames, numFrames);
}

double LoudnessMeter::shortTermLufs() const
{
    double lufs = notMeasured;

    // The library keeps short-term loudness only in the range mode; otherwise NaN is returned.
    if (range)
        ebur128_loudness_shortterm (library->state, &lufs);

    return lufs;
}

LoudnessFigures LoudnessMeter::figures() const
{
    LoudnessFigures result;
    result.frames = framesMeasured;
    result.integratedLufs = blocks.integratedLufs();

    // NaN when the range was not asked for; if the library fails, the default 0 stays.
    if (double lra = 0.0; ! range)
        result.loudnessRangeLu = notMeasured;
    else if (ebur128_loudness_range (library->state, &lra) == EBUR128_SUCCESS)
        result.loudnessRangeLu = lra;

    if (truePeakMeter != nullptr)
        result.truePeakDbtp = truePeakMeter->truePeakDbtp();

    result.samplePeakDbfs = amplitudeToDecibels (peak);
    const auto numSamples = (double) framesMeasured * channels;
    // With no frames the RMS is 0, which reads minus infinity.
    result.rmsDbfs = amplitudeToDecibels (numSamples > 0 ? std::sqrt (sumOfSquares / numSamples) : 0.0);
    return result;
}

} // namespace murlane::loudness
