/*
 * Loads one LV2 bundle through lilv, sorts every port of the chosen plug-in into a PortKind,
 * instantiates it with either no features or the URID, options and block-length features, and
 * wires control ports and event buffers once. Audio is connected block by block in process(),
 * which also activates the instance on its first call. State is saved and restored through the
 * plug-in's state interface, with URIs turned into numbers by the host's own map. The window is
 * loaded from the plug-in's first UI binary, and its port writes are queued for the test to take.
 * Impl's buffers and feature records are handed to the plug-in by address, so they must stay in
 * place after the constructor.
 */
#include "support/Lv2Host.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace murlane::test
{

namespace
{
    /** Bytes of each event buffer: more than any plug-in here asks for. */
    constexpr std::size_t eventBufferBytes = 65536;

    // How each port index is treated; unconnected is given only to ports that declare
    // connectionOptional.
    enum class PortKind
    {
        audioIn,
        audioOut,
        control,
        eventIn,
        eventOut,
        unconnected
    };
}

// Owns the lilv world, the instance and every buffer the plug-in holds a pointer to; it lives
// behind a unique_ptr, so those addresses never move.
struct Lv2Host::Impl
{
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    bool activated = false;

    // URID map and unmap, for one thread.
    std::vector<std::string> uris;
    // Linear search; a URID is the URI's index plus one, so 0 (no URID in LV2) is never handed
    // out. The first URI mapped gets 1, a second gets 2, and mapping the first again returns 1.
    LV2_URID_Map map { this, [] (LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID {
                          auto& self = *static_cast<Impl*> (handle);
                          const auto found = std::find (self.uris.begin(), self.uris.end(), uri);

                          if (found != self.uris.end())
                              return (LV2_URID) (found - self.uris.begin()) + 1;

                          self.uris.emplace_back (uri);
                          return (LV2_URID) self.uris.size();
                      } };
    // The inverse of map: null for 0 or for any number map never gave out.
    LV2_URID_Unmap unmap { this, [] (LV2_URID_Unmap_Handle handle, LV2_URID urid) -> const char* {
                              auto& self = *static_cast<Impl*> (handle);
                              return urid >= 1 && urid <= self.uris.size() ? self.uris[urid - 1].c_str() : nullptr;
                          } };

    // Kept as a field because the option record below points at it, and the plug-in may read it
    // after instantiation.
    std::int32_t maxBlockLength = 0;
    // Ends with an all-zero record, which marks the end of an LV2 options array.
    std::vector<LV2_Options_Option> options;
    // The records themselves; features points into this vector, so it must not grow once those
    // pointers are taken.
    std::vector<LV2_Feature> featureRecords;
    std::vector<const LV2_Feature*> features;

    // kinds, symbols and controls are parallel arrays indexed by port number.
    std::vector<PortKind> kinds;
    std::vector<std::string> symbols;
    std::vector<float> controls;
    // Held as 64-bit words so the atoms written into them are 8-byte aligned; control ports point
    // into controls, so it is never resized after connection.
    std::vector<std::uint64_t> eventsIn, eventsOut;

    LV2_URID urid (const char* uri) { return map.map (map.handle, uri); }

    // The plug-in's window.
    const LV2UI_Descriptor* ui = nullptr;
    LV2UI_Handle uiHandle = nullptr;
    LV2UI_Widget uiWidget = nullptr;
    // Filled by the window's write callback and emptied only by takeWindowPortWrites.
    std::vector<std::pair<std::string, float>> portWrites;

    // Called before every run. The input becomes an empty sequence (size covers only the body, so
    // it holds no events). The output becomes a Chunk whose size tells the plug-in how much room
    // it has: 65536 minus the 8-byte atom header, 65528 bytes.
    void resetEventBuffers()
    {
        auto* in = reinterpret_cast<LV2_Atom_Sequence*> (eventsIn.data());
        in->atom.type = urid (LV2_ATOM__Sequence);
        in->atom.size = sizeof (LV2_Atom_Sequence_Body);
        in->body.unit = 0;
        in->body.pad = 0;

        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (eventsOut.data());
        out->atom.type = urid (LV2_ATOM__Chunk);
        out->atom.size = (std::uint32_t) (eventBufferBytes - sizeof (LV2_Atom));
    }

    // Order matters: the UI is cleaned up before the instance it may reach is freed, deactivate is
    // called only if process() activated it, and the world goes last because the plug-in and port
    // objects belong to it.
    ~Impl()
    {
        if (uiHandle != nullptr)
            ui->cleanup (uiHandle);

        if (instance != nullptr)
        {
            if (activated)
                lilv_instance_deactivate (instance);

            lilv_instance_free (instance);
        }

        lilv_world_free (world);
    }
};

Lv2Host::Lv2Host (const std::string& bundleDirectory, const std::string& pluginUri, double sampleRate,
                  Features featureSet, std::uint32_t maxBlockLength)
    : impl (std::make_unique<Impl>())
{
    auto& w = *impl;
    // lilv takes a bundle as a directory URI, which ends in a slash.
    auto* bundle = lilv_new_file_uri (w.world, nullptr, (bundleDirectory + "/").c_str());
    lilv_world_load_bundle (w.world, bundle);
    lilv_node_free (bundle);

    auto* uri = lilv_new_uri (w.world, pluginUri.c_str());
    w.plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (w.world), uri);
    lilv_node_free (uri);

    // instance stays null here, so isOpen() is false and every other call does nothing.
    if (w.plugin == nullptr)
    {
        error = "no plug-in " + pluginUri + " in " + bundleDirectory;
        return;
    }

    // With Features::none, features ends up holding only the null terminator added below.
    if (featureSet == Features::full)
    {
        w.maxBlockLength = (std::int32_t) maxBlockLength;
        w.options.push_back ({ LV2_OPTIONS_INSTANCE, 0, w.urid (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t),
                               w.urid (LV2_ATOM__Int), &w.maxBlockLength });
        w.options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
        w.featureRecords = { { LV2_URID__map, &w.map },
                             { LV2_URID__unmap, &w.unmap },
                             { LV2_OPTIONS__options, w.options.data() },
                             { LV2_BUF_SIZE__boundedBlockLength, nullptr } };

        for (auto& f : w.featureRecords)
            w.features.push_back (&f);
    }

    // The feature array handed to the plug-in must end with a null pointer.
    w.features.push_back (nullptr);

    // Ports by their description, as a host sees them.
    auto* inputClass = lilv_new_uri (w.world, LILV_URI_INPUT_PORT);
    auto* audioClass = lilv_new_uri (w.world, LILV_URI_AUDIO_PORT);
    auto* controlClass = lilv_new_uri (w.world, LILV_URI_CONTROL_PORT);
    auto* atomClass = lilv_new_uri (w.world, LV2_ATOM__AtomPort);
    auto* optional = lilv_new_uri (w.world, LV2_CORE__connectionOptional);

    const auto numPorts = lilv_plugin_get_num_ports (w.plugin);
    std::vector<float> defaults (numPorts, 0.0f);
    // lilv writes NaN for ports without a default; the loop below turns those into 0.
    lilv_plugin_get_port_ranges_float (w.plugin, nullptr, nullptr, defaults.data());

    // Each port gets one kind. Under Features::none an atom port falls through to the optional
    // test. A required port the host cannot serve sets error, but the loop goes on, so the message
    // names the last such port.
    for (std::uint32_t i = 0; i < numPorts; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (w.plugin, i);
        const bool isInput = lilv_port_is_a (w.plugin, port, inputClass);
        w.symbols.emplace_back (lilv_node_as_string (lilv_port_get_symbol (w.plugin, port)));
        w.controls.push_back (std::isnan (defaults[i]) ? 0.0f : defaults[i]);

        if (lilv_port_is_a (w.plugin, port, audioClass))
            w.kinds.push_back (isInput ? PortKind::audioIn : PortKind::audioOut);
        else if (lilv_port_is_a (w.plugin, port, controlClass))
            w.kinds.push_back (PortKind::control);
        else if (lilv_port_is_a (w.plugin, port, atomClass) && featureSet == Features::full)
            w.kinds.push_back (isInput ? PortKind::eventIn : PortKind::eventOut);
        else if (lilv_port_has_property (w.plugin, port, optional))
            w.kinds.push_back (PortKind::unconnected);
        else
            error = "port " + w.symbols.back() + " can be neither connected nor left out";
    }

    // Freed before the early return so the nodes do not leak on error.
    for (auto* node : { inputClass, audioClass, controlClass, atomClass, optional })
        lilv_node_free (node);

    if (! error.empty())
        return;

    w.instance = lilv_plugin_instantiate (w.plugin, sampleRate, w.features.data());

    if (w.instance == nullptr)
    {
        error = "the plug-in refused to start";
        return;
    }

    // 65536 bytes as 8192 words.
    w.eventsIn.assign (eventBufferBytes / sizeof (std::uint64_t), 0);
    w.eventsOut.assign (eventBufferBytes / sizeof (std::uint64_t), 0);

    // Control and event ports are connected once, to storage that does not move. Audio ports are
    // connected per block in process(), and unconnected ports never are.
    for (std::uint32_t i = 0; i < numPorts; ++i)
    {
        if (w.kinds[i] == PortKind::control)
            lilv_instance_connect_port (w.instance, i, &w.controls[i]);
        else if (w.kinds[i] == PortKind::eventIn)
            lilv_instance_connect_port (w.instance, i, w.eventsIn.data());
        else if (w.kinds[i] == PortKind::eventOut)
            lilv_instance_connect_port (w.instance, i, w.eventsOut.data());
    }

    // Set only on success; isOpen() depends on this.
    instance = w.instance;
}

Lv2Host::~Lv2Host() = default;

// The first control port with the symbol wins, input or output; the value reaches the plug-in at
// its next run.
bool Lv2Host::setControl (const std::string& symbol, float value)
{
    for (std::size_t i = 0; i < impl->symbols.size(); ++i)
    {
        if (impl->symbols[i] == symbol && impl->kinds[i] == PortKind::control)
        {
            impl->controls[i] = value;
            return true;
        }
    }

    return false;
}

float Lv2Host::getControl (const std::string& symbol) const
{
    for (std::size_t i = 0; i < impl->symbols.size(); ++i)
        if (impl->symbols[i] == symbol && impl->kinds[i] == PortKind::control)
            return impl->controls[i];

    return std::numeric_limits<float>::quiet_NaN();
}

// Each input channel must be at least as long as the first, which sets the frame count. Blocks are
// cut from there: 1000 frames at blockSize 512 run as 512 and then 488.
Lv2Host::Channels Lv2Host::process (const Channels& input, std::uint32_t blockSize)
{
    auto& w = *impl;

    if (! isOpen() || input.empty())
        return {};

    if (! w.activated)
    {
        lilv_instance_activate (w.instance);
        w.activated = true;
    }

    const auto numFrames = (std::uint32_t) input.front().size();
    Channels output (input.size(), std::vector<float> (numFrames, 0.0f));
    std::vector<std::vector<float>> inBlocks (input.size(), std::vector<float> (blockSize));
    std::vector<std::vector<float>> outBlocks (input.size(), std::vector<float> (blockSize));

    for (std::uint32_t start = 0; start < numFrames; start += blockSize)
    {
        const auto frames = std::min (blockSize, numFrames - start);
        std::size_t audioIn = 0, audioOut = 0;

        // Audio ports are matched to channels in port order. Plug-in ports beyond the channel
        // count are not connected by this loop, and channels with no matching output port stay
        // silent.
        for (std::uint32_t i = 0; i < w.kinds.size(); ++i)
        {
            if (w.kinds[i] == PortKind::audioIn && audioIn < input.size())
            {
                std::copy_n (input[audioIn].begin() + start, frames, inBlocks[audioIn].begin());
                lilv_instance_connect_port (w.instance, i, inBlocks[audioIn++].data());
            }
            else if (w.kinds[i] == PortKind::audioOut && audioOut < input.size())
            {
                lilv_instance_connect_port (w.instance, i, outBlocks[audioOut++].data());
            }
        }

        // The plug-in may have written into the output buffer on the previous run, so both buffers
        // are reset every block.
        w.resetEventBuffers();
        lilv_instance_run (w.instance, frames);

        for (std::size_t c = 0; c < input.size(); ++c)
            std::copy_n (outBlocks[c].begin(), frames, output[c].begin() + start);
    }

    return output;
}

// Empty when the instance is not open or has no state interface. Each property the plug-in stores
// is unmapped back to key and type URIs, and its bytes are copied into the map.
Lv2Host::State Lv2Host::saveState()
{
    State state;
    auto& w = *impl;
    const auto* iface = isOpen() ? static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (w.instance, LV2_STATE__interface)) : nullptr;

    if (iface == nullptr)
        return state;

    // Handed to the plug-in as the store handle, so the callback can reach both the unmap and the
    // result.
    struct Saving
    {
        Impl& host;
        State& state;
    } saving { w, state };

    iface->save (
        lilv_instance_get_handle (w.instance),
        [] (LV2_State_Handle handle, std::uint32_t key, const void* value, std::size_t size, std::uint32_t type, std::uint32_t) -> LV2_State_Status {
            auto& s = *static_cast<Saving*> (handle);
            const auto* keyUri = s.host.unmap.unmap (s.host.unmap.handle, key);
            const auto* typeUri = s.host.unmap.unmap (s.host.unmap.handle, type);
            s.state[keyUri != nullptr ? keyUri : ""] = { typeUri != nullptr ? typeUri : "", std::string (static_cast<const char*> (value), size) };
            return LV2_STATE_SUCCESS;
        },
        &saving, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, w.features.data());

    return state;
}

