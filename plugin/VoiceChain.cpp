#include "plugin/VoiceChain.h"

namespace murlane
{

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

    const auto hp = designHighPass (processingRate, settings.highPassCutoff, static_cast<double> (settings.highPassQ));
    const juce::IIRCoefficients coefficients (hp.b0, hp.b1, hp.b2, 1.0, hp.a1, hp.a2);
    highPassLeft.setCoefficients (coefficients);
    highPassRight.setCoefficients (coefficients);
}

} // namespace murlane
