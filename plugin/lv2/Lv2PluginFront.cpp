/*
 * Sits between the host and an instance of JUCE's LV2 client and forwards most calls to it. start
 * gathers URIDs and the maximum block length, builds a completed feature list, then creates the
 * inner instance; connect keeps the audio pointers and holds the two event ports and the mode port
 * here. Each run splits the host's block into pieces no longer than the promised block length,
 * puts a patch:Set in front of the host's events when the mode port's value changed, and scans the
 * events the client reports for mode changes. Those changes reach takeModeChangedInside on another
 * thread through one packed atomic, and restoredModeHolds, when set, makes the next run adopt the
 * port's value without sending it.
 */
#include "plugin/lv2/Lv2PluginFront.h"

#include "plugin/FloatBits.h"
#include "plugin/lv2/Lv2Turtle.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace murlane::lv2
{
namespace
{
    /** Longest run handed to JUCE's client in one piece when the host
        names no maximum block length. */
    constexpr std::int32_t fallbackMaxBlockLength = 4096;

    /** Room for the host's input events plus one mode change. */
    constexpr std::size_t eventInputBytes = 65536;

    /** Room for what JUCE's client reports when the host takes no events. */
    constexpr std::size_t eventOutputBytes = 2 * eventBufferMinimumBytes;

    const LV2_Feature* findFeature (const LV2_Feature* const* features, const char* uri) noexcept
    {
        // A null feature array is treated as empty.
        for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
            if (std::strcmp ((*f)->URI, uri) == 0)
                return *f;

        return nullptr;
    }

    /** A mode port value as the plug-in takes it: the parameter's range,
        and 0 for a value that is not a number (as a loaded state does). */
    float sanitisedModeValue (float value) noexcept
    {
        // NaN is tested first because std::clamp would pass it through unchanged.
        if (std::isnan (value))
            return 0.0f;

        // Example: 1.7 becomes 1.0 and -0.2 becomes 0.0.
        return std::clamp (value, 0.0f, 1.0f);
    }
}

//==============================================================================
FallbackUridMap::FallbackUridMap()
{
    map.handle = this;
    map.map = &FallbackUridMap::mapUri;
}

// Ids start at 1 (the position plus one), so 0 is left for a null URI. Example: the first new URI
// maps to 1, a second to 2, and the first one again to 1.
LV2_URID FallbackUridMap::mapUri (LV2_URID_Map_Handle handle, const char* uri)
{
    if (uri == nullptr)
        return 0;

    auto& self = *static_cast<FallbackUridMap*> (handle);
    // The lock makes lookup and insertion one step, so two threads mapping the same new URI get
    // the same id.
    const std::lock_guard<std::mutex> guard (self.lock);

    const auto found = std::find (self.uris.begin(), self.uris.end(), uri);

    if (found != self.uris.end())
        return static_cast<LV2_URID> (found - self.uris.begin()) + 1;

    self.uris.emplace_back (uri);
    return static_cast<LV2_URID> (self.uris.size());
}

//==============================================================================
PluginFront::~PluginFront()
{
    // inner stays null when start failed before or at instantiation, and then there is nothing to
    // clean up.
    if (inner != nullptr)
        juce->cleanup (inner);
}

bool PluginFront::start (double sampleRate, const char* bundlePath, const LV2_Feature* const* hostFeatures)
{
    juce = murlane_juce_lv2_descriptor (0);

    if (juce == nullptr)
        return false;

    const auto* mapFeature = findFeature (hostFeatures, LV2_URID__map);
    // Without a host map, the front's own map is used both for these URIDs and, below, for JUCE's
    // client, so both sides agree on every id.
    auto* map = mapFeature != nullptr ? static_cast<LV2_URID_Map*> (mapFeature->data) : fallbackMap.get();

    urids.atomSequence = map->map (map->handle, LV2_ATOM__Sequence);
    urids.atomObject = map->map (map->handle, LV2_ATOM__Object);
    urids.atomFloat = map->map (map->handle, LV2_ATOM__Float);
    urids.atomUrid = map->map (map->handle, LV2_ATOM__URID);
    urids.atomInt = map->map (map->handle, LV2_ATOM__Int);
    urids.atomLong = map->map (map->handle, LV2_ATOM__Long);
    urids.patchSet = map->map (map->handle, LV2_PATCH__Set);
    urids.patchProperty = map->map (map->handle, LV2_PATCH__property);
    urids.patchValue = map->map (map->handle, LV2_PATCH__value);
    urids.atomString = map->map (map->handle, LV2_ATOM__String);
    urids.modeProperty = map->map (map->handle, modePropertyUri);
    urids.stateString = map->map (map->handle, stateStringUri);
    urids.maxBlockLength = map->map (map->handle, LV2_BUF_SIZE__maxBlockLength);
    lv2_atom_forge_init (&forge, map);

    // The host's maximum block length, when it names one.
    const auto* optionsFeature = findFeature (hostFeatures, LV2_OPTIONS__options);
    const auto* hostOptions = optionsFeature != nullptr ? static_cast<const LV2_Options_Option*> (optionsFeature->data) : nullptr;

    for (auto* o = hostOptions; o != nullptr && o->key != 0; ++o)
    {
        if (o->key != urids.maxBlockLength || o->value == nullptr)
            continue;

        // An option of the right key but any other type or size is ignored, and a later matching
        // entry overrides an earlier one.
        if (o->type == urids.atomInt && o->size == sizeof (std::int32_t))
            maxBlockLength = *static_cast<const std::int32_t*> (o->value);
        else if (o->type == urids.atomLong && o->size == sizeof (std::int64_t))
            maxBlockLength = (std::int32_t) std::clamp<std::int64_t> (*static_cast<const std::int64_t*> (o->value), 0, INT32_MAX);
    }

    // Zero or negative means none was named; an Int option of 0 or -1 also lands here.
    const bool hostNamesMaxBlockLength = maxBlockLength > 0;

    if (! hostNamesMaxBlockLength)
        maxBlockLength = fallbackMaxBlockLength;

    // The features for JUCE's client: the host's, completed. Reserved up
    // front so that the pointers into ownFeatures stay valid.
    ownFeatures.reserve (3);

    // The host's options feature is passed on only when it names a block length; otherwise a
    // replacement list with one is added below and the original is left out.
    for (auto* const* f = hostFeatures; f != nullptr && *f != nullptr; ++f)
        if (! (std::strcmp ((*f)->URI, LV2_OPTIONS__options) == 0 && ! hostNamesMaxBlockLength))
            features.push_back (*f);

    if (mapFeature == nullptr)
    {
        // At most three own features are pushed (map, bounded block length, options), matching the
        // reserve(3) above, so no push reallocates.
        ownFeatures.push_back ({ LV2_URID__map, fallbackMap.get() });
        features.push_back (&ownFeatures.back());
    }

    if (findFeature (hostFeatures, LV2_BUF_SIZE__boundedBlockLength) == nullptr)
    {
        // Runs are split here, so JUCE's client always sees bounded blocks.
        ownFeatures.push_back ({ LV2_BUF_SIZE__boundedBlockLength, nullptr });
        features.push_back (&ownFeatures.back());
    }

    if (! hostNamesMaxBlockLength)
    {
        for (auto* o = hostOptions; o != nullptr && o->key != 0; ++o)
            options.push_back (*o);

        // The option points at the maxBlockLength member, so its value lives as long as the front;
        // the zero-keyed entry after it ends the list.
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, urids.maxBlockLength, sizeof (std::int32_t), urids.atomInt, &maxBlockLength });
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
        // No push to `options` follows this, so options.data() stays valid for JUCE's client.
        ownFeatures.push_back ({ LV2_OPTIONS__options, options.data() });
        features.push_back (&ownFeatures.back());
    }

    // The null terminator; `features` must not change after this line because JUCE's client gets
    // its data() pointer.
    features.push_back (nullptr);

    // Buffers are held as uint64_t so atoms start 8-byte aligned; 65536 bytes gives 8192 elements.
    eventsIn.assign (eventInputBytes / sizeof (std::uint64_t), 0);
    eventsOut.assign (eventOutputBytes / sizeof (std::uint64_t), 0);
    noEvents.atom.type = urids.atomSequence;
    // An empty sequence: its size covers only the sequence body header, so it holds no events.
    noEvents.atom.size = sizeof (LV2_Atom_Sequence_Body);

    inner = juce->instantiate (juce, sampleRate, bundlePath, features.data());

    if (inner == nullptr)
        return false;

    // JUCE's client reads its event ports in every run; until the host
    // connects them it gets ours.
    juce->connect_port (inner, eventInputPort, &noEvents);
    juce->connect_port (inner, eventOutputPort, eventsOut.data());
    return true;
}

