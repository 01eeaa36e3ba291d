#pragma once

// The forms in which VST3 hosts keep a plug-in's state around its own block,
// built and taken apart for the tests: the VST2-compatible framing of JUCE's
// wrapper, a VST2 bank, and a VST3 preset file. Plain C++, no JUCE.

#include <cstdint>
#include <string>
#include <vector>

namespace murlane::test
{

using Bytes = std::vector<std::uint8_t>;

/** The plug-in's own state block inside a component state written with the
    VST2-compatible framing ("VstW" header, "CcnK"/"FBCh" bank, block,
    private data after it): the bank's chunk, up to the private data.
    Empty when the state is not framed that way. */
Bytes pluginBlockIn (const Bytes& componentState);

/** Whether the "VstW" header of a component state says the wrapper is bypassed. */
bool bypassedIn (const Bytes& componentState);

/** A VST2 bank (".fxb" file) holding an opaque chunk: "CcnK", "FBCh", the
    plug-in's unique ID and version, one program, the chunk's size, the chunk. */
Bytes vst2ChunkBank (const Bytes& chunk, std::uint32_t uniqueId, std::uint32_t version);

/** A VST2 state as VST3 hosts hand it to a VST3 plug-in that replaces the
    VST2 one: the "VstW" header (size 8, version 1, bypass) before the bank. */
Bytes withVstwHeader (const Bytes& bank, bool bypassed = false);

/** A VST3 preset file (".vstpreset") holding a component state: the
    header with the class ID in 32 hex digits, the state, the chunk list. */
Bytes vst3PresetFile (const Bytes& componentState, const std::string& classIdHex);

} // namespace murlane::test
