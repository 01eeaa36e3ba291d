// The VST3 plug-in's state as a host restores a project, through the plug-in's
// own VST3 interfaces (support/Vst3Host): states that earlier builds saved load
// to their mode, and a damaged block never takes the host down: it loads, or it
// leaves the mode (and the wrapper's bypass) as they were. The same checks run
// on the Windows file under Wine (support/PluginChecks.h).

#include "support/GTestChecks.h"
#include "support/PluginChecks.h"

#include <gtest/gtest.h>

using namespace murlane::test;

namespace
{
const std::string stateFolder = MURLANE_SOURCE_DIR "/tests/state";
}

TEST (Vst3State, StatesSavedByEarlierBuildsLoadToTheirMode)
{
    GTestChecks checks;
    checkVst3SavedStates (checks, MURLANE_VST3_BUNDLE, stateFolder);
}

TEST (Vst3State, DamagedBlocksLoadOrChangeNothing)
{
    GTestChecks checks;
    checkVst3DamagedStates (checks, MURLANE_VST3_BUNDLE, stateFolder);
}

TEST (Vst3State, BlocksThatOnceBrokeTheWrapperLoadOrChangeNothing)
{
    GTestChecks checks;
    checkVst3RegressionStates (checks, MURLANE_VST3_BUNDLE, stateFolder);
}
