// Any bytes a host may hand back as a saved state.
//
// Each input is loaded into a fresh voice processor, which then saves, has
// that save loaded into a second processor that saves again, and processes
// a block of audio. Besides the sanitizers' findings (crash, overflow, leak,
// undefined behaviour) the run aborts when
//   - a save is not a well-formed settings document with the parameter first,
//   - a save differs from what JUCE's copyXmlToBinary writes for it,
//   - a save holds a character that is not a Unicode scalar value,
//   - a save does not load back to the same document (time of saving aside),
//   - the processor puts out anything that is not a finite number.

#include "framework/SettingsReader.h"
#include "plugin/MurlaneAudioProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "state fuzzer: %s\n", what);
    std::abort();
}

juce::MemoryBlock save (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

std::unique_ptr<juce::XmlElement> checkedDocument (const juce::MemoryBlock& block)
{
    if (block.getSize() < 9 || juce::ByteOrder::littleEndianInt (block.getData()) != 0x21324356)
        fail ("save is not framed as binary XML");

    if (9 + (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (block.getData(), 4)) != block.getSize())
        fail ("length field of a save does not match its size");

    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    if (xml == nullptr || xml->getTagName() != "settings")
        fail ("save does not parse as a settings document");

    if (xml->getAttributeName (0) != "mode")
        fail ("save does not start with the parameter");

    juce::MemoryBlock writtenByJuce;
    juce::AudioProcessor::copyXmlToBinary (*xml, writtenByJuce);

    if (writtenByJuce != block)
        fail ("save differs from what JUCE writes for the same document");

    for (int i = 0; i < xml->getNumAttributes(); ++i)
        if (murlane::settings::withScalarValuesOnly (xml->getAttributeValue (i)) != xml->getAttributeValue (i))
            fail ("save holds a character that is not a Unicode scalar value");

    return xml;
}

void removeTimeOfSaving (juce::XmlElement& xml)
{
    xml.removeAttribute ("date_modified");
}

void processAudio (juce::AudioProcessor& processor)
{
    constexpr int frames = 64;
    juce::AudioBuffer<float> buffer (2, frames);
    juce::MidiBuffer midi;

    for (int i = 0; i < frames; ++i)
    {
        buffer.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
        buffer.setSample (1, i, 0.5f * std::sin (0.07f * (float) i));
    }

    processor.processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                fail ("processor put out a value that is not finite");
}
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    MurlaneAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 64);
    processor.setStateInformation (data, (int) size);

    const auto first = save (processor);
    auto firstDocument = checkedDocument (first);

    MurlaneAudioProcessor reloaded;
    reloaded.setRateAndBufferSizeDetails (48000.0, 64);
    reloaded.setStateInformation (first.getData(), (int) first.getSize());
    auto secondDocument = checkedDocument (save (reloaded));

    removeTimeOfSaving (*firstDocument);
    removeTimeOfSaving (*secondDocument);

    if (! firstDocument->isEquivalentTo (secondDocument.get(), false))
        fail ("a save does not load back to the same document");

    processAudio (processor);
    return 0;
}