// The retrieve callback unmaps the requested key and returns null when the state lacks it. The
// type URI is mapped back through the host map, which adds it if it is new. The returned bytes
// point into the caller's State, so it must outlive the call.
bool Lv2Host::restoreState (const State& state)
{
    auto& w = *impl;
    const auto* iface = isOpen() ? static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (w.instance, LV2_STATE__interface)) : nullptr;

    if (iface == nullptr)
        return false;

    struct Restoring
    {
        Impl& host;
        const State& state;
        std::uint32_t type = 0;
    } restoring { w, state };

    const auto status = iface->restore (
        lilv_instance_get_handle (w.instance),
        [] (LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type, std::uint32_t* flags) -> const void* {
            auto& r = *static_cast<Restoring*> (handle);
            const auto* keyUri = r.host.unmap.unmap (r.host.unmap.handle, key);
            const auto found = keyUri != nullptr ? r.state.find (keyUri) : r.state.end();

            if (found == r.state.end())
                return nullptr;

            *size = found->second.bytes.size();
            *type = r.host.map.map (r.host.map.handle, found->second.type.c_str());
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            return found->second.bytes.data();
        },
        &restoring, 0, w.features.data());

    return status == LV2_STATE_SUCCESS;
}

// lilv reads the file with the host's map, then restores it through the state interface and calls
// the set-port callback once per port value. True once the file is read, since lilv_state_restore
// reports no result.
bool Lv2Host::restoreStateFile (const std::string& path)
{
    auto& w = *impl;

    if (! isOpen())
        return false;

    auto* state = lilv_state_new_from_file (w.world, &w.map, nullptr, path.c_str());

    if (state == nullptr)
        return false;

    lilv_state_restore (
        state, w.instance,
        [] (const char* symbol, void* host, const void* value, std::uint32_t size, std::uint32_t type) {
            auto& self = *static_cast<Impl*> (host);

            float number;

            // Only float and double atoms of the matching size are taken; any other port value is
            // ignored. Each control port with the symbol receives it.
            if (type == self.urid (LV2_ATOM__Float) && size == sizeof (float))
                number = *static_cast<const float*> (value);
            else if (type == self.urid (LV2_ATOM__Double) && size == sizeof (double))
                number = (float) *static_cast<const double*> (value);
            else
                return;

            for (std::size_t i = 0; i < self.symbols.size(); ++i)
                if (self.symbols[i] == symbol && self.kinds[i] == PortKind::control)
                    self.controls[i] = number;
        },
        &w, 0, w.features.data());

    lilv_state_free (state);
    return true;
}

