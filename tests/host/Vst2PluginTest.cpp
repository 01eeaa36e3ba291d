// The built VST2 plug-in, loaded and driven over its binary interface.
#include "host/HostTestSupport.h"
#include "host/Vst3FactoryReader.h"
#include "support/Vst2Host.h"

#include "plugin/MurlaneAudioProcessor.h"
#include "MurlaneIdentity.h"

#include <gtest/gtest.h>

#include <cstring>

using hosttest::modeValue;
using murlane::test::Vst2Host;

namespace
{
constexpr int fourCC (const char (&text)[5])
{
    return (int) (((unsigned) (unsigned char) text[0] << 24) | ((unsigned) (unsigned char) text[1] << 16)
                  | ((unsigned) (unsigned char) text[2] << 8) | (unsigned) (unsigned char) text[3]);
}
}

TEST (Vst2Plugin, EffectRecordAndIdentity)
{
    Vst2Host host (MURLANE_VST2_BINARY);
    ASSERT_TRUE (host.isOpen()) << host.getError();
    auto& effect = host.getEffect();

    EXPECT_EQ (effect.magic, fourCC ("VstP"));
    EXPECT_EQ (effect.uniqueID, 0x4C626270);
    EXPECT_EQ (effect.uniqueID, fourCC ("Lbbp"));
    EXPECT_EQ (effect.version, 0x10000);
    EXPECT_EQ (effect.numPrograms, 1);
    EXPECT_EQ (effect.numParams, 1);
    EXPECT_EQ (effect.numInputs, 2);
    EXPECT_EQ (effect.numOutputs, 2);

    EXPECT_NE (effect.flags & 16, 0) << "can-replace";
    EXPECT_NE (effect.flags & 32, 0) << "program chunks";
    EXPECT_NE (effect.flags & 512, 0) << "no sound in stop";
    EXPECT_EQ (effect.flags & 256, 0) << "not a synth";
    EXPECT_EQ ((effect.flags & 1) != 0, MurlaneAudioProcessor().hasEditor()) << "has-editor";
    EXPECT_NE (effect.processReplacing, nullptr);

    EXPECT_EQ (host.getPlugCategory(), 1);
    EXPECT_EQ (host.getVendorString(), "Tavrik");
    EXPECT_EQ (host.getProductString(), "Tavrik Murlane");
    EXPECT_EQ (host.getEffectName(), "Tavrik Murlane");
    EXPECT_EQ (host.getVendorVersion(), 0x10000);

    EXPECT_EQ (host.canDo ("sendVstMidiEvent"), -1);
    EXPECT_EQ (host.canDo ("receiveVstMidiEvent"), -1);
}

TEST (Vst2Plugin, ModeParameterNameAndDisplayTexts)
{
    Vst2Host host (MURLANE_VST2_BINARY);
    ASSERT_TRUE (host.isOpen()) << host.getError();

    EXPECT_EQ (host.getParameterName (0), "Mode");
    EXPECT_EQ (host.getParameterLabel (0), "");

    // A new instance stands at its default, "Medium".
    EXPECT_EQ (host.getParameter (0), 2.0f / 9.0f);
    EXPECT_EQ (host.getParameterDisplay (0), "Medium");

    for (auto& c : hosttest::modeTextCases)
    {
        host.setParameter (0, c.value);
        EXPECT_EQ (host.getParameter (0), c.value);
        EXPECT_EQ (host.getParameterDisplay (0), c.text) << "value " << c.value;
    }

    // Typed texts: a mode name selects its mode, anything else is a number.
    const struct
    {
        const char* text;
        float value;
    } typed[] = { { "Powerful", 3.0f / 9.0f }, { " gentle ", 1.0f / 9.0f }, { "0.25", 0.25f }, { "Loud", 0.0f } };

    for (const auto& t : typed)
    {
        host.setParameter (0, 0.5f);
        EXPECT_EQ (host.dispatch (effString2Parameter, 0, 0, const_cast<char*> (t.text)), 1) << t.text;
        EXPECT_EQ (host.getParameter (0), t.value) << t.text;
    }
}

TEST (Vst2Plugin, AnswersTheQueryForItsVst3ClassId)
{
    Vst2Host host (MURLANE_VST2_BINARY);
    ASSERT_TRUE (host.isOpen()) << host.getError();

    const auto factory = hosttest::readVst3Factory (MURLANE_VST3_BUNDLE);
    ASSERT_EQ (factory.error, "");
    const auto* audioModule = factory.findCategory ("Audio Module Class");
    ASSERT_NE (audioModule, nullptr);

    const auto derived = hosttest::tuidBytesFromDigits (
        hosttest::derivedClassIdDigits (false, 0x4C626270u, "Tavrik Murlane"));

    for (const int index : { fourCC ("stCA"), fourCC ("stCa") })
    {
        std::uint8_t id[16];
        std::memset (id, 0xEE, sizeof (id));

        EXPECT_EQ (host.vendorSpecific (index, fourCC ("FUID"), id), 1) << std::hex << index;
        EXPECT_EQ (hosttest::toHex (id, 16), hosttest::toHex (audioModule->classId.data(), 16));
        EXPECT_EQ (hosttest::toHex (id, 16), hosttest::toHex (derived.data(), 16));

        EXPECT_EQ (host.vendorSpecific (index, fourCC ("FUID"), nullptr), 0) << "without a destination";
    }

    // Other values of the same query are not answered.
    std::uint8_t id[16] = {};
    EXPECT_EQ (host.vendorSpecific (fourCC ("stCA"), fourCC ("FUIX"), id), 0);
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

TEST (Vst2Plugin, HonoursTheHostsSoftBypass)
{
    // Hosts ask canDo "bypass" and then switch the plug-in's own bypass with
    // opcode 44 (effSetBypass); the tail-size query is opcode 52.
    constexpr int setBypassOpcode = 44;
    constexpr int getTailSizeOpcode = 52;

    Vst2Host host (MURLANE_VST2_BINARY);
    ASSERT_TRUE (host.isOpen()) << host.getError();
    host.setSampleRate (hosttest::testSampleRate);
    host.setParameter (0, modeValue (3));

    EXPECT_EQ (host.canDo ("bypass"), 1);
    EXPECT_EQ (host.dispatch (getTailSizeOpcode), 0) << "no tail";

    const auto input = hosttest::makeTestSignal (2, 4096, false);

    EXPECT_EQ (host.dispatch (setBypassOpcode, 0, 1), 1);
    EXPECT_TRUE (hosttest::sameBits (input, host.render (input, 512))) << "bypassed by the host";

    EXPECT_EQ (host.dispatch (setBypassOpcode, 0, 0), 1);
    EXPECT_FALSE (hosttest::sameBits (input, host.render (input, 512))) << "processing again";
}
