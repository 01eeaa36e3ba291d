// The VST3 plug-in's state as a host restores a project, through the plug-in's
// own VST3 interfaces (support/Vst3Host): states that earlier builds saved load
// to their mode, and a damaged block never takes the host down: it loads, or it
// leaves the mode (and the wrapper's bypass) as they were.

#include "state/StateSupport.h"
#include "support/Vst3Host.h"

#include "MurlaneIdentity.h"

#include <gtest/gtest.h>

using namespace statetest;
using murlane::test::Vst3Host;
using Bytes = Vst3Host::Bytes;

namespace
{
Bytes fileBytes (const juce::String& relativePath)
{
    juce::MemoryBlock block;
    juce::File (MURLANE_SOURCE_DIR).getChildFile (relativePath).loadFileAsData (block);
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

Bytes bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

Bytes operator+ (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

Bytes text (const std::string& s) { return { s.begin(), s.end() }; }

Bytes bigEndian (std::uint32_t value)
{
    return { (std::uint8_t) (value >> 24), (std::uint8_t) (value >> 16), (std::uint8_t) (value >> 8), (std::uint8_t) value };
}

Bytes littleEndian (std::uint64_t value, int numBytes)
{
    Bytes bytes;

    for (int i = 0; i < numBytes; ++i)
        bytes.push_back ((std::uint8_t) (value >> (8 * i)));

    return bytes;
}

/** The mode attribute of the settings document in a component's save, "(none)" without one. */
juce::String modeIn (const Bytes& componentState)
{
    const auto block = Vst3Host::pluginBlockIn (componentState);
    return block.empty() ? "(none)" : valueOf (attributesOf (block.data(), block.size()), "mode");
}

/** The bypass field of the "VstW" header the wrapper writes. */
bool bypassedIn (const Bytes& componentState)
{
    constexpr std::size_t bypassField = 12;
    return componentState.size() >= bypassField + 4
        && juce::ByteOrder::bigEndianInt (componentState.data() + bypassField) != 0;
}

const juce::String medium = "0.2222"; // the mode of a new instance

/** A settings block as the processor writes it, with this mode. */
Bytes settingsBlock (const char* mode)
{
    return bytesOf (frameElement (juce::String ("<settings mode=\"") + mode + "\"/>"));
}

/** JUCE's private data after a block: a zero, the section, its size, the name. */
Bytes withPrivateData (const Bytes& block, const Bytes& section, std::uint64_t claimedSize)
{
    return block + littleEndian (0, 8) + section + littleEndian (claimedSize, 8) + text ("JUCEPrivateData");
}

Bytes withPrivateData (const Bytes& block, const Bytes& section)
{
    return withPrivateData (block, section, section.size());
}

// Sections in ValueTree's binary form: the type's name with its zero, the
// number of properties, then of children (compressed ints: a byte count, then
// the bytes, little-endian).
Bytes treeWithChildCount (std::uint32_t numChildren)
{
    return text ("JUCEPrivateData") + Bytes { 0, 0 } + Bytes { 4 } + littleEndian (numChildren, 4);
}

Bytes nestedTrees (int depth)
{
    const Bytes level { 't', 0, 0, 1, 1 }; // the type "t", no properties, one child
    Bytes bytes;

    for (int i = 0; i < depth; ++i)
        bytes.insert (bytes.end(), level.begin(), level.end());

    return bytes;
}

const std::uint32_t uniqueId = (std::uint32_t) murlane::identity::vst2UniqueId;
const std::uint32_t version = (std::uint32_t) murlane::identity::versionNumber;
}

TEST (Vst3State, StatesSavedByEarlierBuildsLoadToTheirMode)
{
    // Saved by the build of their day (tests/state/SavedStateWriter.cpp):
    // the VST3 component state, and the VST2 chunk in the forms in which a
    // VST3 host hands it over when the VST3 plug-in replaces the VST2 one.
    const auto vst3Gentle = fileBytes ("tests/state/saved/vst3-gentle.bin");
    const auto vst2Gentle = fileBytes ("tests/state/saved/vst2-gentle.bin");
    const auto vst2Powerful = fileBytes ("tests/state/saved/vst2-powerful.bin");
    ASSERT_FALSE (vst3Gentle.empty() || vst2Gentle.empty() || vst2Powerful.empty());

    Vst3Host probe (MURLANE_VST3_BUNDLE);
    ASSERT_TRUE (probe.isOpen()) << probe.getError();

    const struct
    {
        const char* what;
        Bytes state;
        const char* mode;
        bool bypassed;
    } cases[] = {
        { "VST3, bypass", fileBytes ("tests/state/saved/vst3-bypass.bin"), "0.0000", false },
        { "VST3, Gentle", vst3Gentle, "0.1111", false },
        { "VST3, Powerful, wrapper bypassed", fileBytes ("tests/state/saved/vst3-powerful-bypassed.bin"), "0.3333", true },
        { "VST2 chunk", vst2Gentle, "0.1111", false },
        { "VST2 bank", Vst3Host::vst2ChunkBank (vst2Powerful, uniqueId, version), "0.3333", false },
        { "VST2 bank behind VstW", Vst3Host::withVstwHeader (Vst3Host::vst2ChunkBank (vst2Gentle, uniqueId, version)), "0.1111", false },
#if JUCE_MAJOR_VERSION < 8 // JUCE 8's wrapper no longer reads whole preset files
        { "VST3 preset file", Vst3Host::vst3PresetFile (vst3Gentle, probe.getComponentClassIdHex()), "0.1111", false },
#endif
    };

    for (const auto& c : cases)
    {
        Vst3Host host (MURLANE_VST3_BUNDLE);
        ASSERT_TRUE (host.isOpen()) << host.getError();
        ASSERT_FALSE (c.state.empty()) << c.what;

        host.setComponentState (c.state);
        host.setControllerComponentState (c.state.data(), c.state.size());
        const auto saved = host.getComponentState();

        EXPECT_EQ (modeIn (saved), c.mode) << c.what;
        EXPECT_EQ (bypassedIn (saved), c.bypassed) << c.what;
        EXPECT_EQ (juce::String (host.getControllerParameter (0), 4), c.mode) << c.what;
    }
}

TEST (Vst3State, DamagedBlocksLoadOrChangeNothing)
{
    const auto start = fileBytes ("tests/state/saved/vst3-powerful-bypassed.bin");
    ASSERT_FALSE (start.empty());
    const juce::String unchanged = "0.3333";

    const auto vstw = text ("VstW") + bigEndian (8) + bigEndian (1) + bigEndian (0);
    const auto doc = settingsBlock ("0.6");
    const auto bankHeader = Vst3Host::vst2ChunkBank ({}, uniqueId, version);
    const auto bankWithChunkSize = [&] (std::uint32_t size) {
        auto bank = bankHeader;
        const auto field = bigEndian (size);
        std::copy (field.begin(), field.end(), bank.end() - 4);
        return bank + doc;
    };
    const auto preset = [] (std::uint64_t listOffset, std::uint64_t chunkOffset, std::uint64_t chunkSize) {
        return text ("VST3") + littleEndian (1, 4) + text (std::string (32, '0')) + littleEndian (listOffset, 8)
            + text ("List") + littleEndian (1, 4) + text ("Comp") + littleEndian (chunkOffset, 8) + littleEndian (chunkSize, 8);
    };

    const struct
    {
        const char* what;
        Bytes block;
        juce::String mode; // after loading: the document's, or unchanged
    } cases[] = {
        { "VstW header whose length is 0x7ffffff0", text ("VstW") + bigEndian (0x7ffffff0) + bigEndian (1) + bigEndian (0), unchanged },
        { "VstW bank whose chunk size is -2^31", vstw + bankWithChunkSize (0x80000000), "0.6000" },
        { "bank whose chunk size is 2^32-1", bankWithChunkSize (0xffffffff), "0.6000" },
        { "bank whose chunk size is 0", bankWithChunkSize (0), unchanged },
        { "8-byte CcnK block", text ("CcnK") + bigEndian (0), unchanged },
        { "bank cut inside its header", Bytes (bankHeader.begin(), bankHeader.begin() + 100), unchanged },
        { "preset whose list offset is beyond the data", preset (0x7fff0000, 48, 16), unchanged },
        { "preset whose chunk offset and size wrap around", preset (48, ~std::uint64_t (0) - 15, 32), unchanged },
        { "settings block, private data of 2^64-4096 bytes", withPrivateData (doc, {}, ~std::uint64_t (0) - 4095), "0.6000" },
        { "settings block, private data of 2^32+4096 bytes", withPrivateData (doc, {}, 0x100001000), "0.6000" },
        { "private data: a tree with 2^31-1 children", withPrivateData (doc, treeWithChildCount (0x7fffffff)), "0.6000" },
        { "private data: 200,000 nested trees", withPrivateData (doc, nestedTrees (200000)), "0.6000" },
    };

    Vst3Host host (MURLANE_VST3_BUNDLE);
    ASSERT_TRUE (host.isOpen()) << host.getError();

    for (const auto& c : cases)
    {
        host.setComponentState (start);

        host.setComponentState (c.block);
        host.setControllerComponentState (c.block.data(), c.block.size());
        host.setControllerState (c.block.data(), c.block.size());
        const auto saved = host.getComponentState();

        EXPECT_EQ (modeIn (saved), c.mode) << c.what;
        EXPECT_TRUE (bypassedIn (saved)) << c.what; // no block here carries the wrapper's bypass
        EXPECT_EQ (juce::String (host.getControllerParameter (0), 4), c.mode) << c.what;
    }
}

TEST (Vst3State, BlocksThatOnceBrokeTheWrapperLoadOrChangeNothing)
{
    // Inputs the VST3 state fuzzer found. A block without a settings block in
    // it ("VC2!") must leave the mode as it was.
    const auto start = fileBytes ("tests/state/saved/vst3-gentle.bin");
    const auto files = juce::File (MURLANE_SOURCE_DIR)
                           .getChildFile ("tests/state/vst3-regressions")
                           .findChildFiles (juce::File::findFiles, false, "*.bin");
    ASSERT_FALSE (files.isEmpty());

    Vst3Host host (MURLANE_VST3_BUNDLE);
    ASSERT_TRUE (host.isOpen()) << host.getError();

    for (const auto& file : files)
    {
        const auto input = fileBytes (file.getRelativePathFrom (juce::File (MURLANE_SOURCE_DIR)));
        host.setComponentState (start);

        host.setComponentState (input);
        host.setControllerComponentState (input.data(), input.size());
        host.setControllerState (input.data(), input.size());
        const auto saved = host.getComponentState();

        const auto mode = modeIn (saved);
        EXPECT_TRUE (mode.containsOnly ("0123456789.") && mode.length() == 6) << file.getFileName();
        EXPECT_EQ (juce::String (host.getControllerParameter (0), 4), mode) << file.getFileName();

        const std::string magic = "VC2!";
        if (std::search (input.begin(), input.end(), magic.begin(), magic.end()) == input.end())
            EXPECT_EQ (mode, "0.1111") << file.getFileName();
    }
}
