#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

/**
    Reading a settings block: the binary framing that JUCE's
    AudioProcessor::copyXmlToBinary writes, around one XML element.
*/
namespace murlane::settings
{
/** An attribute of the element: name and value. */
using Attribute = std::pair<juce::String, juce::String>;

/** The outer element of a block: its tag name and its attributes in
    document order. Content is never read. */
struct Element
{
    juce::String tagName;
    std::vector<Attribute> attributes;

    /** The value of the first attribute with this name (exact comparison), if any. */
    const juce::String* find (const juce::String& name) const noexcept;
};

/** The element of a block, or nothing when the block is rejected. Accepted
    are blocks of more than 8 bytes with the magic number and a length field
    above 0; the text is cut to the bytes present and ends at its first zero
    byte. A UTF-8 byte-order mark at the start of the text is skipped. A
    character reference to a number that is not a Unicode scalar value (a
    surrogate, or beyond U+10FFFF) reads as U+FFFD, so that no such
    character reaches a value. Time and memory grow about linearly with
    the size of the block, whatever the number of attributes. */
std::optional<Element> readBlock (const void* data, int sizeInBytes);

/** The settings document of a block, as loading a state takes it: the
    element of an accepted block (readBlock) when its tag name is exactly
    "settings", otherwise nothing (a block loading ignores). */
std::optional<Element> readDocument (const void* data, int sizeInBytes);

/** The text with every character that is not a Unicode scalar value
    replaced by U+FFFD. */
juce::String withScalarValuesOnly (const juce::String& text);
}
