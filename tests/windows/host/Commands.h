#pragma once

// The commands of the Windows host-test program, one per test. Each prints
// one line per check and a closing "N passed, M failed" line, and returns the
// program's exit code (0 only when every check passed).

#include <string>

namespace winhost
{
int runVst3Checks (const std::string& vst3Binary);
int runVst2Checks (const std::string& vst2Binary, const std::string& vst3Binary);
int runAudioChecks (const std::string& vst3Binary, const std::string& vst2Binary);
int runWindowCapture (const std::string& vst3Binary, const std::string& pngPath);

/** Not a check: keeps the binary loaded until releasePath exists (at most a
    minute); prints "holding <binary>" once it is loaded. */
int runHold (const std::string& binary, const std::string& releasePath);
}
