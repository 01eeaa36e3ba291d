#pragma once

// Helpers for the state tests: settings blocks built from raw text, the parts
// of a saved block, and a processor that counts its recalculations.

#include "support/TestProcessorBase.h"
#include "framework/AudioParameterFloatTavrik.h"

#include <map>
#include <utility>
#include <vector>

namespace statetest
{

using Attributes = std::vector<std::pair<juce::String, juce::String>>;

/** A block framed like copyXmlToBinary does it, around any text. */
inline juce::MemoryBlock frameText (const juce::String& text)
{
    const auto length = (juce::uint32) text.getNumBytesAsUTF8();
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) length);
    out.write (text.toRawUTF8(), length);
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** A settings block whose element is written exactly as given, after JUCE's XML header. */
inline juce::MemoryBlock frameElement (const juce::String& element)
{
    return frameText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + element);
}

/** The text of a block, as its length field gives it. */
inline juce::String blockText (const juce::MemoryBlock& block)
{
    if (block.getSize() < 8)
        return {};

    const auto length = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (block.getData(), 4));
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8,
                                   (int) juce::jmin ((size_t) length, block.getSize() - 8));
}

/** What the processor saves, as a host gets it. */
inline juce::MemoryBlock saveOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** The attributes of a block's element in document order; empty when it does not parse. */
inline Attributes attributesOf (const void* data, size_t size)
{
    Attributes result;

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size))
    {
        // Taken from the front one by one: reading JUCE's attribute list by
        // index takes time quadratic in its length.
        for (int i = 0, n = xml->getNumAttributes(); i < n; ++i)
        {
            const juce::String name = xml->getAttributeName (0);
            result.emplace_back (name, xml->getAttributeValue (0));
            xml->removeAttribute (name);
        }
    }

    return result;
}

inline Attributes attributesOf (const juce::MemoryBlock& block)
{
    return attributesOf (block.getData(), block.getSize());
}

inline juce::String valueOf (const Attributes& attributes, const juce::String& name)
{
    for (const auto& [n, v] : attributes)
        if (n == name)
            return v;

    return "(absent)";
}

inline std::vector<juce::String> namesOf (const Attributes& attributes)
{
    std::vector<juce::String> names;

    for (const auto& entry : attributes)
        names.push_back (entry.first);

    return names;
}

/** A pass-through processor on the framework with one "mode" parameter,
    counting recalculations and showing its extra attributes. */
class ProbeProcessor : public murlane::test::TestProcessorBase
{
public:
    ProbeProcessor()
    {
        auto parameter = std::make_unique<juce::AudioParameterFloatTavrik> ("mode", "Mode",
                                                                            std::vector<std::string> { "a", "b" });
        mode = parameter.get(); // the host's view: getValue / setValue
        addParameter (parameter.release());
    }

    const juce::String getName() const override { return "Probe"; }

    void recalculate() override { ++recalculations; }
    juce::StereoSample processStereoSample (juce::StereoSample s) override { return s; }

    std::map<juce::String, juce::String> extras() const { return extraAttributes; }

    /** Processes one frame; returns how many recalculations preceded it. */
    int recalculationsBeforeNextFrame()
    {
        juce::AudioBuffer<float> buffer (2, 1);
        buffer.clear();
        juce::MidiBuffer midi;
        const auto before = recalculations;
        processBlock (buffer, midi);
        return recalculations - before;
    }

    juce::AudioProcessorParameter* mode = nullptr;
    int recalculations = 0;
};

} // namespace statetest