void PluginFront::connect (std::uint32_t port, void* data)
{
    // Audio pointers are stored as well as forwarded because run offsets them for later pieces.
    if (port < numAudioInputs + numAudioOutputs)
    {
        audio[port] = static_cast<float*> (data);
        juce->connect_port (inner, port, data);
    }
    else if (port == eventInputPort)
    {
        // The event ports and the mode port are not forwarded here; run connects the event ports
        // itself each time, and the mode port's value goes to the client as a patch:Set event
        // instead.
        hostEventsIn = static_cast<const LV2_Atom_Sequence*> (data);
    }
    else if (port == eventOutputPort)
    {
        hostEventsOut = static_cast<LV2_Atom_Sequence*> (data);
    }
    else if (port == modePort)
    {
        modeValue = static_cast<const float*> (data);
    }
    else if (port < numPorts)
    {
        // Other ports below numPorts pass straight to JUCE's client; port numbers at or beyond
        // numPorts are ignored.
        juce->connect_port (inner, port, data);
    }
}

void PluginFront::run (std::uint32_t numFrames)
{
    const auto blockLength = static_cast<std::uint32_t> (maxBlockLength);
    std::uint32_t done = 0;

    // In pieces of at most the block length JUCE's client was promised. The
    // host's events go with the first piece; what the client reports while
    // running a later piece stays here.
    do
    {
        // A zero-frame run still goes through once, so the host's events and any mode change are
        // delivered.
        const bool firstPiece = done == 0;
        // Example: 10000 frames with a block length of 4096 give pieces of 4096, 4096 and 1808
        // frames.
        const auto frames = std::min (numFrames - done, blockLength);

        // Later pieces point JUCE's client at the audio offset by the frames already done; the
        // first piece uses the pointers as connected.
        if (! firstPiece)
            for (std::uint32_t port = 0; port < numAudioInputs + numAudioOutputs; ++port)
                if (audio[port] != nullptr)
                    juce->connect_port (inner, port, audio[port] + done);

        const auto* eventsForPiece = firstPiece ? eventsWithModeChange (hostEventsIn) : nullptr;
        // With no host events and no mode change, the empty sequence is connected; the const_cast
        // is only because connect_port takes a non-const pointer.
        juce->connect_port (inner, eventInputPort, const_cast<LV2_Atom_Sequence*> (eventsForPiece != nullptr ? eventsForPiece : &noEvents));

        // Only the first piece writes to the host's output; later pieces, or a host that connected
        // none, write into eventsOut.
        auto* reported = firstPiece ? hostEventsOut : nullptr;

        if (reported == nullptr)
        {
            // JUCE's client takes the size field as the room it may fill
            // from the buffer's start.
            reported = reinterpret_cast<LV2_Atom_Sequence*> (eventsOut.data());
            reported->atom.type = 0;
            // The capacity handed over is the buffer size minus the atom header.
            reported->atom.size = static_cast<std::uint32_t> (eventOutputBytes - sizeof (LV2_Atom));
        }

        juce->connect_port (inner, eventOutputPort, reported);
        juce->run (inner, frames);
        // Scans what the client wrote during this piece, in the host's buffer or ours, so mode
        // changes from the window are seen in either case.
        noteModeChangesInside (*reported);

        done += frames;
    } while (done < numFrames);

    // Only a split run moved the audio pointers, so only then are the host's originals restored
    // for the next run's first piece.
    if (numFrames > blockLength)
        for (std::uint32_t port = 0; port < numAudioInputs + numAudioOutputs; ++port)
            juce->connect_port (inner, port, audio[port]);
}

