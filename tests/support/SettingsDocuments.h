// The settings document as the plug-in and the standalone program store it:
// the block JUCE's copyXmlToBinary makes of it, and that block as the base64
// text ("<size>.<characters>") an LV2 state and the settings file hold; and a
// document as a user's project may hold one, with an attribute of its own.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <string>

namespace murlane::test
{

/** The state block of a settings document, as the plug-in saves one. */
inline juce::MemoryBlock settingsBlockOf (const juce::XmlElement& document)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (document, block);
    return block;
}

/** That block as base64 text. */
inline std::string settingsTextOf (const juce::XmlElement& document)
{
    return settingsBlockOf (document).toBase64Encoding().toStdString();
}

/** A settings document with this mode value (none when not given) and an
    attribute of the user's own (projectnote="kept"), which must be kept. */
inline juce::XmlElement settingsDocument (const std::optional<juce::String>& mode)
{
    juce::XmlElement document ("settings");

    if (mode.has_value())
        document.setAttribute ("mode", *mode);

    document.setAttribute ("projectnote", "kept");
    return document;
}

} // namespace murlane::test
