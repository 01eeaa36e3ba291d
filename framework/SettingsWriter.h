#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

/**
    Writing a settings block: one XML element without content, in the
    binary framing of JUCE's AudioProcessor::copyXmlToBinary.
*/
namespace murlane::settings
{
/** Replaces the destination's content with exactly the bytes that
    copyXmlToBinary writes for an element of this tag name that holds these
    attributes in this order (one line of XML after JUCE's default header,
    values escaped as JUCE escapes them, a zero byte after the text).

    Unlike building a juce::XmlElement, whose setAttribute looks through
    every attribute already set, this takes time linear in the size of the
    document. Names must be unique and valid XML names; they are written as
    they are. */
void writeBlock (const juce::String& tagName, const std::vector<std::pair<juce::String, juce::String>>& attributes,
                 juce::MemoryBlock& destination);
}
