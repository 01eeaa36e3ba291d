/*
 * Loads the built VST3 bundle through JUCE's VST3 hosting and checks that it holds exactly one
 * plug-in, with the expected name, that can be instantiated with two parameters.
 */
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

TEST (HostSmoke, LoadsTheVst3)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, MURLANE_VST3_BUNDLE);
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0]->name, "Tavrik Murlane");

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    EXPECT_EQ (instance->getParameters().size(), 2); // "Mode" plus the wrapper's bypass
}
