/*
 * Turns a stored state text into a settings document: checks the text, decodes the base64, then
 * reads the bytes.
 */
#include "plugin/SettingsText.h"

#include "plugin/Base64Block.h"

#include <juce_core/juce_core.h>

namespace murlane
{
std::optional<settings::Element> settingsDocumentOfText (std::string_view text)
{
    // Truncated at the first zero byte, so "abc\0def" is read as "abc".
    if (const auto zero = text.find ('\0'); zero != std::string_view::npos)
        text = text.substr (0, zero);

    // A damaged text yields nothing before any decoding is tried.
    if (! base64block::isIntact (text))
        return {};

    juce::MemoryBlock block;

    if (! block.fromBase64Encoding (juce::String::fromUTF8 (text.data(), (int) text.size())))
        return {};

    return settings::readDocument (block.getData(), (int) block.getSize());
}
}
