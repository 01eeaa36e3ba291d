#pragma once

#include "plugin/lv2/Lv2PortLayout.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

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
    - The state is JUCE's: the settings document, as a base64 text. A text
      that is damaged is not handed on (Lv2PluginState.cpp). A restored
      state that holds the mode keeps it, in the audio and in the next
      save, until the host changes the mode port's value: hosts that save
      no port values would otherwise undo it with the port's default.

    The entry points that hosts call (Lv2PluginEntry.cpp) let no exception
    through.
*/
class PluginFront
{
public:
    static LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath, const LV2_Feature* const* hostFeatures);

    /** The JUCE client's instance behind this front. */
    LV2_Handle getInner() const noexcept { return inner; }

    /** When the mode was changed inside the plug-in (its window) since the
        change numbered `seen`: gives the new value, updates `seen`, true. */
    bool takeModeChangedInside (std::uint32_t& seen, float& value) const noexcept;

    void connect (std::uint32_t port, void* data);
    void activate();
    void run (std::uint32_t numFrames);
    void deactivate();

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle, std::uint32_t flags, const LV2_Feature* const* features);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, std::uint32_t flags, const LV2_Feature* const* features);

    /** Silences the connected audio outputs for this many frames. */
    void silenceOutputs (std::uint32_t numFrames) noexcept;

    ~PluginFront();

private:
    PluginFront() = default;

    bool start (double sampleRate, const char* bundlePath, const LV2_Feature* const* hostFeatures);
    const LV2_State_Interface* juceState() const;
    const LV2_Atom_Sequence* eventsWithModeChange (const LV2_Atom_Sequence* hostEvents) noexcept;
    void noteModeChangesInside (const LV2_Atom_Sequence& events) noexcept;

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
        LV2_URID atomSequence = 0, atomObject = 0, atomFloat = 0, atomUrid = 0, atomInt = 0, atomLong = 0, atomString = 0;
        LV2_URID patchSet = 0, patchProperty = 0, patchValue = 0, modeProperty = 0, maxBlockLength = 0, stateString = 0;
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

    // The mode port's value last taken (bits), once one was taken.
    std::uint32_t lastModeBits = 0;
    bool modeApplied = false;

    // Raised by a restore that set the mode; the next run takes the mode
    // port's value as it then is for the one last taken.
    std::atomic<bool> restoredModeHolds { false };

    // Serial number (high half) and value bits (low half) of the latest
    // mode set inside the plug-in; written by the audio thread only.
    std::atomic<std::uint64_t> modeInside { 0 };
};

/** The plug-in's LV2 descriptor, whose functions call a PluginFront. */
const LV2_Descriptor* pluginDescriptor() noexcept;
}
