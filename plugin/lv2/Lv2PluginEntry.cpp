// The LV2 plug-in's entry points: the descriptor whose functions hosts call,
// each in front of a PluginFront and none letting an exception through.

#include "plugin/lv2/Lv2Guard.h"
#include "plugin/lv2/Lv2PluginFront.h"
#include "plugin/lv2/Lv2Turtle.h"

#include <cstring>

namespace murlane::lv2
{
namespace
{
    // The handle is the pointer PluginFront::instantiate released, so this cast is valid from
    // instantiate until cleanup.
    PluginFront& frontOf (LV2_Handle handle)
    {
        return *static_cast<PluginFront*> (handle);
    }

    LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle stateHandle, std::uint32_t flags,
                                const LV2_Feature* const* features)
    {
        // An exception inside the front's save reaches the host as LV2_STATE_ERR_UNKNOWN.
        return guarded (LV2_STATE_ERR_UNKNOWN, [&] { return frontOf (handle).save (store, stateHandle, flags, features); });
    }

    LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle stateHandle, std::uint32_t flags,
                                   const LV2_Feature* const* features)
    {
        return guarded (LV2_STATE_ERR_UNKNOWN, [&] { return frontOf (handle).restore (retrieve, stateHandle, flags, features); });
    }

    int writeTurtle (const char* libraryPath)
    {
        // 1 is the failure answer writeJuceTurtle checks for (anything non-zero fails).
        return guarded (1, [&] { return writeBundleTurtle (libraryPath); });
    }

    const void* extensionData (const char* uri)
    {
        // Function-local statics, so the returned pointers stay valid for the life of the library.
        static const LV2_State_Interface state { &saveState, &restoreState };
        static const TurtleRecall turtle { &writeTurtle };

        if (uri == nullptr)
            return nullptr;

        // Only these two extension URIs are answered; every other one gets null.
        if (std::strcmp (uri, LV2_STATE__interface) == 0)
            return &state;

        if (std::strcmp (uri, turtleRecallUri) == 0)
            return &turtle;

        return nullptr;
    }
}

const LV2_Descriptor* pluginDescriptor() noexcept
{
    static const LV2_Descriptor entry {
        JucePlugin_LV2URI,
        [] (const LV2_Descriptor* descriptor, double sampleRate, const char* bundlePath, const LV2_Feature* const* features) {
            // A throwing or failing start gives a null handle, which the host takes as failed
            // instantiation.
            return guarded (LV2_Handle {}, [&] { return PluginFront::instantiate (descriptor, sampleRate, bundlePath, features); });
        },
        [] (LV2_Handle handle, std::uint32_t port, void* data) { guarded ([&] { frontOf (handle).connect (port, data); }); },
        [] (LV2_Handle handle) { guarded ([&] { frontOf (handle).activate(); }); },
        [] (LV2_Handle handle, std::uint32_t numFrames) {
            // Run is not wrapped in guarded: after an exception the outputs are cleared so the
            // host never plays a half-written buffer.
            try
            {
                frontOf (handle).run (numFrames);
            }
            catch (...)
            {
                // silenceOutputs is noexcept and only writes zeros, so nothing can leave this
                // handler.
                frontOf (handle).silenceOutputs (numFrames);
            }
        },
        [] (LV2_Handle handle) { guarded ([&] { frontOf (handle).deactivate(); }); },
        [] (LV2_Handle handle) { guarded ([&] { delete static_cast<PluginFront*> (handle); }); },
        &extensionData
    };

    return &entry;
}
}

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (std::uint32_t index)
{
    // The library offers one plug-in, at index 0; every other index answers null.
    return index == 0 ? murlane::lv2::pluginDescriptor() : nullptr;
}
