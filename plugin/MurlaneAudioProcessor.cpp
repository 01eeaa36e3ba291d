#include "plugin/MurlaneAudioProcessor.h"
#include "plugin/ModeTable.h"
#include "editor/MurlaneAudioProcessorEditor.h"
#include "MurlaneIdentity.h"

#include <cmath>

MurlaneAudioProcessor::MurlaneAudioProcessor()
    : AudioProcessorTavrik (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    modeIndex = 2;

    highPassLeft.makeInactive();
    highPassRight.makeInactive();
    compressorCell = std::make_unique<murlane::StereoGainCell>();
    gateCell = std::make_unique<murlane::StereoGainCell>();
    highPeak = std::make_unique<murlane::StereoPeakFilter>();
    lowPeak = std::make_unique<murlane::StereoPeakFilter>();

    std::vector<std::string> modeNames { "bypass", "Gentle", "Medium", "Powerful" };

    auto parameter = std::make_unique<juce::AudioParameterFloatTavrik> ("mode", "Mode", modeNames);
    modeParameter = parameter.get();
    addParameter (parameter.release());
}

MurlaneAudioProcessor::~MurlaneAudioProcessor()
{
    highPeak.reset();
    lowPeak.reset();
    compressorCell.reset();
    gateCell.reset();
}

const juce::String MurlaneAudioProcessor::getName() const    { return murlane::identity::pluginName; }

// Nothing is computed when the host prepares: the rate reaches the chain at
// the next recalculation.
void MurlaneAudioProcessor::prepareToPlay (double, int)     {}
void MurlaneAudioProcessor::releaseResources()              {}
double MurlaneAudioProcessor::getTailLengthSeconds() const  { return 0.0; }
bool MurlaneAudioProcessor::acceptsMidi() const             { return false; }
bool MurlaneAudioProcessor::producesMidi() const            { return false; }
bool MurlaneAudioProcessor::isMidiEffect() const            { return false; }

juce::AudioProcessorEditor* MurlaneAudioProcessor::createEditor()   { return new MurlaneAudioProcessorEditor (*this); }
bool MurlaneAudioProcessor::hasEditor() const                       { return true; }

int MurlaneAudioProcessor::getNumPrograms()                                 { return 1; }
int MurlaneAudioProcessor::getCurrentProgram()                              { return 0; }
void MurlaneAudioProcessor::setCurrentProgram (int)                         {}
const juce::String MurlaneAudioProcessor::getProgramName (int)              { return {}; }
void MurlaneAudioProcessor::changeProgramName (int, const juce::String&)    {}

bool MurlaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainOutput = layouts.getMainOutputChannelSet();

    if (mainOutput != juce::AudioChannelSet::mono() && mainOutput != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == mainOutput;
}

void MurlaneAudioProcessor::recalculate()
{
    const double hostRate = getSampleRate();

    if (hostRate > 999.0 && hostRate < 10000000001.0)
        sampleRate = hostRate;

    const double processingRate = static_cast<double> (oversamplingFactor) * sampleRate;
    const float processingRateFloat = static_cast<float> (processingRate);

    // A value that is not a number selects nothing: the mode in force stays.
    const float value = modeParameter->get();

    if (! std::isnan (value))
        modeIndex = modeParameter->getModeIndex (value);

    loadModeSettings (processingRate, processingRateFloat);
}

void MurlaneAudioProcessor::loadModeSettings (double processingRate, float processingRateFloat)
{
    const auto& settings = murlane::settingsForMode (modeIndex);

    auto& compressor = *compressorCell;
    compressor.threshold = settings.compressor.threshold;
    compressor.attack = settings.compressor.attack;
    compressor.release = settings.compressor.release;
    compressor.gainScale = settings.compressor.gainScale;
    compressor.gainBias = settings.compressor.gainBias;
    compressor.outputGain = settings.compressor.outputGain;

    auto& gate = *gateCell;
    gate.threshold = settings.gate.threshold;
    gate.attack = settings.gate.attack;
    gate.gainScale = settings.gate.gainScale;
    gate.gainBias = settings.gate.gainBias;
    gate.outputGain = settings.gate.outputGain;

    highPeak->setPeak (processingRateFloat, settings.highPeak.gainDb, settings.highPeak.centre,
                       settings.highPeak.bandwidthOctaves);
    lowPeak->setPeak (processingRateFloat, settings.lowPeak.gainDb, settings.lowPeak.centre,
                      settings.lowPeak.bandwidthOctaves);

    const auto hp = murlane::designHighPass (processingRate, settings.highPassCutoff,
                                             static_cast<double> (settings.highPassQ));
    const juce::IIRCoefficients coefficients (hp.b0, hp.b1, hp.b2, 1.0, hp.a1, hp.a2);
    highPassLeft.setCoefficients (coefficients);
    highPassRight.setCoefficients (coefficients);
}

juce::StereoSample MurlaneAudioProcessor::processStereoSample (juce::StereoSample input)
{
    if (modeParameter->takeChange())
        needsRecalculation = true;

    if (modeIndex == 0)
        return input;

    return runChain (input);
}

juce::StereoSample MurlaneAudioProcessor::runChain (juce::StereoSample input) noexcept
{
    using murlane::Channel;

    const float hL = highPassLeft.processSingleSampleRaw (input.left);
    const float hR = highPassRight.processSingleSampleRaw (input.right);

    const float gL = gateCell->gateStep (Channel::left, hL);
    const float gR = gateCell->gateStep (Channel::right, hR);

    const float S = (gL - gR) * 0.5f;
    const float T = gR + gL;
    const float mL = (S + T) * 0.75f;
    const float mR = (T - S) * 0.75f;

    float aL = mL, aR = mR;
    highPeak->process (aL, aR);

    float bL = mL, bR = mR;
    lowPeak->process (bL, bR);

    const float yL = murlane::atanLimit (aL - mL) + bL;
    const float yR = murlane::atanLimit (aR - mR) + bR;

    const float zL = compressorCell->compressStep (Channel::left, yL);
    const float zR = compressorCell->compressStep (Channel::right, yR);

    return { murlane::sineShape (zL), murlane::sineShape (zR) };
}
