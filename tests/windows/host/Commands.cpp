// The checks of the Windows plug-in files: those both platforms make, written
// once in support/PluginChecks.h, and those only Windows has (PluginFileChecks.h).

#include "Commands.h"
#include "PluginFileChecks.h"
#include "PrintedChecks.h"

#include "support/HostPlatform.h"
#include "support/PluginChecks.h"
#include "support/Vst3Host.h"

namespace winhost
{

namespace mt = murlane::test;

int runVst3Checks (const std::string& binary, const std::string& stateFolder)
{
    PrintedChecks checks;

    // If the module itself fails its checks, nothing else is run and the tally so far becomes the
    // exit code.
    if (! mt::checkVst3Module (checks, binary))
        return checks.finish();

    // The temporary Vst3Module lives until the end of this full expression, so the module stays
    // loaded while its headers are read.
    checkModuleName (checks, static_cast<HMODULE> (mt::Vst3Module (binary).getLibrary()));
    mt::checkVst3Instance (checks, binary);
    mt::checkVst3StateRoundTrip (checks, binary);
    mt::checkVst3SavedStates (checks, binary, stateFolder);
    mt::checkVst3DamagedStates (checks, binary, stateFolder);
    mt::checkVst3RegressionStates (checks, binary, stateFolder);
    checkVersionResource (checks, binary);
    return checks.finish();
}

int runVst2Checks (const std::string& binary, const std::string& vst3Binary)
{
    PrintedChecks checks;

    // The effect record gates all later VST2 checks, the same way the module check gates the VST3
    // ones.
    if (! mt::checkVst2EffectRecord (checks, binary))
        return checks.finish();

    checkModuleName (checks, GetModuleHandleW (mt::widen (binary).c_str()));
    mt::checkVst2Parameter (checks, binary);
    mt::checkVst2Vst3IdQuery (checks, binary, vst3Binary);
    mt::checkVst2ChunkRoundTrip (checks, binary);
    mt::checkVst2SoftBypass (checks, binary);
    checkVersionResource (checks, binary);
    return checks.finish();
}

// Unlike the other two commands, nothing here is gated: all three sound checks run and are
// counted.
int runAudioChecks (const std::string& vst3Binary, const std::string& vst2Binary)
{
    PrintedChecks checks;
    mt::checkBypassSound (checks, vst3Binary, vst2Binary);
    mt::checkMonoSound (checks, vst3Binary);
    mt::checkPinnedSound (checks, vst3Binary, vst2Binary);
    return checks.finish();
}

} // namespace winhost
