#pragma once

#include "plugin/lv2/Lv2PortLayout.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// JUCE's LV2 client, built under these names so that the entry below can
// stand in front of it (see CMakeLists.txt).
extern "C" const LV2_Descriptor* murlane_juce_lv2_descriptor (std::uint32_t index);
extern "C" const LV2UI_Descriptor* murlane_juce_lv2ui_descriptor (std::uint32_t index);

namespace murlane::lv2
{
/** A URID map for hosts that give none. Used only while an instance is
    created (JUCE's client maps everything it needs up front). */
class FallbackUridMap
{
public:
    FallbackUridMap();
    LV2_URID_Map* get() noexcept { return &map; }

private:
    static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri);

    std::mutex lock;
    std::vector<std::string> uris;
    LV2_URID_Map map;
};

/**
    The LV2 entry of the plug-in: an instance of JUCE's LV2 client behind a
    thin layer that makes it usable by every LV2 host.

    - The mode is a control input port with the mode names as scale points
      (JUCE's client offers parameters only as patch properties, which
      simple hosts cannot set). A new port value reaches the plug-in as the
      property change JUCE's client understands, at the start of the run.
    - Its event ports are optional, and a host that gives no URID map,
      options or bounded block length gets them from here (JUCE's client
      refuses to start without them). Runs longer than the block length
      handed to JUCE are split.
    - A mode chosen in the plug-in's window is reported to the window's
      LV2 side (Lv2UiFront), which writes it to the host's mode port, so the
      host's port value and the plug-in's state always agree.

    The state is JUCE's: the settings document.
*/
class PluginFront
{
public:
    static const LV2_Descriptor* descriptor() noexcept;

    /** The JUCE client's instance behind this front. */
    LV2_Handle getInner() const noexcept { return inner; }

    /** When the mode was changed inside the plug-in (its window) since the
        change numbered `seen`: gives the new value, updates `seen`, true. */
    bool takeModeChangedInside (std::uint32_t& seen, float& value) const noexcept;

    ~PluginFront();

private:
    PluginFront() = default;

    bool start (double sampleRate, const char* bundlePath, const LV2_Feature* const* hostFeatures);
    void connect (std::uint32_t port, void* data) noexcept;
    void run (std::uint32_t numFrames) noexcept;
    const LV2_Atom_Sequence* eventsWithModeChange (const LV2_Atom_Sequence* hostEvents) noexcept;
    void noteModeChangesInside (const LV2_Atom_Sequence& events) noexcept;

    static LV2_Handle instantiate (const LV2_Descriptor*, double, const char*, const LV2_Feature* const*);
    static const void* extensionData (const char* uri);

    const LV2_Descriptor* juce = nullptr;
    LV2_Handle inner = nullptr;

    // Features handed to JUCE's client: the host's, completed from here.
    FallbackUridMap fallbackMap;
    std::vector<LV2_Feature> ownFeatures;
    std::vector<const LV2_Feature*> features;
    std::vector<LV2_Options_Option> options;
    std::int32_t maxBlockLength = 0;

    struct Urids
    {
        LV2_URID atomSequence = 0, atomObject = 0, atomFloat = 0, atomUrid = 0, atomInt = 0, atomLong = 0;
        LV2_URID patchSet = 0, patchProperty = 0, patchValue = 0, modeProperty = 0, maxBlockLength = 0;
    } urids;

    LV2_Atom_Forge forge {};

    // Ports as the host connected them.
    float* audio[numAudioInputs + numAudioOutputs] {};
    const LV2_Atom_Sequence* hostEventsIn = nullptr;
    LV2_Atom_Sequence* hostEventsOut = nullptr;
    const float* modeValue = nullptr;

    // Event buffers of our own: the host's input plus a mode change, an
    // output for hosts that connect none, an empty input sequence.
    std::vector<std::uint64_t> eventsIn, eventsOut;
    LV2_Atom_Sequence noEvents {};

    std::uint32_t lastModeBits = 0;
    bool modeApplied = false;

    // Serial number (high half) and value bits (low half) of the latest
    // mode set inside the plug-in; written by the audio thread only.
    std::atomic<std::uint64_t> modeInside { 0 };
};
}