const LV2_Atom_Sequence* PluginFront::eventsWithModeChange (const LV2_Atom_Sequence* hostEvents) noexcept
{
    // With no mode port connected, the host's events pass through unchanged.
    if (modeValue == nullptr)
        return hostEvents;

    const auto bits = bitsOf (*modeValue);

    // After a restore that set the mode, the port's value as it is now
    // stands for that mode: only a later change of it is the host's.
    if (restoredModeHolds.exchange (false, std::memory_order_acquire))
    {
        modeApplied = true;
        lastModeBits = bits;
        return hostEvents;
    }

    // An unchanged value sends nothing; values are compared as bits, so a NaN left on the port
    // does not count as a change every run.
    if (modeApplied && bits == lastModeBits)
        return hostEvents;

    modeApplied = true;
    lastModeBits = bits;

    // The new value as a property change first, then the host's events.
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (eventsIn.data()), eventInputBytes);

    LV2_Atom_Forge_Frame sequence, change;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    lv2_atom_forge_frame_time (&forge, 0);
    lv2_atom_forge_object (&forge, &change, 0, urids.patchSet);
    lv2_atom_forge_key (&forge, urids.patchProperty);
    lv2_atom_forge_urid (&forge, urids.modeProperty);
    lv2_atom_forge_key (&forge, urids.patchValue);
    // The sanitised value is sent, while lastModeBits keeps the raw port value so the comparison
    // above stays exact.
    lv2_atom_forge_float (&forge, sanitisedModeValue (floatFromBits (bits)));
    lv2_atom_forge_pop (&forge, &change);

    if (hostEvents != nullptr && hostEvents->atom.type == urids.atomSequence)
    {
        LV2_ATOM_SEQUENCE_FOREACH (hostEvents, event)
        {
            // Events that no longer fit are left out.
            if (lv2_atom_forge_frame_time (&forge, event->time.frames) == 0
                || lv2_atom_forge_write (&forge, &event->body, sizeof (LV2_Atom) + event->body.size) == 0)
                break;
        }
    }

    lv2_atom_forge_pop (&forge, &sequence);
    return reinterpret_cast<const LV2_Atom_Sequence*> (eventsIn.data());
}

