#pragma once

// The ports of the LV2 plug-in, and everything the entry in front of JUCE's
// LV2 client (Lv2PluginFront) takes from that client without the client
// promising it:
//
//   1. the order of its ports (audio inputs, audio outputs, then five of its own);
//   2. the name of a parameter's patch property, <plug-in URI>:<parameter ID>;
//   3. the size of event buffer it asks hosts for;
//   4. its private extension through which its build helper writes the Turtle files;
//   5. its entry points, compiled under other names so that ours stand in front;
//   6. the property under which it saves the state, and that property's form.
//
// When the build writes the bundle's Turtle files, 1 to 3 are compared with
// the description JUCE's client gives of itself, 4 is how that description
// is obtained, 5 is checked when the library is linked (undefined names are
// errors there) and by calling them, and 6 by saving a state; a JUCE that
// changes any of them fails the build (Lv2JuceContract). A port keeps its index and symbol in every release: hosts
// refer to ports by them in saved projects.

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <cstdint>

namespace murlane::lv2
{
/** The main buses' channel counts (stereo in, stereo out by default). */
inline constexpr std::uint32_t numAudioInputs = 2;
inline constexpr std::uint32_t numAudioOutputs = 2;

// 1. JUCE's own ports, in its order.
inline constexpr std::uint32_t eventInputPort = numAudioInputs + numAudioOutputs;
inline constexpr std::uint32_t eventOutputPort = eventInputPort + 1;
inline constexpr std::uint32_t latencyPort = eventInputPort + 2;
inline constexpr std::uint32_t freeWheelingPort = eventInputPort + 3;
inline constexpr std::uint32_t enabledPort = eventInputPort + 4;
inline constexpr std::uint32_t numJucePorts = enabledPort + 1;

/** The mode parameter as a control input port: the front's own. */
inline constexpr std::uint32_t modePort = numJucePorts;
inline constexpr std::uint32_t numPorts = modePort + 1;

/** Symbol of the mode port: the parameter's ID. */
inline constexpr const char* modeSymbol = "mode";

// 2. The patch property through which JUCE's client takes the mode.
inline constexpr const char* modePropertyUri = JucePlugin_LV2URI ":mode";

// 3. Smallest event buffer JUCE's client asks hosts for: 72 bytes per
// parameter change it may report plus 8192 for everything else.
inline constexpr std::uint32_t eventBufferMinimumBytes = 72 * 1 + 8192;

// 4. JUCE's extension through which its build helper writes the bundle's
// Turtle files, and what its extension data points to.
inline constexpr const char* turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";

struct TurtleRecall
{
    int (*doRecall) (const char* libraryPath);
};

// 6. The property under which JUCE's client saves the state: an atom:String,
// the settings block in JUCE's base64 text form (plugin/Base64Block.h).
inline constexpr const char* stateStringUri = JucePlugin_LV2URI ":StateString";
}

// 5. JUCE's client's entry points under the names it is built with
// (cmake/MurlaneLinuxFormats.cmake renames them in its source).
extern "C" const LV2_Descriptor* murlane_juce_lv2_descriptor (std::uint32_t index);
extern "C" const LV2UI_Descriptor* murlane_juce_lv2ui_descriptor (std::uint32_t index);
