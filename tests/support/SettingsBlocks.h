#pragma once

// Settings blocks (the plug-in's state: a settings document framed as JUCE's
// copyXmlToBinary frames XML) built and read by the checks that both the
// Linux tests and the Windows host-test program run. No JUCE: the reading
// takes the attributes of the document's one element as written, which is
// all the checks look at.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace murlane::test
{

using Bytes = std::vector<std::uint8_t>;
using Attributes = std::vector<std::pair<std::string, std::string>>;

/** A block holding this element after JUCE's XML header: the magic number
    0x21324356 and the text's length (both little-endian), the text, a zero. */
Bytes settingsBlock (const std::string& element);

/** The attributes of the "settings" element of a block, in document order,
    their values with XML's character references resolved; empty when the
    block does not start with the magic number or has no such element. Like
    JUCE's reading, the text is taken up to the length field or the block's
    end, whichever comes first. */
Attributes attributesOfBlock (const Bytes& block);

/** The value of an attribute; "(absent)" when there is none. */
std::string valueOf (const Attributes& attributes, const std::string& name);

/** The mode attribute of a block's settings document; "(none)" without a document. */
std::string modeIn (const Bytes& block);

/** A value as four decimals, the way the settings document writes the mode. */
std::string fourDecimals (double value);

} // namespace murlane::test
