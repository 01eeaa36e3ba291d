// The sound through both built plug-in files, driven as hosts drive them
// through the project's own hosts: the checks the Windows host-test program
// makes of the Windows files (support/PluginChecks.h).
#include "support/GTestChecks.h"
#include "support/PluginChecks.h"

#include <gtest/gtest.h>

using namespace murlane::test;

TEST (PluginSound, BypassIsTheInputInBothFiles)
{
    GTestChecks checks;
    checkBypassSound (checks, MURLANE_VST3_BUNDLE, MURLANE_VST2_BINARY);
}

TEST (PluginSound, AMonoTrackSoundsAsTheLeftSideOfAStereoOne)
{
    GTestChecks checks;
    checkMonoSound (checks, MURLANE_VST3_BUNDLE);
}

TEST (PluginSound, BothFilesRenderThePinnedHashes)
{
    GTestChecks checks;
    checkPinnedSound (checks, MURLANE_VST3_BUNDLE, MURLANE_VST2_BINARY);
}
