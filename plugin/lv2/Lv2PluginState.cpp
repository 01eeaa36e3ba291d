// The LV2 plug-in's state: JUCE's client saves and restores the settings
// document as a base64 text (Lv2PortLayout.h, 6). A restored text comes from a
// project or preset file and may be damaged: it reaches JUCE only when its
// form is sound (plugin/Base64Block.h). A damaged one is handled as the
// settings document handles any block it rejects: the mode stays as it is.

#include "plugin/lv2/Lv2PluginFront.h"

#include "plugin/Base64Block.h"
#include "plugin/SettingsText.h"

#include <string_view>

namespace murlane::lv2
{
namespace
{
    /** The text of an empty block: what JUCE's client is given in place of a
        damaged text, so that the plug-in sees a block it rejects. */
    constexpr char emptyBlockText[] = "0.";

    /** True when the (sound) text holds a settings document with the mode. */
    bool holdsMode (std::string_view text)
    {
        const auto settings = settingsDocumentOfText (text);
        return settings.has_value() && settings->find (modeSymbol) != nullptr;
    }

    /** The host's retrieve function, with the state text checked on its way to JUCE's client. */
    struct CheckedRetrieve
    {
        LV2_State_Retrieve_Function retrieve;
        LV2_State_Handle handle;
        LV2_URID stateString, atomString;

        bool damaged = false;
        bool setsMode = false;

        static const void* call (LV2_State_Handle self, std::uint32_t key, std::size_t* size, std::uint32_t* type, std::uint32_t* flags)
        {
            auto& checked = *static_cast<CheckedRetrieve*> (self);
            const void* data = checked.retrieve (checked.handle, key, size, type, flags);

            if (key != checked.stateString || data == nullptr || *type != checked.atomString)
                return data;

            std::string_view text (static_cast<const char*> (data), *size);

            if (const auto zero = text.find ('\0'); zero != std::string_view::npos)
                text = text.substr (0, zero);

            if (! base64block::isIntact (text))
            {
                checked.damaged = true;
                *size = sizeof emptyBlockText;
                return emptyBlockText;
            }

            checked.setsMode = holdsMode (text);
            return data;
        }
    };
}

const LV2_State_Interface* PluginFront::juceState() const
{
    return static_cast<const LV2_State_Interface*> (juce->extension_data (LV2_STATE__interface));
}

LV2_State_Status PluginFront::save (LV2_State_Store_Function store, LV2_State_Handle handle, std::uint32_t flags, const LV2_Feature* const* hostFeatures)
{
    const auto* state = juceState();
    return state != nullptr ? state->save (inner, store, handle, flags, hostFeatures) : LV2_STATE_ERR_UNKNOWN;
}

LV2_State_Status PluginFront::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, std::uint32_t flags, const LV2_Feature* const* hostFeatures)
{
    const auto* state = juceState();

    if (state == nullptr)
        return LV2_STATE_ERR_UNKNOWN;

    CheckedRetrieve checked { retrieve, handle, urids.stateString, urids.atomString };
    const auto status = state->restore (inner, &CheckedRetrieve::call, &checked, flags, hostFeatures);

    if (checked.damaged)
        return LV2_STATE_ERR_UNKNOWN;

    if (status == LV2_STATE_SUCCESS && checked.setsMode)
        restoredModeHolds.store (true, std::memory_order_release);

    return status;
}
}
