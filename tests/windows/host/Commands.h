#pragma once

// The commands of the Windows host-test program, one per test. Each prints
// one line per check and a closing "N passed, M failed" line, and returns the
// program's exit code (0 only when every check passed).

#include <string>

namespace winhost
{
/** The VST3 file: the shared checks of the module, an instance and its state
    (support/PluginChecks.h), the states saved by earlier builds and damaged
    ones from the folder of saved states (tests/state), then the module name
    and the version resource. */
int runVst3Checks (const std::string& vst3Binary, const std::string& stateFolder);

/** The VST2 file: the shared checks, then the module name and the version resource. */
int runVst2Checks (const std::string& vst2Binary, const std::string& vst3Binary);

/** The sound through both files: bypass, a mono track and the pinned hashes. */
int runAudioChecks (const std::string& vst3Binary, const std::string& vst2Binary);

/** The VST3 window in a window of the host's own, captured into a PNG file. */
int runWindowCapture (const std::string& vst3Binary, const std::string& pngPath);

/** Not a check: keeps the binary loaded until releasePath exists (at most a
    minute); prints "holding <binary>" once it is loaded. */
int runHold (const std::string& binary, const std::string& releasePath);
}
