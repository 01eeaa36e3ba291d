#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "plugin/ModeTable.h"
#include "plugin/VoiceCells.h"

namespace murlane
{

/**
    The voice chain over cells that live elsewhere (the processor keeps them as
    members): loading a mode's settings into them, and one frame through them.
    A view only; it holds references and no state of its own.
*/
struct VoiceChain
{
    juce::IIRFilter& highPassLeft;
    juce::IIRFilter& highPassRight;
    StereoGainCell& gateCell;
    StereoPeakFilter& highPeak;
    StereoPeakFilter& lowPeak;
    StereoGainCell& compressorCell;

    /** Loads the settings: compressor, gate, both peaking filters (designed at
        the single-precision rate), then the high-pass (at the double-precision
        rate). Gains, histories and filter states keep their values. */
    void loadSettings (const ModeSettings& settings, double processingRate, float processingRateFloat);

    /** One frame through high-pass, gate, mid/side narrowing, the two parallel
        peaking filters joined through the band limiter, compressor and output
        shaper, in place. */
    void process (float& left, float& right) noexcept
    {
        const float hL = highPassLeft.processSingleSampleRaw (left);
        const float hR = highPassRight.processSingleSampleRaw (right);

        const float gL = gateCell.gateStep (Channel::left, hL);
        const float gR = gateCell.gateStep (Channel::right, hR);

        const float S = (gL - gR) * 0.5f;
        const float T = gR + gL;
        const float mL = (S + T) * 0.75f;
        const float mR = (T - S) * 0.75f;

        float aL = mL, aR = mR;
        highPeak.process (aL, aR);

        float bL = mL, bR = mR;
        lowPeak.process (bL, bR);

        float dL = aL - mL, dR = aR - mR;
        atanLimitPair (dL, dR);
        const float yL = dL + bL;
        const float yR = dR + bR;

        float zL = compressorCell.compressStep (Channel::left, yL);
        float zR = compressorCell.compressStep (Channel::right, yR);

        sineShapePair (zL, zR);
        left = zL;
        right = zR;
    }
};

} // namespace murlane
