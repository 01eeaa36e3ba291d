// The built VST3 file through the project's own host (support/Vst3Host), with
// the checks the Windows host-test program makes of the Windows file
// (support/PluginChecks.h): the module and its factory, an instance, the
// state after a mode change.
#include "support/GTestChecks.h"
#include "support/PluginChecks.h"
#include "support/PluginExpectations.h"
#include "support/Vst3Host.h"

#include <gtest/gtest.h>

using namespace murlane::test;

TEST (Vst3File, ClassIdsFollowTheVst2ReplacementRule)
{
    // "VST" or "VSE", the unique ID "Lbbp", then "tavrik mu".
    EXPECT_EQ (derivedClassIdDigits (false, expected::vst2UniqueId, expected::pluginName), expected::audioModuleClassDigits);
    EXPECT_EQ (derivedClassIdDigits (true, expected::vst2UniqueId, expected::pluginName), expected::controllerClassDigits);

    // On this platform the 16 bytes are the 32 digits in order (a COM GUID
    // layout would store the first three groups little-endian).
    const auto bytes = tuidBytesFromDigits (expected::audioModuleClassDigits);
    EXPECT_EQ (hexOf (bytes.data(), bytes.size()), expected::audioModuleClassDigits);
}

TEST (Vst3File, LoadsAndListsTheVendorAndThePluginClasses)
{
    GTestChecks checks;
    checkVst3Module (checks, MURLANE_VST3_BUNDLE);
}

TEST (Vst3File, InstanceBusesLayoutsAndModeParameter)
{
    GTestChecks checks;
    checkVst3Instance (checks, MURLANE_VST3_BUNDLE);
}

TEST (Vst3File, StateAfterAModeChangeInAProcessCall)
{
    GTestChecks checks;
    checkVst3StateRoundTrip (checks, MURLANE_VST3_BUNDLE);
}
