#pragma once

// The checks of the built plug-in files that the Linux tests and the Windows
// host-test program both run, each written once as tables of cases: the Linux
// tests call them from GoogleTest (support/GTestChecks.h) on the Linux files,
// the Windows program (tests/windows/host) on the Windows files under Wine.
// They load the files through the project's own hosts (support/Vst3Host,
// support/Vst2Host) and know nothing of JUCE. A group stops early, after a
// failed check, only where nothing after it could run.
//
// Paths are UTF-8: a VST3 bundle or the binary in it, a VST2 binary, and the
// folder of the saved states (tests/state).

#include "support/Checks.h"
#include "support/SettingsBlocks.h"

#include <string>

namespace murlane::test
{

//==============================================================================
// The VST3 file (Vst3Checks.cpp).

/** Loading as a host scans it: the entry and exit functions, the factory's
    information and classes, and their IDs in this platform's layout.
    False when the module does not load. */
bool checkVst3Module (Checks&, const std::string& vst3);

/** An instance: the controller class, the buses and the layouts they take,
    latency and tail, the parameters (the mode with its ID, flags, default,
    texts both ways; the wrapper's bypass). */
void checkVst3Instance (Checks&, const std::string& vst3);

/** The state after the host turns the mode in a process call: saved with
    the mode, the rate and the machine's details, and loaded by a new
    instance through a sizeable and through a plain stream. */
void checkVst3StateRoundTrip (Checks&, const std::string& vst3);

//==============================================================================
// The VST3 state as hosts restore projects (Vst3StateChecks.cpp), from the
// states saved in stateFolder.

/** States that earlier builds saved, in the forms VST3 hosts hand them over,
    load to their mode. */
void checkVst3SavedStates (Checks&, const std::string& vst3, const std::string& stateFolder);

/** Damaged blocks load or leave the mode (and the wrapper's bypass) as they were. */
void checkVst3DamagedStates (Checks&, const std::string& vst3, const std::string& stateFolder);

/** The blocks that once broke the wrapper (stateFolder/vst3-regressions) load or change nothing. */
void checkVst3RegressionStates (Checks&, const std::string& vst3, const std::string& stateFolder);

//==============================================================================
// The VST2 file (Vst2Checks.cpp).

/** The effect record, the identity strings and the can-do answers. False
    when the plug-in does not load. */
bool checkVst2EffectRecord (Checks&, const std::string& vst2);

/** The mode parameter's name, label, value texts and typed texts. */
void checkVst2Parameter (Checks&, const std::string& vst2);

/** The query for the VST3 class ID, answered with the VST3 file's ID. */
void checkVst2Vst3IdQuery (Checks&, const std::string& vst2, const std::string& vst3);

/** The chunk is the settings block both ways. */
void checkVst2ChunkRoundTrip (Checks&, const std::string& vst2);

/** The host's soft bypass (effSetBypass) and the tail size. */
void checkVst2SoftBypass (Checks&, const std::string& vst2);

//==============================================================================
// The sound through both files (SoundChecks.cpp).

/** "bypass" on input within the input limits: the output is the input, bit
    for bit, at 44.1, 48 and 96 kHz. */
void checkBypassSound (Checks&, const std::string& vst3, const std::string& vst2);

/** A mono track through the VST3 file: the chain sees the one channel on
    both sides, so it sounds as the left side of a stereo track that carries
    the channel on both sides (input within the limits). */
void checkMonoSound (Checks&, const std::string& vst3);

/** The fixed programme in every mode at three rates, with a mode change,
    hashed over every output bit and compared with the hashes pinned for the
    processor (support/PinnedRenderHashes.h). */
void checkPinnedSound (Checks&, const std::string& vst3, const std::string& vst2);

//==============================================================================
// The machine's details in a saved settings block (StateAttributeChecks.cpp).

/** "username" is this process's user, "daw" the tail of this program's path
    (as the plug-in records the host), "date_modified" a UTC time in the form
    YYYY-MM-DDTHH:MM:SSZ, and "plugin" and "pluginversion" the fixed values. */
void checkInformationalAttributes (Checks&, const Bytes& block, const std::string& format);

} // namespace murlane::test
