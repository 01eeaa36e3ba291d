// The built VST2 plug-in, loaded and driven over its binary interface: the
// checks the Windows host-test program makes of the Windows file
// (support/PluginChecks.h), and, here only, its sound against the processor
// linked into this test.
#include "host/HostTestSupport.h"
#include "support/GTestChecks.h"
#include "support/PluginChecks.h"
#include "support/Vst2Host.h"

#include "plugin/MurlaneAudioProcessor.h"

#include <gtest/gtest.h>

using hosttest::modeValue;
using murlane::test::GTestChecks;
using murlane::test::Vst2Host;

TEST (Vst2Plugin, EffectRecordAndIdentity)
{
    GTestChecks checks;
    ASSERT_TRUE (murlane::test::checkVst2EffectRecord (checks, MURLANE_VST2_BINARY));

    // The flag tells what the processor says.
    Vst2Host host (MURLANE_VST2_BINARY);
    EXPECT_EQ ((host.getEffect().flags & 1) != 0, MurlaneAudioProcessor().hasEditor()) << "has-editor";
}

TEST (Vst2Plugin, ModeParameterNameAndDisplayTexts)
{
    GTestChecks checks;
    murlane::test::checkVst2Parameter (checks, MURLANE_VST2_BINARY);
}

TEST (Vst2Plugin, AnswersTheQueryForItsVst3ClassId)
{
    GTestChecks checks;
    murlane::test::checkVst2Vst3IdQuery (checks, MURLANE_VST2_BINARY, MURLANE_VST3_BUNDLE);
}

TEST (Vst2Plugin, HonoursTheHostsSoftBypass)
{
    GTestChecks checks;
    murlane::test::checkVst2SoftBypass (checks, MURLANE_VST2_BINARY);
}

TEST (Vst2Plugin, BypassPassesAudioThroughBitExact)
{
    // In-range samples only: out-of-range ones are limited even in bypass.
    const auto input = hosttest::makeTestSignal (2, 20000, false);
    EXPECT_TRUE (hosttest::sameBits (input, hosttest::renderVst2 (input, 0.0f, 512)));
}

TEST (Vst2Plugin, RendersExactlyLikeTheProcessor)
{
    // Longer than the 65536-frame refresh period, ending in a partial block.
    const auto input = hosttest::makeTestSignal (2, 70000);
    const int blockSize = 512;

    for (int mode = 1; mode <= 3; ++mode)
    {
        SCOPED_TRACE ("mode " + std::to_string (mode));

        const auto hosted = hosttest::renderVst2 (input, modeValue (mode), blockSize);
        const auto direct = hosttest::renderDirect (input, modeValue (mode), blockSize);

        EXPECT_TRUE (hosttest::sameBits (direct, hosted));
        EXPECT_FALSE (hosttest::sameBits (input, hosted)) << "the mode changes nothing";
    }
}
