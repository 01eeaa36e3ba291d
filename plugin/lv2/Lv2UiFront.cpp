// The LV2 side of the plug-in's window: JUCE's LV2 window behind a thin
// layer. JUCE's window reaches its plug-in instance through instance access,
// so it is handed the JUCE client's instance behind the front
// (PluginFront::getInner). When the mode is changed in the window, the layer
// writes the new value to the host's mode port, so that hosts save the same
// mode as a port value that the plug-in's state holds. No entry point lets an
// exception through.

#include "plugin/lv2/Lv2Guard.h"
#include "plugin/lv2/Lv2PluginFront.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>

#include <cstring>
#include <memory>
#include <vector>

namespace murlane::lv2
{
namespace
{
    // Stands between the host and JUCE's window. The host's handle is a pointer to this object,
    // and every descriptor function forwards to JUCE's descriptor with the inner handle. Mode
    // changes made in the window are also written to the host's mode port.
    class UiFront
    {
    public:
        static LV2UI_Handle instantiate (const LV2UI_Descriptor* descriptor, const char* pluginUri, const char* bundlePath,
                                         LV2UI_Write_Function write, LV2UI_Controller controller,
                                         LV2UI_Widget* widget, const LV2_Feature* const* hostFeatures)
        {
            return guarded (LV2UI_Handle {}, [&] { return start (descriptor, pluginUri, bundlePath, write, controller, widget, hostFeatures); });
        }

        static LV2UI_Handle start (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                                   LV2UI_Write_Function write, LV2UI_Controller controller,
                                   LV2UI_Widget* widget, const LV2_Feature* const* hostFeatures)
        {
            // JUCE's UI descriptor under its renamed entry point. If it is null there is no window
            // to wrap, so instantiation fails.
            const auto* juce = murlane_juce_lv2ui_descriptor (0);

            if (juce == nullptr)
                return nullptr;

            // Held by unique_ptr so that every early return deletes the front. If JUCE's
            // instantiate fails, inner stays null and the destructor calls nothing of JUCE's.
            std::unique_ptr<UiFront> front (new UiFront (*juce, write, controller));
            std::vector<LV2_Feature> replaced;
            std::vector<const LV2_Feature*> features;

            // The host's instance-access data is our PluginFront. JUCE's window needs the JUCE
            // instance behind it, so that instance is put in the replacement feature and the front
            // is kept for mode writes. Entries with null data are not replaced.
            for (auto* const* f = hostFeatures; f != nullptr && *f != nullptr; ++f)
            {
                if (std::strcmp ((*f)->URI, LV2_INSTANCE_ACCESS_URI) == 0 && (*f)->data != nullptr)
                {
                    front->plugin = static_cast<PluginFront*> ((*f)->data);
                    replaced.push_back ({ LV2_INSTANCE_ACCESS_URI, front->plugin->getInner() });
                }
            }

            // All other features are kept in host order. Every instance-access entry is dropped
            // here, including one whose data was null.
            for (auto* const* f = hostFeatures; f != nullptr && *f != nullptr; ++f)
                if (std::strcmp ((*f)->URI, LV2_INSTANCE_ACCESS_URI) != 0)
                    features.push_back (*f);

            // Nothing is pushed to replaced after this, so the pointers taken into it stay valid
            // until start returns.
            for (auto& feature : replaced)
                features.push_back (&feature);

            // LV2 feature arrays end with a null pointer.
            features.push_back (nullptr);

            // JUCE's window gets the host's own write function and controller, so its own port
            // writes go straight to the host.
            front->inner = juce->instantiate (juce, pluginUri, bundlePath, write, controller, widget, features.data());

            if (front->inner == nullptr)
                return nullptr;

            // Changes made in the window before the host first idles it count from here.
            if (front->plugin != nullptr)
            {
                float ignored;
                // Only the updated counter matters here. The reported value is dropped and nothing
                // is written to the host.
                front->plugin->takeModeChangedInside (front->modeChangesSeen, ignored);
            }

            return front.release();
        }

