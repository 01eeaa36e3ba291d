#pragma once

// A loudness target for a lossy output holds where the listener hears it:
// in the decoded file, not only in the master that went into the encoder. A
// lossy encoder moves the peaks (a master limited to -1 dBTP often decodes
// to -0.5 dBTP or above; FFmpeg's AAC encoder puts some speech several dB
// over) and the loudness (its low-pass takes the treble's share away).
//
// So after each encode the output is decoded and measured. Where the decoded
// file misses (its integrated loudness more than `closeEnough` from the
// target, or its true peak above the ceiling), it is encoded again, at most
// `maxEncodes` times in all: with the limiter's ceiling lowered by what the
// peak was over (and a margin, wider for the last encode; more where lowering
// it moved the decoded peak less), and with the gain that brings the decoded
// loudness to the target at that ceiling. That gain comes from the
// forecast of limiting (lowering the ceiling by X dB limits as raising the
// gain by X does), corrected by what the last encode showed: how far the
// master missed the forecast, and how much the codec changed the loudness.
// The first encode aims past what the encoder is expected to do (its
// tendency: a lower limiter ceiling for the peaks it adds, more gain for the
// loudness it takes away); GainSearch's notes on files too quiet to bring up
// stand.

#include "GainSearch.h"
#include "LoudnessFigures.h"

#include <string>

namespace murlane::loudness
{

/** What an encoder is expected to do to a speech master (measured before,
    see docs/loudness.md): the first encode aims past it, so that it usually
    stands. */
struct EncoderTendency
{
    double loudnessChangeLu = 0.0; // the decoded file's loudness less the master's
    double peakRiseDb = 0.0;       // the decoded file's true peak less the master's
};

struct EncodeStep
{
    /** false: render and encode (again) with these. true: the last encode stands. */
    bool finished = false;

    double gainDb = 0.0;
    double limiterCeilingDbtp = 0.0;

    /** (finished) The decoded file is within `reachTolerance` of the target and at or below the ceiling. */
    bool reached = false;

    /** (finished) Why it was not reached. */
    std::string note;

    /** (finished) The encode that stands, from 1: the last, unless the
        check ran out of encodes and an earlier one missed by less. */
    int standingEncode = 0;
};

class EncodeCheck
{
public:
    static constexpr int maxEncodes = 3;

    /** A decoded file this close to the target (LU) stands: the target's
        reach, less what two meters may read apart. */
    static constexpr double closeEnough = 0.4;
    static constexpr double reachTolerance = GainSearch::reachTolerance;

    /** A decoded peak counts as held this far under the ceiling (dB): the
        room other meters may read it higher in. */
    static constexpr double peakAllowanceDb = 0.05;

    /** The limiter's ceiling lies at least this far under the target's (dB),
        and in the first encode further by the encoder's expected peak rise. */
    static constexpr double firstShiftDb = 0.1;

    /** Where a correction aims the decoded peak, under the ceiling (dB): the
        second encode, and the last, which has no other after it. */
    static constexpr double secondPeakAimDb = 0.15;
    static constexpr double lastPeakAimDb = 0.35;

    /** codecName: as the notes name the decoded file ("MP3"). */
    EncodeCheck (double targetLufs, double ceilingDbtp, std::string codecName, EncoderTendency tendency = {});

    /** The first encode, from the loudness of the chain's output and the
        forecast of limiting at the ceiling (see GainSearch::start). */
    EncodeStep start (double chainLufs, GainSearch::Forecast forecast);

    /** The next step, from the master's figures (what went into the
        encoder) and the decoded file's. */
    EncodeStep next (const LoudnessFigures& master, const LoudnessFigures& decoded);

    int encodes() const noexcept { return encodesDone; }

    /** The encode just checked missed by less than any before it (the one
        to keep, should a later one miss by more). */
    bool lastWasBest() const noexcept { return bestEncode == checkedEncode; }

private:
    EncodeStep finish (bool reached, std::string note) const;

    /** How far a decoded file misses: dB over the ceiling and LU past `closeEnough`, added. */
    double missOf (const LoudnessFigures& decoded) const;

    /** The last step when the encodes ran out: the encode that missed by least stands. */
    EncodeStep finishWithTheBest() const;

    /** The master's loudness the forecast expects at a gain and a ceiling lowered by shiftDb. */
    double forecastLufs (double gainDb, double shiftDb) const;

    /** The gain whose forecast master loudness is wantedLufs at the shift,
        kept where raising it still raises the loudness. */
    double gainFor (double wantedLufs, double shiftDb) const;

    const double target, ceiling;
    const std::string codec;
    const EncoderTendency tendency;
    GainSearch search;
    GainSearch::Forecast limiting;
    double chain = minusInfinity;
    std::string tooQuiet; // the first step's note: the gain stays at 0
    double gain = 0.0, shift = firstShiftDb;
    double lastPeak = notMeasured, lastPeakShift = 0.0; // the decoded peak of the last correction, and its shift
    int encodesDone = 0;

    int checkedEncode = 0; // the encode next() was last told of
    int bestEncode = 0;
    double bestMiss = 0.0, bestGain = 0.0, bestShift = 0.0;
    LoudnessFigures bestDecoded;
};

} // namespace murlane::loudness
