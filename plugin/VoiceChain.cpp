#include "plugin/VoiceChain.h"

namespace murlane
{

// A filter design that, rounded to single precision as the filter runs it,
// has a pole outside the unit circle is not run: its output would grow
// without bound, sooner or later (within a fraction of a second for the
// high-pass and the low peak at some rates of megahertz, in about a day for
// the treble peak at a rate that puts its centre exactly on a multiple of
// half the rate). It passes the signal through instead. Every other design,
// one with a pole on the circle included, is used exactly as designed.
void VoiceChain::loadSettings (const ModeSettings& settings, double processingRate, float processingRateFloat)
{
    compressorCell.threshold = settings.compressor.threshold;
    compressorCell.attack = settings.compressor.attack;
    compressorCell.release = settings.compressor.release;
    compressorCell.gainScale = settings.compressor.gainScale;
    compressorCell.gainBias = settings.compressor.gainBias;
    compressorCell.outputGain = settings.compressor.outputGain;

    gateCell.threshold = settings.gate.threshold;
    gateCell.attack = settings.gate.attack;
    gateCell.gainScale = settings.gate.gainScale;
    gateCell.gainBias = settings.gate.gainBias;
    gateCell.outputGain = settings.gate.outputGain;

    highPeak.setPeak (processingRateFloat, settings.highPeak.gainDb, settings.highPeak.centre,
                      settings.highPeak.bandwidthOctaves);
    lowPeak.setPeak (processingRateFloat, settings.lowPeak.gainDb, settings.lowPeak.centre,
                     settings.lowPeak.bandwidthOctaves);

    for (auto* peak : { &highPeak, &lowPeak })
        if (peak->hasPoleOutsideUnitCircle())
            peak->makePassThrough();

    const auto hp = designHighPass (processingRate, settings.highPassCutoff, static_cast<double> (settings.highPassQ));
    juce::IIRCoefficients coefficients (hp.b0, hp.b1, hp.b2, 1.0, hp.a1, hp.a2);

    // At rates of megahertz the high-pass poles sit so close to z = 1 that
    // rounding the design to single precision can move one outside the
    // unit circle.
    if (hasPoleOutsideUnitCircle (coefficients.coefficients[3], coefficients.coefficients[4]))
        coefficients = juce::IIRCoefficients (1.0, 0.0, 0.0, 1.0, 0.0, 0.0);

    highPassLeft.setCoefficients (coefficients);
    highPassRight.setCoefficients (coefficients);
}

} // namespace murlane
