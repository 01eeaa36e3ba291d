// The built VST3 plug-in, loaded through JUCE's VST3 hosting classes the way
// a DAW loads it. The test's main thread is JUCE's message thread.
#include "host/HostTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

using hosttest::Channels;
using hosttest::createVst3Instance;
using hosttest::makeLayout;
using hosttest::modeValue;

TEST (Vst3Plugin, ReportsItsIdentity)
{
    const auto& description = hosttest::vst3Description();
    ASSERT_EQ (description.pluginFormatName, "VST3") << "the bundle was not found or holds more than one plug-in";

    EXPECT_EQ (description.name, "Tavrik Murlane");
    EXPECT_EQ (description.manufacturerName, "Tavrik");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_TRUE (description.category.contains ("Fx")) << description.category;
    EXPECT_FALSE (description.isInstrument);

    // JUCE 8's scan reads the bundle's moduleinfo.json, which names no
    // channels (the scan says 0); the instance tells on every JUCE.
#if JUCE_MAJOR_VERSION < 8
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
#endif

    auto instance = createVst3Instance();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);

    EXPECT_EQ (instance->getName(), "Tavrik Murlane");
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_FALSE (instance->isMidiEffect());
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);

    // "Mode", plus the bypass parameter that the wrapper adds.
    auto parameters = instance->getParameters();
    ASSERT_EQ (parameters.size(), 2);
    EXPECT_EQ (parameters[0]->getName (100), "Mode");
    EXPECT_EQ (parameters[0]->getLabel(), "");
    EXPECT_TRUE (parameters[0]->isAutomatable());
    EXPECT_EQ (instance->getBypassParameter(), parameters[1]);

    // The VST3 parameter ID under which hosts store automation: the hash of
    // "mode" the VST3 has always had (not the VST2 index 0), on every JUCE.
    auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[0]);
    ASSERT_NE (hosted, nullptr);
    EXPECT_EQ (hosted->getParameterID(), "3357091");
}

TEST (Vst3Plugin, ModeParameterValueTexts)
{
    auto instance = createVst3Instance();
    ASSERT_NE (instance, nullptr);
    auto& mode = *instance->getParameters()[0];

    EXPECT_EQ (mode.getDefaultValue(), 2.0f / 9.0f);
    EXPECT_EQ (mode.getValue(), 2.0f / 9.0f);
    EXPECT_EQ (mode.getText (mode.getDefaultValue(), 100), "Medium");
    EXPECT_EQ (mode.getCurrentValueAsText(), "Medium");

    for (auto& c : hosttest::modeTextCases)
        EXPECT_EQ (mode.getText (c.value, 100), c.text) << "value " << c.value;

    // A typed mode name selects its mode; other texts are read as numbers.
    EXPECT_EQ (mode.getValueForText ("0.3"), 0.3f);
    EXPECT_EQ (mode.getValueForText ("7"), 1.0f);
    EXPECT_EQ (mode.getValueForText ("Medium"), 2.0f / 9.0f);
    EXPECT_EQ (mode.getValueForText (" gentle "), 1.0f / 9.0f);
    EXPECT_EQ (mode.getValueForText ("Medium mode"), 0.0f);
}

TEST (Vst3Plugin, AcceptsTheSameLayoutOnBothSides)
{
    auto instance = createVst3Instance();
    ASSERT_NE (instance, nullptr);

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    const struct
    {
        juce::AudioChannelSet in, out;
        bool accepted;
    } cases[] = {
        { stereo, stereo, true },
        { mono, mono, true },
        { mono, stereo, false },
        { stereo, mono, false },
        { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false },
    };

    for (auto& c : cases)
        EXPECT_EQ (instance->checkBusesLayoutSupported (makeLayout (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " in, " << c.out.getDescription() << " out";
}

TEST (Vst3Plugin, BypassPassesAudioThroughBitExact)
{
    auto instance = createVst3Instance();
    ASSERT_NE (instance, nullptr);

    // In-range samples only: out-of-range ones are limited even in bypass.
    const auto input = hosttest::makeTestSignal (2, 20000, false);
    EXPECT_TRUE (hosttest::sameBits (input, hosttest::renderVst3 (*instance, input, 0.0f, 512)));
}

TEST (Vst3Plugin, RendersExactlyLikeTheProcessor)
{
    // Longer than the 65536-frame refresh period, ending in a partial block.
    const auto stereoInput = hosttest::makeTestSignal (2, 70000);
    const int blockSize = 480;

    for (int mode = 1; mode <= 3; ++mode)
    {
        SCOPED_TRACE ("mode " + std::to_string (mode));
        auto instance = createVst3Instance (blockSize);
        ASSERT_NE (instance, nullptr);

        const auto hosted = hosttest::renderVst3 (*instance, stereoInput, modeValue (mode), blockSize);
        EXPECT_TRUE (hosttest::sameBits (hosttest::renderDirect (stereoInput, modeValue (mode), blockSize), hosted));
        EXPECT_FALSE (hosttest::sameBits (stereoInput, hosted)) << "the mode changes nothing";
    }

    // A mono track: the chain sees the one channel on both sides.
    const Channels monoInput { stereoInput[0] };
    auto instance = createVst3Instance (blockSize);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->setBusesLayout (makeLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));

    EXPECT_TRUE (hosttest::sameBits (hosttest::renderDirect (monoInput, modeValue (3), blockSize),
                                     hosttest::renderVst3 (*instance, monoInput, modeValue (3), blockSize)));
}
