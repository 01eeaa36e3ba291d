/*
 * Builds the port table that the bundle's dsp.ttl is written from and that JUCE's own description
 * is checked against. describePorts appends the ports in index order: the audio inputs, then the
 * audio outputs, the two event ports, the three hidden control ports, and last the mode port. Each
 * helper fills only the PortDescription fields its port type uses and leaves the rest at their
 * empty defaults. The mode port takes its name, default and scale points from the parameter
 * itself.
 */
#include "plugin/lv2/Lv2Ports.h"

#include "framework/AudioParameterFloatTavrik.h"

#include <string>

namespace murlane::lv2
{
namespace
{
    using Type = PortDescription::Type;
    using Range = PortDescription::Range;

    // Port properties of JUCE's hidden control ports.
    const std::vector<std::string> hiddenToggle { "lv2:toggled", "lv2:connectionOptional", "pprop:notOnGUI" };
    const std::vector<std::string> latencyProperties { "lv2:reportsLatency", "lv2:integer", "lv2:connectionOptional", "pprop:notOnGUI" };

    // Inputs take indices from 0 and outputs follow them, so with two inputs output channel 1 gets
    // index 3. Symbols and names count from 1 (channel 0 gives "audio_in_1"). Channel 0 is the
    // left member of its group and every other channel is the right.
    PortDescription audioPort (bool isInput, std::uint32_t channel)
    {
        const auto number = std::to_string (channel + 1);
        return { isInput ? channel : numAudioInputs + channel,
                 isInput,
                 Type::audio,
                 (isInput ? "audio_in_" : "audio_out_") + number,
                 (isInput ? "Audio In " : "Audio Out ") + number,
                 true,
                 channel == 0 ? "pg:left" : "pg:right",
                 isInput ? "input_group_1" : "output_group_1" };
    }

    PortDescription eventPort (bool isInput)
    {
        // JUCE's ports always carry lv2:control as their designation.
        PortDescription port { isInput ? eventInputPort : eventOutputPort, isInput, Type::event, isInput ? "in" : "out", isInput ? "In" : "Out", true, "lv2:control" };
        // Optional here although not in JUCE's own description: the front
        // connects buffers of its own when the host connects none.
        port.properties = { "lv2:connectionOptional" };
        // Only the input accepts time:Position as well as patch messages.
        port.supports = isInput ? std::vector<std::string> { "patch:Message", "time:Position" } : std::vector<std::string> { "patch:Message" };
        // With the layout's numbers this is 72 * 1 + 8192 = 8264 bytes.
        port.minimumSize = eventBufferMinimumBytes;
        return port;
    }

    PortDescription controlPort (std::uint32_t index, bool isInput, const char* symbol, const char* name, const char* designation,
                                 std::optional<Range> range, std::vector<std::string> properties, const char* unit = "")
    {
        // An empty unit string means no units line is written for the port.
        PortDescription port { index, isInput, Type::control, symbol, name, true, designation };
        port.range = range;
        port.properties = std::move (properties);
        port.unit = unit;
        return port;
    }

    PortDescription modeControlPort (const juce::AudioParameterFloatTavrik& mode)
    {
        // The parameter's name becomes the port name, and isJuces is false because this port is
        // the front's own.
        PortDescription port { modePort, true, Type::control, modeSymbol, mode.getName (1024).toStdString(), false };
        // The port carries normalised values, so its range is always 0 to 1 around the parameter's
        // normalised default.
        port.range = Range { mode.getDefaultNormalisedValue(), 0.0f, 1.0f };
        port.properties = { "lv2:enumeration" };

        // The named modes at their positions k / (count - 1), in single precision.
        const auto names = mode.getModeNames();
        // With three modes the scale points fall at 0/2, 1/2 and 2/2, which are 0, 0.5 and 1.
        const auto lastPosition = static_cast<float> (mode.getCount() - 1);

        for (std::size_t k = 0; k < names.size(); ++k)
            port.scalePoints.push_back ({ names[k], static_cast<float> (k) / lastPosition });

        return port;
    }
}

// The order of the pushes below is the index order, and writeOurTurtle rejects any table whose
// positions and indices differ.
std::vector<PortDescription> describePorts (const juce::AudioParameterFloatTavrik& mode)
{
    std::vector<PortDescription> ports;

    for (std::uint32_t channel = 0; channel < numAudioInputs; ++channel)
        ports.push_back (audioPort (true, channel));

    for (std::uint32_t channel = 0; channel < numAudioOutputs; ++channel)
        ports.push_back (audioPort (false, channel));

    ports.push_back (eventPort (true));
    ports.push_back (eventPort (false));
    ports.push_back (controlPort (latencyPort, false, "latency", "Latency", "lv2:latency", std::nullopt, latencyProperties, "units:frame"));
    ports.push_back (controlPort (freeWheelingPort, true, "freeWheeling", "Free Wheeling", "lv2:freeWheeling", Range { 0.0f, 0.0f, 1.0f }, hiddenToggle));
    ports.push_back (controlPort (enabledPort, true, "enabled", "Enabled", "lv2:enabled", Range { 1.0f, 0.0f, 1.0f }, hiddenToggle));
    ports.push_back (modeControlPort (mode));
    return ports;
}
}