        // The functions handed out are static objects, so their pointers stay valid for any UI
        // instance. Each one finds its UiFront through the handle it is called with.
        static const void* extensionData (const char* uri)
        {
            static const LV2UI_Idle_Interface idle { [] (LV2UI_Handle handle) -> int {
                return guarded (0, [&] { return static_cast<UiFront*> (handle)->idle(); });
            } };

            // The handle member is left null. The function forwards to JUCE's resize with the
            // inner handle and returns 1 when JUCE offers no resize.
            static const LV2UI_Resize resize { nullptr, [] (LV2UI_Feature_Handle handle, int width, int height) -> int {
                                                  return guarded (1, [&] {
                                                      auto& front = *static_cast<UiFront*> (handle);
                                                      const auto* juceResize = static_cast<const LV2UI_Resize*> (front.juce.extension_data (LV2_UI__resize));
                                                      return juceResize != nullptr ? juceResize->ui_resize (front.inner, width, height) : 1;
                                                  });
                                              } };

            // Both get and set forward to JUCE's options interface and return
            // LV2_OPTIONS_ERR_UNKNOWN when JUCE has none.
            static const LV2_Options_Interface options {
                [] (LV2_Handle handle, LV2_Options_Option* requested) -> std::uint32_t {
                    return guarded ((std::uint32_t) LV2_OPTIONS_ERR_UNKNOWN, [&] {
                        auto& front = *static_cast<UiFront*> (handle);
                        const auto* juceOptions = static_cast<const LV2_Options_Interface*> (front.juce.extension_data (LV2_OPTIONS__interface));
                        return juceOptions != nullptr ? juceOptions->get (front.inner, requested) : (std::uint32_t) LV2_OPTIONS_ERR_UNKNOWN;
                    });
                },
                [] (LV2_Handle handle, const LV2_Options_Option* given) -> std::uint32_t {
                    return guarded ((std::uint32_t) LV2_OPTIONS_ERR_UNKNOWN, [&] {
                        auto& front = *static_cast<UiFront*> (handle);
                        const auto* juceOptions = static_cast<const LV2_Options_Interface*> (front.juce.extension_data (LV2_OPTIONS__interface));
                        return juceOptions != nullptr ? juceOptions->set (front.inner, given) : (std::uint32_t) LV2_OPTIONS_ERR_UNKNOWN;
                    });
                }
            };

            if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
                return &idle;

            if (std::strcmp (uri, LV2_UI__resize) == 0)
                return &resize;

            if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
                return &options;

            // Interfaces without functions (such as noUserResize) are JUCE's as they are.
            const auto* juce = murlane_juce_lv2ui_descriptor (0);
            // There is no UI handle here, so JUCE's descriptor is fetched again. Only noUserResize
            // is forwarded, and any other URI gets nullptr.
            return juce != nullptr && std::strcmp (uri, LV2_UI__noUserResize) == 0 ? guarded (static_cast<const void*> (nullptr), [&] { return juce->extension_data (uri); }) : nullptr;
        }

        static void cleanup (LV2UI_Handle handle)
        {
            // Deleting the front runs its destructor, which cleans up JUCE's instance.
            guarded ([&] { delete static_cast<UiFront*> (handle); });
        }

        static void portEvent (LV2UI_Handle handle, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
        {
            // The window follows the mode through the plug-in itself.
            auto& front = *static_cast<UiFront*> (handle);

            // Events for the mode port never reach JUCE's window. Every other port's event is
            // forwarded unchanged.
            if (port != modePort)
                guarded ([&] { front.juce.port_event (front.inner, port, size, format, buffer); });
        }

        ~UiFront()
        {
            // inner is null only when JUCE's instantiate failed, and then there is nothing to
            // clean up.
            if (inner != nullptr)
                juce.cleanup (inner);
        }

    private:
        UiFront (const LV2UI_Descriptor& juceToUse, LV2UI_Write_Function writeToUse, LV2UI_Controller controllerToUse)
            : juce (juceToUse), write (writeToUse), controller (controllerToUse)
        {
        }

        int idle()
        {
            const auto* juceIdle = static_cast<const LV2UI_Idle_Interface*> (juce.extension_data (LV2_UI__idleInterface));
            // JUCE's idle runs first. Its result, non-zero once the window is closed, is what the
            // host receives.
            const int closed = juceIdle != nullptr ? juceIdle->idle (inner) : 0;

            float value;

            // A write needs the plug-in from instance access and a host write function. Format 0
            // sends a plain float control value, so the host's saved port value matches the mode
            // the state holds.
            if (plugin != nullptr && write != nullptr && plugin->takeModeChangedInside (modeChangesSeen, value))
                write (controller, modePort, sizeof (float), 0, &value);

            return closed;
        }

        const LV2UI_Descriptor& juce;
        LV2UI_Handle inner = nullptr;
        LV2UI_Write_Function write;
        LV2UI_Controller controller;
        // Null when the host gave no instance access; then no mode is ever written.
        PluginFront* plugin = nullptr;
        // The count of mode changes already handled. It is passed to takeModeChangedInside so that
        // each change is written once.
        std::uint32_t modeChangesSeen = 0;
    };
}
}

// Exported under the standard LV2 name, which JUCE's client no longer uses because its entry point
// is renamed.
LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (std::uint32_t index)
{
    using murlane::lv2::UiFront;

    static const LV2UI_Descriptor entry {
        JucePlugin_LV2URI ":UI",
        &UiFront::instantiate,
        &UiFront::cleanup,
        &UiFront::portEvent,
        &UiFront::extensionData
    };

    // There is exactly one UI, and any other index gets null.
    return index == 0 ? &entry : nullptr;
}
