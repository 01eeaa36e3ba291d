// The LV2 plug-in's state as hosts restore it: through the state interface
// directly (the tests' lilv host) and from a saved state file the way jalv
// and other lilv hosts load one (lilv_state_restore: the state, then the port
// values the file holds). A damaged state text changes nothing and brings
// nothing down; a restored mode holds until the host changes the mode port
// after the first run that follows the restore (a port value set before that
// run, as lilv sets the ports right after the state, is ignored).
#include "host/Lv2TestSupport.h"
#include "support/DamagedStateTexts.h"
#include "support/SettingsDocuments.h"

#include <gtest/gtest.h>

#include <optional>

using hosttest::modeValue;
using namespace lv2test;
using murlane::test::settingsBlockOf;
using murlane::test::settingsDocument;
using murlane::test::settingsTextOf;

namespace
{
constexpr int firstRun = 4000, secondRun = 12000, totalFrames = 24000;

/** A state file as jalv saves one: the state string, and the mode port's value when given. */
juce::File writeStateFile (const juce::File& folder, const std::string& text, std::optional<float> modePortValue)
{
    juce::String turtle;
    turtle << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
           << "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
           << "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n"
           << "<>\n\ta pset:Preset ;\n"
           << "\tlv2:appliesTo <" << pluginUri << "> ;\n";

    if (modePortValue.has_value())
        turtle << "\tlv2:port [ lv2:symbol \"mode\" ; pset:value \"" << juce::String (*modePortValue, 6) << "\"^^xsd:float ] ;\n";

    turtle << "\tstate:state [ <" << stateStringKey << "> \"" << text << "\" ] .\n";

    const auto file = folder.getChildFile ("state.ttl");
    EXPECT_TRUE (file.replaceWithText (turtle));
    return file;
}

juce::String savedMode (Lv2Host& host)
{
    const auto document = juce::parseXML (settingsDocumentText (host.saveState()));
    return document != nullptr ? document->getStringAttribute ("mode", "(none)") : "(no document)";
}
}

TEST (Lv2State, ADamagedStateTextLeavesTheModeAsItIs)
{
    const auto input = hosttest::makeTestSignal (2, totalFrames);
    const auto intact = settingsTextOf (settingsDocument ("0.3333"));

    // What a rejected block does to the processor: nothing but a recalculation.
    const auto expected = renderDirectInParts (input, modeValue (1), { { firstRun, loadBlock ({}) } });

    // The intact text first: it must take effect, or the damaged ones would
    // show nothing.
    std::vector<murlane::test::DamagedStateText> texts { { "intact (Powerful)", intact } };

    for (auto& damaged : murlane::test::damagedStateTexts (intact))
        texts.push_back (damaged);

    for (const bool fromFile : { false, true })
    {
        for (const auto& c : texts)
        {
            if (fromFile && c.isLarge)
                continue;

            SCOPED_TRACE (std::string (c.what) + (fromFile ? ", from a state file" : ", through the state interface"));
            const bool isIntact = &c == &texts.front();

            auto host = openPlugin();
            ASSERT_TRUE (host->isOpen()) << host->getError();
            host->setControl ("mode", modeValue (1));
            const auto first = host->process (firstFrames (input, firstRun), firstRun);

            if (fromFile)
            {
                const juce::TemporaryFile folder;
                ASSERT_TRUE (folder.getFile().createDirectory());
                const auto file = writeStateFile (folder.getFile(), c.text, std::nullopt);
                EXPECT_TRUE (host->restoreStateFile (file.getFullPathName().toStdString()));
                file.deleteFile();
            }
            else
            {
                EXPECT_EQ (host->restoreState (stateWithText (c.text)), isIntact);
            }

            const auto output = joined (first, host->process (framesFrom (input, firstRun), firstRun));

            if (isIntact)
            {
                EXPECT_EQ (savedMode (*host), "0.3333");
            }
            else
            {
                EXPECT_TRUE (hosttest::sameBits (expected, output));
                EXPECT_EQ (savedMode (*host), "0.1111");
            }
        }
    }
}

