// The VST3 factory of the built plug-in, read directly from the binary:
// vendor, classes, and class IDs derived from the VST2 unique ID and name.
#include "host/HostTestSupport.h"
#include "host/Vst3FactoryReader.h"

#include "MurlaneIdentity.h"

#include <juce_core/juce_core.h>
#include <pluginterfaces/vst/vsttypes.h>
#include <gtest/gtest.h>

#include <iostream>

TEST (Vst3Factory, ClassIdsFollowTheVst2ReplacementRule)
{
    const auto module = hosttest::derivedClassIdDigits (false, 0x4C626270u, "Tavrik Murlane");
    const auto controller = hosttest::derivedClassIdDigits (true, 0x4C626270u, "Tavrik Murlane");

    // "VST", the unique ID "Lbbp", then "tavrik mu".
    EXPECT_EQ (module, "5653544C62627074617672696B206D75");
    EXPECT_EQ (controller, "5653454C62627074617672696B206D75");

    const auto factory = hosttest::readVst3Factory (MURLANE_VST3_BUNDLE);
    ASSERT_EQ (factory.error, "");

    const auto* audioModule = factory.findCategory ("Audio Module Class");
    const auto* editController = factory.findCategory ("Component Controller Class");
    ASSERT_NE (audioModule, nullptr);
    ASSERT_NE (editController, nullptr);

    // On this platform the 16 bytes are the 32 digits in order (a COM GUID
    // layout would store the first three groups little-endian).
    EXPECT_EQ (hosttest::toHex (audioModule->classId.data(), 16),
               hosttest::toHex (hosttest::tuidBytesFromDigits (module).data(), 16));
    EXPECT_EQ (hosttest::toHex (editController->classId.data(), 16),
               hosttest::toHex (hosttest::tuidBytesFromDigits (controller).data(), 16));
}

TEST (Vst3Factory, ListsTheVendorAndThePluginClasses)
{
    const auto factory = hosttest::readVst3Factory (MURLANE_VST3_BUNDLE);
    ASSERT_EQ (factory.error, "");

    EXPECT_EQ (factory.vendor, "Tavrik");
    EXPECT_EQ (factory.url, murlane::identity::companyWebsite);
    EXPECT_EQ (factory.email, "");
    EXPECT_EQ (factory.flags, 16) << "Unicode class information";

    for (const auto* category : { "Audio Module Class", "Component Controller Class" })
    {
        SCOPED_TRACE (category);
        const auto* entry = factory.findCategory (category);
        ASSERT_NE (entry, nullptr);

        EXPECT_EQ (entry->name, "Tavrik Murlane");
        EXPECT_EQ (entry->subCategories, "Fx");
        EXPECT_EQ (entry->vendor, "Tavrik");
        EXPECT_EQ (entry->version, "1.0.0");
        EXPECT_EQ (entry->cardinality, 0x7FFFFFFF) << "many instances";
        EXPECT_EQ (entry->classFlags, 0u);

        // The SDK version string is that of the VST3 SDK bundled with JUCE.
        EXPECT_EQ (entry->sdkVersion, kVstVersionString);
    }

    // JUCE 8 adds its compatibility class; JUCE 7 registers the two above only.
#if JUCE_MAJOR_VERSION >= 8
    ASSERT_EQ (factory.classes.size(), 3u);
    const auto* compatibility = factory.findCategory ("Plugin Compatibility Class");
    ASSERT_NE (compatibility, nullptr);
    EXPECT_EQ (compatibility, &factory.classes[0]) << "JUCE lists it first";
    // JUCE forms its ID from the manufacturer code "Tvrk" and the plug-in code "Lbbp".
    EXPECT_EQ (hosttest::toHex (compatibility->classId.data(), 16).substr (16), "5476726B4C626270");
    EXPECT_EQ (compatibility->name, "Tavrik Murlane");
    EXPECT_EQ (compatibility->subCategories, "");
    EXPECT_EQ (compatibility->vendor, "Tavrik");
    EXPECT_EQ (compatibility->cardinality, 0x7FFFFFFF);
#else
    EXPECT_EQ (factory.classes.size(), 2u);
#endif

    std::cout << "[ observed ] JUCE " << JUCE_MAJOR_VERSION << "." << JUCE_MINOR_VERSION << "." << JUCE_BUILDNUMBER
              << ": " << factory.classes.size() << " factory classes";

    for (auto& entry : factory.classes)
        std::cout << ", \"" << entry.category << "\" " << hosttest::toHex (entry.classId.data(), 16)
                  << " \"" << entry.sdkVersion << "\"";

    std::cout << std::endl;
}
