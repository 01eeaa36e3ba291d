// This build's plug-ins against those of another build of the same sources
// (for example one on another JUCE version): the same samples bit for bit,
// and each loads the state the other saves. Compiled in only when the build
// is configured with MURLANE_REFERENCE_PLUGIN_DIR, the other build's plugins/
// folder.
#include "host/HostTestSupport.h"
#include "support/Vst2Host.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

using hosttest::Channels;
using hosttest::modeValue;

namespace
{

// The other build's plugins/ folder, fixed when this build is configured.
const juce::File referenceDir (MURLANE_REFERENCE_PLUGIN_DIR);
// Two levels up from this build's VST2 binary, so that vst2In (ownDir) leads back to that binary
// and both builds are reached through the same VST/ and VST3/ layout.
const juce::File ownDir = juce::File (MURLANE_VST2_BINARY).getParentDirectory().getParentDirectory();

// Both builds must give their bundle the same file name, since this build's name is the one looked
// for in the other build's VST3 folder.
juce::String vst3In (const juce::File& dir)
{
    return dir.getChildFile ("VST3").getChildFile (juce::File (MURLANE_VST3_BUNDLE).getFileName()).getFullPathName();
}

std::string vst2In (const juce::File& dir)
{
    return dir.getChildFile ("VST").getChildFile (juce::File (MURLANE_VST2_BINARY).getFileName()).getFullPathName().toStdString();
}

// Needs exactly one plug-in type in the bundle. With none or several it records a failure and
// returns null, as it also does when creation fails, so callers assert on the pointer before using
// it.
std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::String& bundle, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle);

    if (found.size() != 1)
    {
        ADD_FAILURE() << "no single plug-in in " << bundle;
        return nullptr;
    }

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], hosttest::testSampleRate, blockSize, error);
    EXPECT_NE (instance, nullptr) << "cannot load " << bundle << ": " << error;
    return instance;
}

// The sample rate is set first, and parameter 0 takes the value before any frame is rendered. A
// binary that cannot be opened gives empty channels, its failure already recorded.
Channels renderVst2 (const std::string& binary, const Channels& input, float value, int blockSize)
{
    murlane::test::Vst2Host host (binary);
    EXPECT_TRUE (host.isOpen()) << binary << ": " << host.getError();

    if (! host.isOpen())
        return {};

    host.setSampleRate (hosttest::testSampleRate);
    host.setParameter (0, value);
    return host.render (input, blockSize);
}

// Every mode, an unnamed position (neutral settings) and the top of the range.
const float values[] = { modeValue (0), modeValue (1), modeValue (2), modeValue (3), 0.5f, 1.0f };

} // namespace

TEST (CrossBuild, Vst3RendersTheSameBitsAsTheReferenceBuild)
{
    // Longer than the 65536-frame refresh period, ending in a partial block.
    const auto stereo = hosttest::makeTestSignal (2, 70000);
    // Mono uses only the first channel of the same signal.
    const Channels mono { stereo[0] };
    // 70000 frames at 480 per block: 145 full blocks (69600 frames), then one of 400.
    const int blockSize = 480;

    for (const auto& input : { stereo, mono })
    {
        for (float value : values)
        {
            SCOPED_TRACE (testing::Message() << input.size() << " channels, value " << value);
            // Fresh instances for each case, so no state carries over from an earlier render.
            auto reference = loadVst3 (vst3In (referenceDir), blockSize);
            auto own = loadVst3 (vst3In (ownDir), blockSize);
            ASSERT_TRUE (reference != nullptr && own != nullptr);

            // Mono input needs both instances switched to a mono-in, mono-out layout before
            // renderVst3 prepares them; if either refuses, the test stops.
            if (input.size() == 1)
                for (auto* instance : { reference.get(), own.get() })
                    ASSERT_TRUE (instance->setBusesLayout (
                        hosttest::makeLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));

            EXPECT_TRUE (hosttest::sameBits (hosttest::renderVst3 (*reference, input, value, blockSize),
                                             hosttest::renderVst3 (*own, input, value, blockSize)));
        }
    }
}

TEST (CrossBuild, Vst2RendersTheSameBitsAsTheReferenceBuild)
{
    // Stereo only; at 512 frames per block this is 136 full blocks and a last one of 368.
    const auto input = hosttest::makeTestSignal (2, 70000);

    for (float value : values)
    {
        SCOPED_TRACE (testing::Message() << "value " << value);
        EXPECT_TRUE (hosttest::sameBits (renderVst2 (vst2In (referenceDir), input, value, 512),
                                         renderVst2 (vst2In (ownDir), input, value, 512)));
    }
}

TEST (CrossBuild, EachBuildLoadsTheStateTheOtherSaved)
{
    // Each build both saves and loads, once in each direction.
    const struct
    {
        juce::File saver, loader;
    } directions[] = { { referenceDir, ownDir }, { ownDir, referenceDir } };

    for (const auto& d : directions)
    {
        SCOPED_TRACE (d.saver.getFullPathName() + " saves, " + d.loader.getFullPathName() + " loads");

        // VST3: the component state as a host stores it.
        {
            auto saver = loadVst3 (vst3In (d.saver), 512);
            auto loader = loadVst3 (vst3In (d.loader), 512);
            ASSERT_TRUE (saver != nullptr && loader != nullptr);

            // modeValue (3) is 3/9; the state keeps it with four decimals, so the loader reads
            // back 0.3333f rather than the exact value that was set.
            saver->getParameters()[0]->setValue (modeValue (3));
            juce::MemoryBlock state;
            saver->getStateInformation (state);
            loader->setStateInformation (state.getData(), (int) state.getSize());
            EXPECT_EQ (loader->getParameters()[0]->getValue(), 0.3333f) << "saved with four decimals";
        }

        // VST2: the bank chunk.
        {
            murlane::test::Vst2Host saver (vst2In (d.saver)), loader (vst2In (d.loader));
            ASSERT_TRUE (saver.isOpen() && loader.isOpen());

            saver.setParameter (0, modeValue (1));
            // The saver's chunk goes to the loader unchanged; with modeValue (1), 1/9, the loader
            // reads back 0.1111f.
            loader.setChunk (saver.getChunk());
            EXPECT_EQ (loader.getParameter (0), 0.1111f) << "saved with four decimals";
        }
    }
}
