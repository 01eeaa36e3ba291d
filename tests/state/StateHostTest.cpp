// The settings document through the built plug-in files, as hosts save and
// load it: the VST3 through JUCE's hosting classes, the VST2 through its chunk
// calls (support/PluginChecks.h).

#include "state/StateSupport.h"
#include "support/GTestChecks.h"
#include "support/PluginChecks.h"
#include "plugin/MurlaneAudioProcessor.h"

#include <gtest/gtest.h>

using namespace statetest;

namespace
{
// The VST3 component state that JUCE's wrapper writes: a "VstW" header,
// an "FBCh" bank record whose chunk is the plug-in's own state block, and
// after that block the wrapper's private data.
constexpr size_t vstwHeaderSize = 16;
// 16 + 156 = 172 is the big-endian size field that stands just before the chunk at 16 + 160 = 176.
constexpr size_t bankChunkSizeOffset = vstwHeaderSize + 156;
constexpr size_t bankChunkOffset = vstwHeaderSize + 160;

// Reads the four bytes at offset as one big-endian word.
juce::uint32 bigEndianAt (const juce::MemoryBlock& block, size_t offset)
{
    return juce::ByteOrder::bigEndianInt (juce::addBytesToPointer (block.getData(), offset));
}

void putBigEndian (juce::MemoryBlock& block, size_t offset, juce::uint32 value)
{
    // Writes the most significant byte first, the inverse of bigEndianAt.
    auto* bytes = static_cast<juce::uint8*> (block.getData()) + offset;
    bytes[0] = (juce::uint8) (value >> 24);
    bytes[1] = (juce::uint8) (value >> 16);
    bytes[2] = (juce::uint8) (value >> 8);
    bytes[3] = (juce::uint8) value;
}

// Null unless the bundle holds exactly one plug-in type and an instance is created. A created
// instance is prepared for 48000 Hz and 512-sample blocks.
std::unique_ptr<juce::AudioPluginInstance> loadVst3()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, MURLANE_VST3_BUNDLE);

    if (found.size() != 1)
        return {};

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);

    if (instance != nullptr)
        instance->prepareToPlay (48000.0, 512);

    return instance;
}

void processOneBlock (juce::AudioProcessor& processor)
{
    // One silent stereo block of 512 samples, the size the instance was prepared for.
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

juce::MemoryBlock hostSave (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block;
    instance.getStateInformation (block);
    return block;
}

// The component's own state inside the state JUCE's VST3 host keeps.
juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;

    // Empty when the host state does not parse or has no IComponent child. Otherwise the child's
    // text is decoded from base64.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());

    return component;
}

juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostState, const juce::MemoryBlock& component)
{
    // Everything in the host state except the IComponent text is kept, so the host sees its own
    // state with another component inside.
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* child = xml->getChildByName ("IComponent");
    child->deleteAllTextElements();
    child->addTextElement (component.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

// The settings block inside a component state, checked for the wrapper's framing.
juce::MemoryBlock settingsBlockOf (const juce::MemoryBlock& component)
{
    // Nine bytes is the smallest settings block: eight header bytes and the terminating zero.
    if (component.getSize() < bankChunkOffset + 9)
        return {};

    // A wrong magic is reported, but the block is still taken out.
    EXPECT_EQ (bigEndianAt (component, 0), juce::ByteOrder::bigEndianInt ("VstW"));
    EXPECT_EQ (bigEndianAt (component, vstwHeaderSize), juce::ByteOrder::bigEndianInt ("CcnK"));
    EXPECT_EQ (bigEndianAt (component, vstwHeaderSize + 8), juce::ByteOrder::bigEndianInt ("FBCh"));

    // The settings block's own length field, four bytes past its start, least significant byte
    // first.
    const auto length = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (component.getData(), bankChunkOffset + 4));
    const auto blockSize = 9 + (size_t) length;

    // A block running past the component, or past the chunk size the record declares, gives an
    // empty block.
    if (bankChunkOffset + blockSize > component.getSize() || blockSize > bigEndianAt (component, bankChunkSizeOffset))
        return {};

    return { juce::addBytesToPointer (component.getData(), bankChunkOffset), blockSize };
}

// The component state with its settings block replaced by another one.
juce::MemoryBlock withSettingsBlock (const juce::MemoryBlock& component, const juce::MemoryBlock& settings)
{
    const auto oldSize = settingsBlockOf (component).getSize();

    // The prefix up to the chunk, then the new block, then whatever followed the old block, the
    // wrapper's private data included.
    juce::MemoryBlock result (component.getData(), bankChunkOffset);
    result.append (settings.getData(), settings.getSize());
    result.append (juce::addBytesToPointer (component.getData(), bankChunkOffset + oldSize),
                   component.getSize() - bankChunkOffset - oldSize);

    const auto chunkSize = (juce::uint32) (result.getSize() - bankChunkOffset);
    putBigEndian (result, bankChunkSizeOffset, chunkSize);
    // The record's size field counts all but its first eight bytes, that is the other 152 header
    // bytes and the chunk, so a 100-byte chunk writes 252.
    putBigEndian (result, vstwHeaderSize + 4, 160 - 8 + chunkSize);
    return result;
}

// Every attribute but the time of saving.
Attributes withoutDate (Attributes attributes)
{
    // The stamp depends on when each save ran, so the comparisons leave it out.
    attributes.erase (std::remove_if (attributes.begin(), attributes.end(),
                                      [] (const auto& a) { return a.first == "date_modified"; }),
                      attributes.end());
    return attributes;
}
}

