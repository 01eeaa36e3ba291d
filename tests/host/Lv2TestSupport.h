// Helpers shared by the LV2 plug-in's tests: where the built bundle is, a
// program (lilv's tools, the headless runner) run to its end, the plug-in's
// state as a settings document, and renders through the processor to compare
// the plug-in's output with.
#pragma once

#include "host/HostTestSupport.h"
#include "support/Lv2Host.h"

#include "plugin/MurlaneAudioProcessor.h"

#include <functional>

namespace lv2test
{
using hosttest::Channels;
using murlane::test::Lv2Host;

// Hosts store this URI in their projects: it must never change.
inline constexpr const char* pluginUri = "https://www.tavrik-audio.com/plugins/murlane";

/** The key under which the plug-in saves its state. */
inline const std::string stateStringKey = std::string (pluginUri) + ":StateString";

/** The built bundle. */
const juce::File& bundle();

struct RunResult
{
    int exitCode = -1;
    juce::String output;
};

/** Runs the command and waits for it (two minutes at most); exit code -1 when it did not start or finish. */
RunResult runToEnd (const juce::StringArray& command);

/** The plug-in in the tests' lilv host, at the tests' sample rate. */
std::unique_ptr<Lv2Host> openPlugin (Lv2Host::Features features = Lv2Host::Features::full, std::uint32_t maxBlockLength = 4096);

/** The settings document of a saved state, on one line without header (empty when there is none). */
juce::String settingsDocumentText (const Lv2Host::State& state);

/** A state holding this settings document, as the plug-in saves one. */
Lv2Host::State stateWithSettingsDocument (const juce::XmlElement& document);

/** A state holding this text as its state string. */
Lv2Host::State stateWithText (const std::string& text);

/** Something done to the processor before the frame at `frame`. */
struct ProcessorChange
{
    int frame;
    std::function<void (MurlaneAudioProcessor&)> apply;
};

/** Renders through the processor with the mode value set first, in blocks
    from one change to the next, each change applied before its block. */
Channels renderDirectInParts (const Channels& input, float modeValueToUse, const std::vector<ProcessorChange>& changes);

/** A change of the mode parameter's value. */
std::function<void (MurlaneAudioProcessor&)> setMode (float value);

/** Loading a state block, as the settings document does. */
std::function<void (MurlaneAudioProcessor&)> loadBlock (const juce::MemoryBlock& block);

/** The first frames of the audio, and the frames from a start on. */
Channels firstFrames (const Channels& audio, int frames);
Channels framesFrom (const Channels& audio, int start);

/** The frames of b after those of a. */
Channels joined (Channels a, const Channels& b);
}
