// Any bytes a host may hand to the VST3 plug-in as its saved state.
//
// The built VST3 bundle of this build tree (compiled with the same sanitizers
// and coverage instrumentation) is loaded as a host loads it: dlopen, module
// entry, factory, one component and its controller, connected. For each input
// the component is first brought to a known state (a save of its own, in
// "Gentle"), then the input goes to IComponent::setState, to the controller's
// setComponentState and to its setState. Besides the sanitizers' findings
// (crash, overflow, leak, undefined behaviour) the run aborts when
//   - the component's save afterwards is not framed as the wrapper writes it,
//     or its settings document does not start with the mode;
//   - the mode changed although the input holds no settings block (no "VC2!"
//     in it): a block the plug-in cannot load must change nothing;
//   - the controller's view of the mode differs from the component's after
//     setComponentState;
//   - the save does not load back to the same mode.

#include "support/Vst3Host.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifndef MURLANE_VST3_BUNDLE
#error "MURLANE_VST3_BUNDLE must name the VST3 bundle to load"
#endif

namespace
{
using murlane::test::Bytes;
using murlane::test::Vst3Host;

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "VST3 state fuzzer: %s\n", what);
    std::abort();
}

// The magic number of a settings block, as it appears in memory.
const std::string settingsMagic = "VC2!";

/** The text of the mode attribute in a component save; aborts when the save is not well framed. */
std::string modeOf (const Bytes& save)
{
    const auto block = murlane::test::pluginBlockIn (save);

    if (block.size() < 9 || ! std::equal (settingsMagic.begin(), settingsMagic.end(), block.begin()))
        fail ("the component's save is not a settings block in the wrapper's framing");

    const std::string text (block.begin() + 8, block.end());
    const std::string start = "<settings mode=\"";
    const auto at = text.find (start);
    const auto end = at == std::string::npos ? at : text.find ('"', at + start.size());

    if (end == std::string::npos)
        fail ("the settings document does not start with the mode");

    return text.substr (at + start.size(), end - at - start.size());
}

std::string formatted (double value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.4f", value);
    return text;
}

Vst3Host* host = nullptr;
Bytes knownState;
std::string knownMode;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Kept for the whole run: the module is never unloaded.
    host = new Vst3Host (MURLANE_VST3_BUNDLE);

    if (! host->isOpen())
    {
        std::fprintf (stderr, "VST3 state fuzzer: %s\n", host->getError().c_str());
        std::exit (1);
    }

    // "Gentle", a mode that is not the default, saved by the component itself.
    const std::string gentle = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><settings mode=\"0.1111\"/>";
    Bytes block { 'V', 'C', '2', '!' };

    for (int shift = 0; shift < 32; shift += 8)
        block.push_back ((std::uint8_t) (gentle.size() >> shift));

    block.insert (block.end(), gentle.begin(), gentle.end());
    block.push_back (0);
    host->setComponentState (block);
    knownState = host->getComponentState();
    knownMode = modeOf (knownState);

    if (knownMode != "0.1111")
        fail ("the component does not load a plain settings block");

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    host->setComponentState (knownState);

    host->setComponentState (data, size);
    const auto save = host->getComponentState();
    const auto mode = modeOf (save);

    const auto* end = data + size;
    const bool holdsSettingsBlock = std::search (data, end, settingsMagic.begin(), settingsMagic.end()) != end;

    if (mode != knownMode && ! holdsSettingsBlock)
        fail ("the mode changed, but the input holds no settings block");

    host->setControllerComponentState (data, size);
    host->setControllerState (data, size);

    if (formatted (host->getControllerParameter (0)) != mode)
        fail ("the controller's mode differs from the component's");

    host->setComponentState (save);

    if (modeOf (host->getComponentState()) != mode)
        fail ("the component's save does not load back to the same mode");

    return 0;
}
