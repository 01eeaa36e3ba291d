/*
 * Owns the chain's cells, the mode parameter and the atomic mode and rate. recalculate takes a
 * plausible host rate and the parameter's mode, then reloads the chain's constants. Each sample
 * flags a recalculation when the parameter changed, then either passes the input through (mode 0)
 * or runs the chain. chain() builds a reference view over the members on every call.
 */
#include "plugin/MurlaneAudioProcessor.h"
#include "plugin/ModeTable.h"
#include "MurlaneIdentity.h"

#include <cmath>

MurlaneAudioProcessor::MurlaneAudioProcessor()
    : AudioProcessorTavrik (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                            { murlane::identity::pluginName, juce::String (murlane::identity::buildNumber) })
{
    // "Medium" until the first recalculate reads the parameter.
    modeIndex.store (2, std::memory_order_relaxed);

    highPassLeft.makeInactive();
    highPassRight.makeInactive();
    // chain() dereferences these four pointers, so they must exist before any recalculate or
    // process call.
    compressorCell = std::make_unique<murlane::StereoGainCell>();
    gateCell = std::make_unique<murlane::StereoGainCell>();
    highPeak = std::make_unique<murlane::StereoPeakFilter>();
    lowPeak = std::make_unique<murlane::StereoPeakFilter>();

    // Listed in mode index order, so position 0 is "bypass" and positions 1 to 3 match
    // settingsForMode's columns.
    std::vector<std::string> modeNames { "bypass", "Gentle", "Medium", "Powerful" };

    auto parameter = std::make_unique<juce::AudioParameterFloatTavrik> ("mode", "Mode", modeNames);
    // The raw pointer is kept before release hands the object to addParameter, so recalculate and
    // processStereoSample can still reach it.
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

const juce::String MurlaneAudioProcessor::getName() const { return murlane::identity::pluginName; }

// Nothing is computed when the host prepares: the rate reaches the chain at
// the next recalculation.
void MurlaneAudioProcessor::prepareToPlay (double, int) {}
void MurlaneAudioProcessor::releaseResources() {}
double MurlaneAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool MurlaneAudioProcessor::acceptsMidi() const { return false; }
bool MurlaneAudioProcessor::producesMidi() const { return false; }
bool MurlaneAudioProcessor::isMidiEffect() const { return false; }

// createEditor and hasEditor: with the window (editor/ProcessorEditorCallbacks.cpp),
// or without it in the command-line programs (plugin/NoEditorCallbacks.cpp).

int MurlaneAudioProcessor::getNumPrograms() { return 1; }
int MurlaneAudioProcessor::getCurrentProgram() { return 0; }
void MurlaneAudioProcessor::setCurrentProgram (int) {}
const juce::String MurlaneAudioProcessor::getProgramName (int) { return {}; }
void MurlaneAudioProcessor::changeProgramName (int, const juce::String&) {}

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

    // Only rates above 999 and below about 1e10 are kept; a rate of 0 reported before the host
    // prepares leaves the stored rate unchanged.
    if (hostRate > 999.0 && hostRate < 10000000001.0)
        sampleRate.store (hostRate, std::memory_order_relaxed);

    // With an oversampling factor of 2, a 48000 Hz host gives 96000 Hz. The double value designs
    // the high-pass, and its float rounding designs the peaking filters.
    const double processingRate = static_cast<double> (oversamplingFactor) * sampleRate.load (std::memory_order_relaxed);
    const float processingRateFloat = static_cast<float> (processingRate);

    // A value that is not a number selects nothing: the mode in force stays.
    const float value = modeParameter->get();

    if (! std::isnan (value))
        modeIndex.store (modeParameter->getModeIndex (value), std::memory_order_relaxed);

    loadModeSettings (processingRate, processingRateFloat);
}

murlane::VoiceChain MurlaneAudioProcessor::chain() noexcept
{
    // A new view over the same members on each call; it holds only references, so building it
    // copies no filter state.
    return { highPassLeft, highPassRight, *gateCell, *highPeak, *lowPeak, *compressorCell };
}

void MurlaneAudioProcessor::loadModeSettings (double processingRate, float processingRateFloat)
{
    chain().loadSettings (murlane::settingsForMode (modeIndex.load (std::memory_order_relaxed)), processingRate,
                          processingRateFloat);
}

juce::StereoSample MurlaneAudioProcessor::processStereoSample (juce::StereoSample input)
{
    // A change only raises the flag; the constants are reloaded later by recalculate, not within
    // this sample.
    if (modeParameter->takeChange())
        needsRecalculation = true;

    // In bypass the cells are not run, so their gains and histories keep their last values until
    // another mode resumes.
    if (modeIndex.load (std::memory_order_relaxed) == 0)
        return input;

    return runChain (input);
}

// Flattened: the whole chain compiles into this one body, as in a loop over
// the cells, rather than calling the (large) frame step of VoiceChain.
[[gnu::flatten]] juce::StereoSample MurlaneAudioProcessor::runChain (juce::StereoSample input) noexcept
{
    chain().process (input.left, input.right);
    return input;
}
