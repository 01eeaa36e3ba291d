#pragma once

// The ports of the LV2 plug-in. JUCE's LV2 client numbers the audio inputs,
// then the audio outputs, then five ports of its own; the entry in front of it
// (Lv2PluginFront) adds the mode as a plain control port after those.
// A port keeps its index and symbol in every release: hosts refer to ports by
// them in saved projects.

#include <cstdint>

namespace murlane::lv2
{
/** The main buses' channel counts (stereo in, stereo out by default). */
inline constexpr std::uint32_t numAudioInputs = 2;
inline constexpr std::uint32_t numAudioOutputs = 2;

// JUCE's own ports, in its order.
inline constexpr std::uint32_t eventInputPort = numAudioInputs + numAudioOutputs;
inline constexpr std::uint32_t eventOutputPort = eventInputPort + 1;
inline constexpr std::uint32_t latencyPort = eventInputPort + 2;
inline constexpr std::uint32_t freeWheelingPort = eventInputPort + 3;
inline constexpr std::uint32_t enabledPort = eventInputPort + 4;

/** The mode parameter as a control input port: the front's own. */
inline constexpr std::uint32_t modePort = eventInputPort + 5;
inline constexpr std::uint32_t numPorts = modePort + 1;

/** Symbol of the mode port: the parameter's ID. */
inline constexpr const char* modeSymbol = "mode";

/** Smallest event buffer JUCE's client asks hosts for: 72 bytes per
    parameter change it may report plus 8192 for everything else. */
inline constexpr std::uint32_t eventBufferMinimumBytes = 72 * 1 + 8192;

/** JUCE's extension through which its build helper writes the bundle's Turtle files. */
inline constexpr const char* turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";

/** What the turtle-recall extension data points to. */
struct TurtleRecall
{
    int (*doRecall) (const char* libraryPath);
};
}