void PluginFront::noteModeChangesInside (const LV2_Atom_Sequence& events) noexcept
{
    // A sequence JUCE's client did not fill (type still 0) is skipped.
    if (events.atom.type != urids.atomSequence)
        return;

    LV2_ATOM_SEQUENCE_FOREACH (&events, event)
    {
        if (event->body.type != urids.atomObject)
            continue;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

        if (object->body.otype != urids.patchSet)
            continue;

        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get (object, urids.patchProperty, &property, urids.patchValue, &value, 0);

        // Only a patch:Set whose property is the mode URID and whose value is a float counts; any
        // other property change is passed over.
        if (property == nullptr || property->type != urids.atomUrid || value == nullptr || value->type != urids.atomFloat
            || reinterpret_cast<const LV2_Atom_URID*> (property)->body != urids.modeProperty)
            continue;

        // The relaxed load is enough because only this function stores to modeInside; each match
        // raises the serial by one, so repeated settings of the same value are still seen.
        const auto serial = static_cast<std::uint32_t> (modeInside.load (std::memory_order_relaxed) >> 32) + 1;
        const auto valueBits = bitsOf (reinterpret_cast<const LV2_Atom_Float*> (value)->body);
        // Serial and value go in one store, so a reader never sees a serial paired with another
        // change's value.
        modeInside.store ((static_cast<std::uint64_t> (serial) << 32) | valueBits, std::memory_order_release);
    }
}

bool PluginFront::takeModeChangedInside (std::uint32_t& seen, float& value) const noexcept
{
    const auto packed = modeInside.load (std::memory_order_acquire);
    const auto serial = static_cast<std::uint32_t> (packed >> 32);

    // seen starts at 0 on the reader's side, so nothing is reported until the first change inside
    // the plug-in takes the serial to 1.
    if (serial == seen)
        return false;

    seen = serial;
    value = floatFromBits (static_cast<std::uint32_t> (packed));
    return true;
}

//==============================================================================
LV2_Handle PluginFront::instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath,
                                     const LV2_Feature* const* hostFeatures)
{
    // The unique_ptr deletes the front if start fails or throws, and the destructor cleans up
    // whatever inner instance was created.
    std::unique_ptr<PluginFront> front (new PluginFront());

    if (! front->start (sampleRate, bundlePath, hostFeatures))
        return nullptr;

    return front.release();
}

void PluginFront::activate()
{
    juce->activate (inner);
}

void PluginFront::deactivate()
{
    juce->deactivate (inner);
}

void PluginFront::silenceOutputs (std::uint32_t numFrames) noexcept
{
    // Covers output ports only, which follow the inputs in the audio array; unconnected outputs
    // are skipped.
    for (std::uint32_t port = numAudioInputs; port < numAudioInputs + numAudioOutputs; ++port)
        if (audio[port] != nullptr)
            std::fill_n (audio[port], numFrames, 0.0f);
}
}
