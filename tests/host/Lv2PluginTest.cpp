// The built LV2 plug-in through hosts that are not JUCE: lilv's own tools
// (lv2info, lv2apply) and a small lilv host of the tests (support/Lv2Host),
// once with everything a DAW gives and once with nothing.
#include "host/Lv2TestSupport.h"
#include "support/SettingsDocuments.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <thread>

using hosttest::Channels;
using hosttest::modeValue;
using namespace lv2test;

namespace
{

/** Runs one of lilv's tools with LV2_PATH set to the build's LV2 folder only, or to the given folder. */
RunResult runLilvTool (const juce::StringArray& arguments, const juce::File& lv2Path = bundle().getParentDirectory())
{
    juce::StringArray command { "env", "LV2_PATH=" + lv2Path.getFullPathName() };
    command.addArray (arguments);
    return runToEnd (command);
}

/** A float as text that reads back as the same float. */
juce::String exactText (float value)
{
    char text[32];
    std::snprintf (text, sizeof text, "%.9g", (double) value);
    return text;
}

}

TEST (Lv2Plugin, DescribesItselfWithItsIdentityAndTheModeNamesAsScalePoints)
{
    const auto info = runLilvTool ({ "lv2info", pluginUri });
    ASSERT_EQ (info.exitCode, 0) << info.output;

    for (const char* line : { "Name:              Tavrik Murlane",
                              "Author:            Tavrik",
                              "Author Homepage:   https://www.tavrik-audio.com",
                              "Extension Data:    http://lv2plug.in/ns/ext/state#interface",
                              "Symbol:      mode",
                              "Name:        Mode",
                              "Minimum:     0.000000",
                              "Maximum:     1.000000" })
        EXPECT_TRUE (info.output.contains (line)) << line << "\n"
                                                  << info.output;

    // Even the simplest host can run it.
    EXPECT_FALSE (info.output.contains ("Required Features")) << info.output;

    // Scale points: exactly the named modes, at the values where the VST3
    // parameter shows the same names.
    const auto modePort = info.output.fromFirstOccurrenceOf ("Scale Points:", false, false).upToFirstOccurrenceOf ("Symbol:", false, false);
    std::map<std::uint32_t, juce::String> labels;

    for (const auto& line : juce::StringArray::fromLines (modePort.trim()))
    {
        const auto valueText = line.trim().upToFirstOccurrenceOf (" = ", false, false);
        const float value = std::strtof (valueText.toRawUTF8(), nullptr);
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof bits);
        labels[bits] = line.fromFirstOccurrenceOf (" = ", false, false).unquoted();
    }

    std::size_t named = 0;

    for (const auto& c : hosttest::modeTextCases)
    {
        if (juce::String (c.text).isEmpty())
            continue;

        ++named;
        std::uint32_t bits;
        std::memcpy (&bits, &c.value, sizeof bits);
        EXPECT_EQ (labels[bits], c.text) << "scale point at " << exactText (c.value);
    }

    EXPECT_EQ (labels.size(), named) << modePort;
}

TEST (Lv2Plugin, IsListedAsACompressor)
{
    // Hosts know the plug-in classes from LV2's own description (core.lv2).
    const juce::File core ("/usr/lib/lv2/core.lv2");

    if (! core.isDirectory())
        GTEST_SKIP() << "no " << core.getFullPathName() << " (lv2-dev)";

    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    ASSERT_TRUE (bundle().createSymbolicLink (folder.getFile().getChildFile (bundle().getFileName()), false));
    ASSERT_TRUE (core.createSymbolicLink (folder.getFile().getChildFile ("core.lv2"), false));

    const auto info = runLilvTool ({ "lv2info", pluginUri }, folder.getFile());
    ASSERT_EQ (info.exitCode, 0) << info.output;
    EXPECT_TRUE (info.output.contains ("Class:             Compressor Plugin")) << info.output;

    for (auto& link : folder.getFile().findChildFiles (juce::File::findFilesAndDirectories, false))
        link.deleteFile(); // the links, not what they point at
}

