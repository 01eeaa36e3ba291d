// The Windows host-test program: loads the Windows plug-in files as a Windows
// host does and checks them. Cross-built with the plug-ins; the Linux test
// tree runs it under Wine (tests/windows/tests.cmake).
//
//   murlane-wine-host vst3   <VST3 binary> <folder of saved states (tests/state)>
//   murlane-wine-host vst2   <VST2 binary> <VST3 binary>
//   murlane-wine-host audio  <VST3 binary> <VST2 binary>
//   murlane-wine-host window <VST3 binary> <PNG to write>
//   murlane-wine-host hold   <plug-in binary> <file whose appearance releases it>
//
// Paths may be given as Windows paths or, under Wine, as Linux paths.

#include "Commands.h"
#include "PluginFileChecks.h"

#include <cstdio>
#include <string>

int main (int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    const auto argument = [&] (int i) { return winhost::windowsPath (argc > i ? argv[i] : ""); };

    if (command == "vst3" && argc == 4)
        return winhost::runVst3Checks (argument (2), argument (3));

    if (command == "vst2" && argc == 4)
        return winhost::runVst2Checks (argument (2), argument (3));

    if (command == "audio" && argc == 4)
        return winhost::runAudioChecks (argument (2), argument (3));

    if (command == "window" && argc == 4)
        return winhost::runWindowCapture (argument (2), argument (3));

    if (command == "hold" && argc == 4)
        return winhost::runHold (argument (2), argument (3));

    std::fprintf (stderr, "usage: murlane-wine-host vst3 <VST3 binary> <state folder>\n"
                          "       | vst2 <VST2 binary> <VST3 binary>\n"
                          "       | audio <VST3 binary> <VST2 binary> | window <VST3 binary> <PNG file>\n"
                          "       | hold <plug-in binary> <release file>\n");
    return 2;
}