bool Lv2Host::openWindow (unsigned long parentWindow)
{
    auto& w = *impl;

    // False when not open or when a window is already open; closeWindow allows another.
    if (! isOpen() || w.uiHandle != nullptr)
        return false;

    const auto* uis = lilv_plugin_get_uis (w.plugin);
    // Only the first UI the plug-in lists is tried, and only its descriptor at index 0.
    const auto* first = uis != nullptr ? lilv_uis_get (uis, lilv_uis_begin (uis)) : nullptr;

    if (first == nullptr)
        return false;

    char* path = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (first)), nullptr);
    void* library = path != nullptr ? dlopen (path, RTLD_NOW) : nullptr; // already loaded with the plug-in
    lilv_free (path);

    using Entry = const LV2UI_Descriptor* (*) (std::uint32_t);
    auto entry = library != nullptr ? reinterpret_cast<Entry> (dlsym (library, "lv2ui_descriptor")) : nullptr;
    w.ui = entry != nullptr ? entry (0) : nullptr;

    if (w.ui == nullptr)
        return false;

    // These records are local, so they are valid only during instantiate.
    const LV2_Feature instanceAccess { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (w.instance) };
    const LV2_Feature parent { LV2_UI__parent, reinterpret_cast<void*> (parentWindow) };
    const LV2_Feature idle { LV2_UI__idleInterface, nullptr };
    const LV2_Feature mapFeature { LV2_URID__map, &w.map };
    const LV2_Feature unmapFeature { LV2_URID__unmap, &w.unmap };
    const LV2_Feature* features[] = { &instanceAccess, &parent, &idle, &mapFeature, &unmapFeature, nullptr };

    w.uiHandle = w.ui->instantiate (
        w.ui, lilv_node_as_uri (lilv_plugin_get_uri (w.plugin)), lilv_node_as_uri (lilv_plugin_get_bundle_uri (w.plugin)),
        [] (LV2UI_Controller controller, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer) {
            auto& self = *static_cast<Impl*> (controller);

            if (format == 0 && size == sizeof (float) && port < self.symbols.size())
                self.portWrites.emplace_back (self.symbols[port], *static_cast<const float*> (buffer));
        },
        &w, &w.uiWidget, features);

    return w.uiHandle != nullptr;
}

void Lv2Host::idleWindow()
{
    auto& w = *impl;
    // Does nothing when there is no window or the UI has no idle interface.
    const auto* idle = w.uiHandle != nullptr ? static_cast<const LV2UI_Idle_Interface*> (w.ui->extension_data (LV2_UI__idleInterface)) : nullptr;

    if (idle != nullptr)
        idle->idle (w.uiHandle);
}

unsigned long Lv2Host::getWindow() const noexcept
{
    return reinterpret_cast<unsigned long> (impl->uiWidget);
}

void Lv2Host::closeWindow()
{
    auto& w = *impl;

    if (w.uiHandle != nullptr)
        w.ui->cleanup (w.uiHandle);

    // Cleared so openWindow can open a new window and getWindow reports 0.
    w.uiHandle = nullptr;
    w.uiWidget = nullptr;
}

std::vector<std::pair<std::string, float>> Lv2Host::takeWindowPortWrites()
{
    // Leaves the queue empty, so each write is returned once.
    return std::exchange (impl->portWrites, {});
}

} // namespace murlane::test
