#pragma once

// The settings document in a state text as the LV2 plug-in and the standalone
// program store it (plugin/Base64Block.h): the text checked, decoded with
// JUCE's decoder and read as loading a state reads a block.

#include "framework/SettingsReader.h"

#include <optional>
#include <string_view>

namespace murlane
{
/** The settings document a state text holds: nothing when the text is
    damaged (base64block::isIntact), is no base64 JUCE decodes, or decodes
    to a block that loading a state ignores (settings::readDocument). The
    text ends at its first zero byte, if any. */
std::optional<settings::Element> settingsDocumentOfText (std::string_view text);
}