TEST (StateThroughVst3, SavedComponentStateCarriesTheSettingsDocumentUnchanged)
{
    auto instance = loadVst3();
    ASSERT_NE (instance, nullptr);

    // Parameter 0 is the one written as mode, as the checks below expect.
    instance->getParameters()[0]->setValue (1.0f / 9.0f);
    processOneBlock (*instance);

    const auto settings = settingsBlockOf (componentStateOf (hostSave (*instance)));
    ASSERT_GT (settings.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (settings.getData()), 0x21324356u);
    EXPECT_EQ (static_cast<const char*> (settings.getData())[settings.getSize() - 1], 0);

    // The same document as the processor writes without any wrapper around it.
    MurlaneAudioProcessor direct;
    direct.setRateAndBufferSizeDetails (48000.0, 512);
    // The cast reaches setValue through the base class, as a host would call it.
    static_cast<juce::AudioProcessorParameter&> (direct.getModeParameter()).setValue (1.0f / 9.0f);
    juce::MemoryBlock directBlock;
    direct.getStateInformation (directBlock);

    // The wrapped document matches one saved directly at the same rate and value, apart from the
    // stamp.
    EXPECT_EQ (withoutDate (attributesOf (settings)), withoutDate (attributesOf (directBlock)));
    EXPECT_EQ (valueOf (attributesOf (settings), "mode"), "0.1111");
    EXPECT_EQ (valueOf (attributesOf (settings), "samplerate"), "48000");
    EXPECT_EQ (blockText (settings).length(), blockText (directBlock).length());
}

TEST (StateThroughVst3, LoadedDocumentSetsTheParameterAndKeepsUnknownAttributes)
{
    auto saver = loadVst3();
    ASSERT_NE (saver, nullptr);
    const auto hostState = hostSave (*saver);
    const auto component = componentStateOf (hostState);
    // The empty value lets each case check that empty attributes are dropped on the way through.
    const auto document = frameElement ("<settings mode=\"0.3333\" colour=\"teal\" empty=\"\"/>");

    // Behind the VST2-compatible header, as the wrapper writes it, and bare.
    const struct
    {
        const char* what;
        juce::MemoryBlock component;
    } cases[] = {
        { "behind the header", withSettingsBlock (component, document) },
        { "bare", document },
    };

    for (const auto& c : cases)
    {
        auto loader = loadVst3();
        ASSERT_NE (loader, nullptr);
        // Only the component text changes, and the rest of the host state is the one the saver
        // wrote.
        const auto state = withComponentState (hostState, c.component);
        loader->setStateInformation (state.getData(), (int) state.getSize());
        processOneBlock (*loader);

        const auto attributes = attributesOf (settingsBlockOf (componentStateOf (hostSave (*loader))));
        EXPECT_EQ (valueOf (attributes, "mode"), "0.3333") << c.what;
        EXPECT_EQ (valueOf (attributes, "colour"), "teal") << c.what;
        EXPECT_EQ (valueOf (attributes, "empty"), "(absent)") << c.what;
        EXPECT_EQ (loader->getParameters()[0]->getValue(), 0.3333f) << c.what;
    }
}

TEST (StateThroughVst2, ChunkIsTheSettingsBlockBothWays)
{
    // The check the Windows host-test program makes of the Windows file too.
    murlane::test::GTestChecks checks;
    murlane::test::checkVst2ChunkRoundTrip (checks, MURLANE_VST2_BINARY);
}
