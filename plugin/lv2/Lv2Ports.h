#pragma once

#include "plugin/lv2/Lv2PortLayout.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace juce
{
class AudioParameterFloatTavrik;
}

namespace murlane::lv2
{
/** One port of the LV2 plug-in as its Turtle description gives it. Names of
    classes, designations, properties and units are Turtle prefixed names
    (the prefixes of the bundle's dsp.ttl). */
struct PortDescription
{
    enum class Type
    {
        audio,
        event,
        control
    };

    struct Range
    {
        float defaultValue, minimum, maximum;
    };

    struct ScalePoint
    {
        std::string label;
        float value;
    };

    std::uint32_t index;
    bool isInput;
    Type type;
    std::string symbol, name;
    bool isJuces; // a port of JUCE's client, as opposed to the front's own

    std::string designation {};
    std::string group {}; // the port group's symbol, for audio ports
    std::optional<Range> range {};
    std::vector<std::string> properties {};
    std::string unit {};
    std::vector<ScalePoint> scalePoints {};
    std::vector<std::string> supports {}; // event types, for event ports
    std::uint32_t minimumSize = 0;        // buffer size in bytes, for event ports
};

/** The plug-in's ports in index order: JUCE's client's, then the front's
    mode port, whose name, default and scale points are the parameter's. */
std::vector<PortDescription> describePorts (const juce::AudioParameterFloatTavrik& mode);
}
