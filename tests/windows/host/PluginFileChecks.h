#pragma once

// Checks of the Windows plug-in files that only Windows has: the version
// resource, the module name in the export directory; and the paths CTest
// gives the program under Wine. The checks both platforms make are in
// support/PluginChecks.h.

#include "support/Checks.h"

#include <windows.h>

#include <string>

namespace winhost
{

using murlane::test::Checks;

/** Reads the file's version resource back with GetFileVersionInfoW and
    VerQueryValueW and checks every value of it. */
void checkVersionResource (Checks& checks, const std::string& path);

/** Checks the module name in the file's export directory: the name the file
    was linked under, whatever it is called on disk. */
void checkModuleName (Checks& checks, HMODULE module);

/** A path given on the command line as a Linux path (as CTest passes it under
    Wine) turned into the Windows path of the same file. */
std::string windowsPath (const std::string& path);

} // namespace winhost
