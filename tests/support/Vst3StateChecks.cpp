// The VST3 plug-in's state as a host restores a project, through the plug-in's
// own VST3 interfaces: states that earlier builds saved load to their mode,
// and a damaged block never takes the host down: it loads, or it leaves the
// mode (and the wrapper's bypass) as they were.

#include "support/HostPlatform.h"
#include "support/PluginChecks.h"
#include "support/PluginExpectations.h"
#include "support/Vst3Host.h"

#include <algorithm>

namespace murlane::test
{

namespace
{
    Bytes fileBytes (const std::string& path)
    {
        const auto contents = fileContents (path);
        return { contents.begin(), contents.end() };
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

    /** JUCE's private data after a block: a zero, the section, its size, the name. */
    Bytes withPrivateData (const Bytes& block, const Bytes& section, std::uint64_t claimedSize)
    {
        return block + littleEndian (0, 8) + section + littleEndian (claimedSize, 8) + text ("JUCEPrivateData");
    }

    Bytes withPrivateData (const Bytes& block, const Bytes& section) { return withPrivateData (block, section, section.size()); }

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

    /** A block handed over as a host restoring a project hands it: to the
        component, then to the controller both ways. */
    void restore (Vst3Host& host, const Bytes& block)
    {
        host.setComponentState (block);
        host.setControllerComponentState (block.data(), block.size());
        host.setControllerState (block.data(), block.size());
    }

    /** The mode the component saves, and the controller's, as four decimals. */
    std::string savedMode (Vst3Host& host) { return modeIn (pluginBlockIn (host.getComponentState())); }
    std::string controllerMode (Vst3Host& host) { return fourDecimals (host.getControllerParameter (0)); }

    const auto uniqueId = expected::vst2UniqueId;
    const auto version = (std::uint32_t) expected::vst2Version;
} // namespace

void checkVst3SavedStates (Checks& checks, const std::string& vst3, const std::string& stateFolder)
{
    // Saved by the build of their day (tests/state/SavedStateWriter.cpp): the
    // VST3 component state, and the VST2 chunk in the forms in which a VST3
    // host hands it over when the VST3 plug-in replaces the VST2 one.
    const auto saved = stateFolder + "/saved/";
    const auto vst3Gentle = fileBytes (saved + "vst3-gentle.bin");
    const auto vst2Gentle = fileBytes (saved + "vst2-gentle.bin");
    const auto vst2Powerful = fileBytes (saved + "vst2-powerful.bin");

    const struct
    {
        const char* what;
        Bytes state;
        const char* mode;
        bool bypassed;
    } cases[] = {
        { "VST3, bypass", fileBytes (saved + "vst3-bypass.bin"), "0.0000", false },
        { "VST3, Gentle", vst3Gentle, "0.1111", false },
        { "VST3, Powerful, wrapper bypassed", fileBytes (saved + "vst3-powerful-bypassed.bin"), "0.3333", true },
        { "VST2 chunk", vst2Gentle, "0.1111", false },
        { "VST2 bank", vst2ChunkBank (vst2Powerful, uniqueId, version), "0.3333", false },
        { "VST2 bank behind VstW", withVstwHeader (vst2ChunkBank (vst2Gentle, uniqueId, version)), "0.1111", false },
#if MURLANE_PLUGIN_JUCE_MAJOR_VERSION < 8 // JUCE 8's wrapper no longer reads whole preset files
        { "VST3 preset file", vst3PresetFile (vst3Gentle, Vst3Host (vst3).getComponentClassIdHex()), "0.1111", false },
#endif
    };

    for (const auto& c : cases)
    {
        const auto what = std::string ("saved state, ") + c.what;
        Vst3Host host (vst3);

        if (! checks.expect (host.isOpen(), what + ": an instance is created", host.getError())
            || ! checks.expect (! c.state.empty(), what + ": read from " + saved))
            continue;

        host.setComponentState (c.state);
        host.setControllerComponentState (c.state.data(), c.state.size());
        const auto state = host.getComponentState();

        checks.expectEqual (modeIn (pluginBlockIn (state)), std::string (c.mode), what + ": the mode saved again");
        checks.expectEqual (bypassedIn (state), c.bypassed, what + ": the wrapper's bypass saved again");
        checks.expectEqual (controllerMode (host), std::string (c.mode), what + ": the controller's mode");
    }
}

void checkVst3DamagedStates (Checks& checks, const std::string& vst3, const std::string& stateFolder)
{
    const auto start = fileBytes (stateFolder + "/saved/vst3-powerful-bypassed.bin");
    const std::string unchanged = "0.3333";

    const auto vstw = text ("VstW") + bigEndian (8) + bigEndian (1) + bigEndian (0);
    const auto doc = settingsBlock ("<settings mode=\"0.6\"/>");
    const auto bankHeader = vst2ChunkBank ({}, uniqueId, version);
    const auto bankWithChunkSize = [&] (std::uint32_t size) {
        auto bank = bankHeader;
        const auto field = bigEndian (size);
        std::copy (field.begin(), field.end(), bank.end() - 4);
        return bank + doc;
    };
    const auto preset = [] (std::uint64_t listOffset, std::uint64_t chunkOffset, std::uint64_t chunkSize) {
        return text ("VST3") + littleEndian (1, 4) + text (std::string (32, '0')) + littleEndian (listOffset, 8) + text ("List")
            + littleEndian (1, 4) + text ("Comp") + littleEndian (chunkOffset, 8) + littleEndian (chunkSize, 8);
    };

    const struct
    {
        const char* what;
        Bytes block;
        std::string mode; // after loading: the document's, or unchanged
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

    Vst3Host host (vst3);

    if (! checks.expect (host.isOpen(), "an instance is created", host.getError())
        || ! checks.expect (! start.empty(), "the starting state is read from " + stateFolder))
        return;

    for (const auto& c : cases)
    {
        const auto what = std::string ("damaged state, ") + c.what;
        host.setComponentState (start);
        restore (host, c.block);
        const auto state = host.getComponentState();

        checks.expectEqual (modeIn (pluginBlockIn (state)), c.mode, what + ": the mode saved again");
        checks.expect (bypassedIn (state), what + ": the wrapper's bypass is kept"); // no block here carries it
        checks.expectEqual (controllerMode (host), c.mode, what + ": the controller's mode");
    }
}

void checkVst3RegressionStates (Checks& checks, const std::string& vst3, const std::string& stateFolder)
{
    // Inputs the VST3 state fuzzer found. A block without a settings block in
    // it ("VC2!") must leave the mode as it was.
    const auto start = fileBytes (stateFolder + "/saved/vst3-gentle.bin");
    const auto files = filesIn (stateFolder + "/vst3-regressions", ".bin");
    Vst3Host host (vst3);

    if (! checks.expect (host.isOpen(), "an instance is created", host.getError())
        || ! checks.expect (! files.empty() && ! start.empty(), "the fuzzer's finds are read from " + stateFolder))
        return;

    for (const auto& file : files)
    {
        const auto what = "fuzzer's find " + file.substr (file.find_last_of ("/\\") + 1);
        const auto input = fileBytes (file);
        host.setComponentState (start);
        restore (host, input);

        const auto mode = savedMode (host);
        checks.expect (mode.size() == 6 && mode.find_first_not_of ("0123456789.") == std::string::npos, what + ": a mode is saved again", mode);
        checks.expectEqual (controllerMode (host), mode, what + ": the controller's mode");

        const std::string magic = "VC2!";

        if (std::search (input.begin(), input.end(), magic.begin(), magic.end()) == input.end())
            checks.expectEqual (mode, std::string ("0.1111"), what + ": no settings block, the mode is as it was");
    }
}

} // namespace murlane::test