TEST (Lv2State, ARestoredModeHoldsUntilTheHostChangesThePort)
{
    const auto input = hosttest::makeTestSignal (2, totalFrames);
    const auto powerful = settingsDocument ("0.3333");
    const auto withoutMode = settingsDocument (std::nullopt);

    const struct
    {
        const char* what;
        bool beforeFirstRun;
        std::optional<float> portSetByHost; // before the restore
        const juce::XmlElement& document;
        bool fromFile;
        std::optional<float> portValueInFile;
        std::optional<float> portSetAfterRestore; // by the host, before the next run
        float modeAfterRestore;
    } cases[] = {
        { "restored before the first run, the port at its default", true, std::nullopt, powerful, false, std::nullopt, std::nullopt, modeValue (3) },
        { "restored while running", false, modeValue (1), powerful, false, std::nullopt, std::nullopt, modeValue (3) },
        { "from a state file holding no port value, before the first run", true, modeValue (1), powerful, true, std::nullopt, std::nullopt, modeValue (3) },
        // lilv sets the ports right after the state: this is how such a port value comes.
        { "from a state file whose port value is another mode's", true, modeValue (1), powerful, true, modeValue (2), std::nullopt, modeValue (3) },
        { "the port changed after the restore, before the first run: ignored", true, std::nullopt, powerful, false, std::nullopt, modeValue (1), modeValue (3) },
        { "restored while running, the port changed before the next run: ignored", false, modeValue (1), powerful, false, std::nullopt, modeValue (2), modeValue (3) },
        { "a document without the mode: the port's value stays in force", true, modeValue (1), withoutMode, false, std::nullopt, std::nullopt, modeValue (1) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto host = openPlugin();
        ASSERT_TRUE (host->isOpen()) << host->getError();

        if (c.portSetByHost.has_value())
            host->setControl ("mode", *c.portSetByHost);

        const int restoreFrame = c.beforeFirstRun ? 0 : firstRun;
        Channels output;

        if (restoreFrame > 0)
            output = host->process (firstFrames (input, restoreFrame), restoreFrame);

        const juce::TemporaryFile folder;

        if (c.fromFile)
        {
            ASSERT_TRUE (folder.getFile().createDirectory());
            const auto file = writeStateFile (folder.getFile(), settingsTextOf (c.document), c.portValueInFile);
            ASSERT_TRUE (host->restoreStateFile (file.getFullPathName().toStdString()));
            file.deleteFile();
        }
        else
        {
            ASSERT_TRUE (host->restoreState (stateWithSettingsDocument (c.document)));
        }

        if (c.portSetAfterRestore.has_value())
            host->setControl ("mode", *c.portSetAfterRestore);

        const auto restored = host->process (firstFrames (framesFrom (input, restoreFrame), secondRun - restoreFrame), secondRun - restoreFrame);
        output = restoreFrame > 0 ? joined (output, restored) : restored;
        EXPECT_EQ (savedMode (*host), juce::String (c.modeAfterRestore, 4));

        // The host changes the port: from the next run on, its value is the mode.
        host->setControl ("mode", modeValue (0));
        output = joined (output, host->process (framesFrom (input, secondRun), totalFrames - secondRun));
        EXPECT_EQ (savedMode (*host), "0.0000");

        // The processor given the same: the mode before, the document, then
        // the port's value where the document holds no mode.
        std::vector<ProcessorChange> changes { { restoreFrame, loadBlock (settingsBlockOf (c.document)) } };

        if (! c.document.hasAttribute ("mode"))
            changes.push_back ({ restoreFrame, setMode (c.modeAfterRestore) });

        changes.push_back ({ secondRun, setMode (modeValue (0)) });
        const auto expected = renderDirectInParts (input, c.portSetByHost.value_or (modeValue (2)), changes);
        EXPECT_TRUE (hosttest::sameBits (expected, output));
    }
}
