// The live program's "Reduce room noise" switch, as a user works it: the
// Options menu's last item turns it over, and it is kept in the settings
// file beside the mode, which it leaves as it was. On an X server of the
// test's own: the mouse and the keyboard reach no other test's windows.
#include "standalone/StandaloneTestSupport.h"
#include "support/PrivateXvfb.h"
#include "support/SettingsDocuments.h"

#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <csignal>
#include <thread>

using namespace standalonetest;
using murlane::test::settingsDocument;

namespace
{
constexpr const char* switchKey = "reduceRoomNoise";

/** A value of the settings file, or empty. */
juce::String settingsValue (const juce::File& file, const juce::String& name)
{
    if (const auto properties = juce::parseXML (file))
        for (auto* value : properties->getChildIterator())
            if (value->getStringAttribute ("name") == name)
                return value->getStringAttribute ("val");

    return {};
}

void pressKey (Display* display, KeySym key)
{
    const auto code = XKeysymToKeycode (display, key);
    XTestFakeKeyEvent (display, code, True, CurrentTime);
    XTestFakeKeyEvent (display, code, False, CurrentTime);
    XFlush (display);
    std::this_thread::sleep_for (200ms);
}

/** Opens the Options menu (the button at the title bar's left) and chooses its last item with the keyboard. */
void chooseLastOptionsItem (Display* display, Window window)
{
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
    XTestFakeMotionEvent (display, -1, x + 30, y + 12, CurrentTime);
    XTestFakeButtonEvent (display, Button1, True, CurrentTime);
    XTestFakeButtonEvent (display, Button1, False, CurrentTime);
    XFlush (display);
    std::this_thread::sleep_for (700ms);
    pressKey (display, XK_Up);
    pressKey (display, XK_Return);
}
}

TEST (StandaloneProgram, TheOptionsMenuTurnsTheRoomNoiseSwitchOverAndTheSettingsKeepIt)
{
    const murlane::test::PrivateXvfb xvfb ("1024x768x24");
    ASSERT_FALSE (xvfb.getDisplay().empty()) << "Xvfb did not start (it comes with the test packages)";
    const auto display = openDisplay (xvfb.getDisplay().c_str());
    ASSERT_NE (display, nullptr);

    const juce::TemporaryFile home;
    ASSERT_TRUE (home.getFile().createDirectory());
    const auto file = settingsFile (home.getFile());

    // Saved on, in Powerful; the menu turns it off, then on again.
    writeSettings (file, settingsDocument ("0.3333"));
    auto properties = juce::parseXML (file);
    ASSERT_NE (properties, nullptr);
    auto* saved = properties->createNewChildElement ("VALUE");
    saved->setAttribute ("name", switchKey);
    saved->setAttribute ("val", "1");
    ASSERT_TRUE (properties->writeTo (file));

    for (const auto* expected : { "0", "1" })
    {
        SCOPED_TRACE (expected);
        Program program (home.getFile(), { "DISPLAY=" + xvfb.getDisplay() });
        ASSERT_GT (program.getPid(), 0);

        const auto window = waitForWindow (display.get(), program);
        ASSERT_NE (window, 0u) << "no window shown";

        chooseLastOptionsItem (display.get(), window);
        kill (program.getPid(), SIGTERM);
        EXPECT_EQ (program.waitForExit(), 0) << program.getOutput();

        EXPECT_EQ (settingsValue (file, switchKey), juce::String (expected)) << file.loadFileAsString();
        const auto document = readSettingsDocument (file);
        ASSERT_NE (document, nullptr);
        EXPECT_EQ (document->getStringAttribute ("mode"), "0.3333");
    }
}