#ifdef MURLANE_RENDER_EXE
TEST (Lv2Plugin, Lv2applyRendersWhatTheRendererRendersInEveryMode)
{
    const juce::TemporaryFile inputFile (".wav");
    ASSERT_TRUE (hosttest::writeFloatWav (inputFile.getFile(), hosttest::makeTestSignal (2, 30000)));

    const struct
    {
        const char* mode;
        juce::StringArray lv2applyControls;
    } cases[] = {
        { "bypass", { "-c", "mode", exactText (modeValue (0)) } },
        { "Gentle", { "-c", "mode", exactText (modeValue (1)) } },
        { "Medium", {} }, // the port's default
        { "Powerful", { "-c", "mode", exactText (modeValue (3)) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        const juce::TemporaryFile rendered (".wav"), applied (".wav");

        juce::ChildProcess renderer;
        ASSERT_TRUE (renderer.start (juce::StringArray { MURLANE_RENDER_EXE, "--mode", c.mode, inputFile.getFile().getFullPathName(), rendered.getFile().getFullPathName() }));
        const auto rendererMessages = renderer.readAllProcessOutput();
        ASSERT_TRUE (renderer.waitForProcessToFinish (60000));
        ASSERT_EQ (renderer.getExitCode(), 0u) << rendererMessages;

        juce::StringArray lv2apply { "lv2apply", "-i", inputFile.getFile().getFullPathName(), "-o", applied.getFile().getFullPathName() };
        lv2apply.addArray (c.lv2applyControls);
        lv2apply.add (pluginUri);
        const auto run = runLilvTool (lv2apply);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto expected = hosttest::readWavSamples (rendered.getFile());
        ASSERT_EQ (expected.size(), 2u);
        EXPECT_TRUE (hosttest::sameBits (expected, hosttest::readWavSamples (applied.getFile())));
    }
}
#endif

TEST (Lv2Plugin, RendersWhatTheProcessorRendersWhateverTheHostGives)
{
    const auto input = hosttest::makeTestSignal (2, 30000);

    const struct
    {
        Lv2Host::Features features;
        std::uint32_t maxBlockLength, runLength;
        const char* what;
    } cases[] = {
        { Lv2Host::Features::full, 512, 512, "a DAW's features, runs of its block length" },
        { Lv2Host::Features::full, 4096, 333, "a DAW's features, shorter runs" },
        { Lv2Host::Features::none, 0, 1, "no features, one frame per run (as lv2apply)" },
        { Lv2Host::Features::none, 0, 10000, "no features, runs longer than the block length handed to JUCE" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Lv2Host host (bundle().getFullPathName().toStdString(), pluginUri, hosttest::testSampleRate, c.features, c.maxBlockLength);
        ASSERT_TRUE (host.isOpen()) << host.getError();
        ASSERT_TRUE (host.setControl ("mode", modeValue (3)));
        EXPECT_TRUE (hosttest::sameBits (hosttest::renderDirect (input, modeValue (3), 512), host.process (input, c.runLength)));
    }
}

TEST (Lv2Plugin, ModePortTakesEffectWhenItChangesAndIsKeptInRange)
{
    const auto input = hosttest::makeTestSignal (2, 24000);
    const int switchFrame = 12000;

    {
        SCOPED_TRACE ("Gentle, then Powerful from a run's start");
        Lv2Host host (bundle().getFullPathName().toStdString(), pluginUri, hosttest::testSampleRate, Lv2Host::Features::full, switchFrame);
        ASSERT_TRUE (host.isOpen()) << host.getError();
        host.setControl ("mode", modeValue (1));
        const auto first = host.process (firstFrames (input, switchFrame), switchFrame);
        host.setControl ("mode", modeValue (3));
        const auto output = joined (first, host.process (framesFrom (input, switchFrame), switchFrame));

        const auto expected = renderDirectInParts (input, modeValue (1), { { switchFrame, setMode (modeValue (3)) } });
        EXPECT_TRUE (hosttest::sameBits (expected, output));
    }

    // Values outside the port's range are taken as a loaded state takes them.
    const struct
    {
        float portValue, parameterValue;
    } outOfRange[] = {
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { 7.0f, 1.0f },
        { -3.0f, 0.0f },
    };

    for (const auto& c : outOfRange)
    {
        SCOPED_TRACE ("port value " + exactText (c.portValue));
        Lv2Host host (bundle().getFullPathName().toStdString(), pluginUri, hosttest::testSampleRate, Lv2Host::Features::full);
        ASSERT_TRUE (host.isOpen()) << host.getError();
        host.setControl ("mode", c.portValue);
        EXPECT_TRUE (hosttest::sameBits (hosttest::renderDirect (input, c.parameterValue, 512), host.process (input, 512)));
    }
}

TEST (Lv2Plugin, StateIsTheSettingsDocument)
{
    const auto input = hosttest::makeTestSignal (2, 24000);
    const int firstRun = 4000;

    Lv2Host saving (bundle().getFullPathName().toStdString(), pluginUri, hosttest::testSampleRate, Lv2Host::Features::full);
    ASSERT_TRUE (saving.isOpen()) << saving.getError();
    saving.setControl ("mode", modeValue (3));
    saving.process (firstFrames (input, firstRun), firstRun);

    const auto saved = juce::parseXML (settingsDocumentText (saving.saveState()));
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (saved->hasTagName ("settings"));
    EXPECT_EQ (saved->getStringAttribute ("mode"), "0.3333");
    EXPECT_EQ (saved->getStringAttribute ("plugin"), "Tavrik Murlane");
    EXPECT_EQ (saved->getStringAttribute ("samplerate"), "48000");

    // A document with another mode and an attribute of its own, loaded while
    // running: the mode changes from the next run (the port stays as it was),
    // and the attribute is saved again.
    saved->setAttribute ("mode", "0.1111");
    saved->setAttribute ("projectnote", "kept");

    Lv2Host loading (bundle().getFullPathName().toStdString(), pluginUri, hosttest::testSampleRate, Lv2Host::Features::full);
    ASSERT_TRUE (loading.isOpen()) << loading.getError();
    const auto first = loading.process (firstFrames (input, firstRun), firstRun);
    ASSERT_TRUE (loading.restoreState (stateWithSettingsDocument (*saved)));
    const auto output = joined (first, loading.process (framesFrom (input, firstRun), firstRun));

    const auto expected = renderDirectInParts (input, modeValue (2), { { firstRun, loadBlock (murlane::test::settingsBlockOf (*saved)) } });
    EXPECT_TRUE (hosttest::sameBits (expected, output));

    const auto again = juce::parseXML (settingsDocumentText (loading.saveState()));
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->getStringAttribute ("mode"), "0.1111");
    EXPECT_EQ (again->getStringAttribute ("projectnote"), "kept");
}

TEST (Lv2Plugin, AModeChosenInTheWindowIsWrittenToTheHostsPort)
{
    std::unique_ptr<Display, decltype (&XCloseDisplay)> display (XOpenDisplay (nullptr), &XCloseDisplay);

    if (display == nullptr)
        GTEST_SKIP() << "no X display";

    // A window manager makes these atoms before any program starts; JUCE only
    // looks some of them up, and Xvfb has none of them.
    for (const char* atom : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
                              "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom (display.get(), atom, False);

    // Placed off the screen's centre and corner, where other tests' windows go.
    const auto parent = XCreateSimpleWindow (display.get(), DefaultRootWindow (display.get()), 700, 440, 300, 300, 0, 0, 0);
    XMapWindow (display.get(), parent);
    XSync (display.get(), False);

    const auto input = hosttest::makeTestSignal (2, 2048);
    Lv2Host host (bundle().getFullPathName().toStdString(), pluginUri, hosttest::testSampleRate, Lv2Host::Features::full);
    ASSERT_TRUE (host.isOpen()) << host.getError();
    host.process (input, 512); // "Medium", the port's default, is in force

    ASSERT_TRUE (host.openWindow (parent));
    const auto window = (Window) host.getWindow();
    ASSERT_NE (window, 0u);

    const auto runWindow = [&] (int turns) {
        for (int i = 0; i < turns; ++i)
        {
            XSync (display.get(), False);
            host.idleWindow();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    };

    // A user drags the knob up, through the X server's test extension (real
    // input to the window), from its centre at (125, 124), a few pixels at a
    // time, until the window hands a change to the host. The plug-in reports
    // the change when it runs; the window's idle call passes it on.
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates (display.get(), window, DefaultRootWindow (display.get()), 125, 124, &rootX, &rootY, &child);

    runWindow (20);
    XTestFakeMotionEvent (display.get(), -1, rootX, rootY, CurrentTime);
    runWindow (15);
    XTestFakeButtonEvent (display.get(), Button1, True, CurrentTime);
    runWindow (15);

    std::vector<std::pair<std::string, float>> writes;
    constexpr int stepPixels = 8, maxDragPixels = 120;

    for (int dragged = stepPixels; dragged <= maxDragPixels && writes.empty(); dragged += stepPixels)
    {
        XTestFakeMotionEvent (display.get(), -1, rootX, rootY - dragged, CurrentTime);
        runWindow (15);
        host.process (input, 512);
        runWindow (2);
        writes = host.takeWindowPortWrites();
    }

    XTestFakeButtonEvent (display.get(), Button1, False, CurrentTime);
    runWindow (5);

    ASSERT_FALSE (writes.empty()) << "the window wrote nothing to the host's ports";
    EXPECT_EQ (writes.back().first, "mode");
    EXPECT_GT (writes.back().second, modeValue (2)) << "the knob was turned up from Medium";

    // That value is now the mode in force: the processor renders with it.
    const auto mode = writes.back().second;
    host.setControl ("mode", mode);
    host.closeWindow();
    XDestroyWindow (display.get(), parent);

    Lv2Host fresh (bundle().getFullPathName().toStdString(), pluginUri, hosttest::testSampleRate, Lv2Host::Features::full);
    ASSERT_TRUE (fresh.isOpen()) << fresh.getError();
    fresh.setControl ("mode", mode);
    EXPECT_TRUE (hosttest::sameBits (hosttest::renderDirect (input, mode, 512), fresh.process (input, 512)));
}
