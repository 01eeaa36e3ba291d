// Keeps a plug-in file loaded, as a running host does, until a given file
// appears or a minute has passed. The installer tests use it to see what the
// installer and the uninstaller do with a plug-in file that is in use.

#include "Commands.h"

#include "support/HostPlatform.h"

#include <windows.h>

#include <cstdio>

namespace winhost
{

using murlane::test::widen;

int runHold (const std::string& binary, const std::string& releasePath)
{
    auto* module = LoadLibraryW (widen (binary).c_str());

    if (module == nullptr)
    {
        std::fprintf (stderr, "LoadLibraryW failed with error %lu: %s\n", GetLastError(), binary.c_str());
        return 1;
    }

    std::printf ("holding %s\n", binary.c_str());
    std::fflush (stdout);

    const auto release = widen (releasePath);

    for (int waited = 0; waited < 60000 && GetFileAttributesW (release.c_str()) == INVALID_FILE_ATTRIBUTES; waited += 50)
        Sleep (50);

    FreeLibrary (module);
    return 0;
}

} // namespace winhost
