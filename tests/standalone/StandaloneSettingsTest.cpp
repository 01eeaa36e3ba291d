// The standalone program's start as users meet it: a damaged saved mode, no
// display, and the places its settings file may be (XDG_CONFIG_HOME, an old
// file in ~/.config, symbolic links). Programs run side by side, a few at a
// time, each with a home folder of its own.
#include "standalone/StandaloneTestSupport.h"
#include "support/DamagedStateTexts.h"
#include "support/SettingsDocuments.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

using namespace standalonetest;
using murlane::test::settingsDocument;

namespace
{
/** Programs started at once. */
constexpr std::size_t programsAtOnce = 4;

struct Start
{
    std::vector<std::string> environment;
    int exitStatus = -2; // -2: no window shown
    juce::String output;
};

/** Starts each program (home folder and environment), waits until it shows
    its window, then ends it with SIGTERM as a desktop does; notes its exit
    status and what it printed. */
void runEach (Display* display, const std::vector<juce::File>& homes, std::vector<Start>& starts)
{
    for (std::size_t first = 0; first < starts.size(); first += programsAtOnce)
    {
        std::vector<std::unique_ptr<Program>> programs;

        for (auto i = first; i < std::min (starts.size(), first + programsAtOnce); ++i)
            programs.push_back (std::make_unique<Program> (homes[i], starts[i].environment));

        for (std::size_t k = 0; k < programs.size(); ++k)
        {
            auto& start = starts[first + k];

            if (waitForWindow (display, *programs[k]) != 0)
            {
                kill (programs[k]->getPid(), SIGTERM);
                start.exitStatus = programs[k]->waitForExit();
            }

            start.output = programs[k]->getOutput();
        }
    }
}

std::vector<juce::File> makeHomes (std::size_t count, std::vector<std::unique_ptr<juce::TemporaryFile>>& keep)
{
    std::vector<juce::File> homes;

    for (std::size_t i = 0; i < count; ++i)
    {
        keep.push_back (std::make_unique<juce::TemporaryFile>());
        homes.push_back (keep.back()->getFile());
        homes.back().createDirectory();
    }

    return homes;
}
}

TEST (StandaloneProgram, StartsInTheDefaultModeWhenTheSavedModeIsDamaged)
{
    const auto display = openDisplay();

    if (display == nullptr)
        GTEST_SKIP() << "no X display";

    std::vector<murlane::test::DamagedStateText> texts;

    for (auto& c : murlane::test::damagedStateTexts (murlane::test::settingsTextOf (settingsDocument ("0.3333"))))
        if (! c.isLarge)
            texts.push_back (c);

    std::vector<std::unique_ptr<juce::TemporaryFile>> keep;
    const auto homes = makeHomes (texts.size(), keep);
    std::vector<Start> starts (texts.size());

    for (std::size_t i = 0; i < texts.size(); ++i)
        writeSettingsText (settingsFile (homes[i]), texts[i].text);

    runEach (display.get(), homes, starts);

    for (std::size_t i = 0; i < texts.size(); ++i)
    {
        SCOPED_TRACE (texts[i].what);
        EXPECT_EQ (starts[i].exitStatus, 0) << starts[i].output;

        // The program's own document, in the default mode ("Medium").
        const auto saved = readSettingsDocument (settingsFile (homes[i]));
        ASSERT_NE (saved, nullptr) << settingsFile (homes[i]).loadFileAsString();
        EXPECT_EQ (saved->getStringAttribute ("mode"), "0.2222");
        EXPECT_EQ (saved->getStringAttribute ("plugin"), "Tavrik Murlane");
    }
}

TEST (StandaloneProgram, SaysSoInOneLineWhenThereIsNoDisplay)
{
    const auto display = openDisplay();
    const juce::TemporaryFile home;
    ASSERT_TRUE (home.getFile().createDirectory());

    // Without DISPLAY the program (JUCE) tries display :0.
    const std::unique_ptr<Display, decltype (&XCloseDisplay)> displayZero (XOpenDisplay (":0"), &XCloseDisplay);

    const struct
    {
        const char* what;
        std::vector<std::string> environment, unset;
    } cases[] = {
        { "DISPLAY unset (as over ssh)", {}, { "DISPLAY" } },
        { "DISPLAY naming a display no server serves", { "DISPLAY=unix:65432" }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (! c.unset.empty() && displayZero != nullptr)
            continue; // display :0 exists here

        Program program (home.getFile(), c.environment, c.unset);
        ASSERT_GT (program.getPid(), 0);
        EXPECT_EQ (program.waitForExit(), 1);

        const auto output = program.getOutput();
        EXPECT_EQ (juce::StringArray::fromLines (output.trim()).size(), 1) << output;
        EXPECT_TRUE (output.startsWith ("murlane: ")) << output;
    }
}

TEST (StandaloneProgram, KeepsItsSettingsWhereXdgSaysMovingAnOldFileOnce)
{
    const auto display = openDisplay();

    if (display == nullptr)
        GTEST_SKIP() << "no X display";

    const auto powerful = settingsDocument ("0.3333");
    const auto gentle = settingsDocument ("0.1111");

    const auto xdg = [] (const juce::File& home) { return home.getChildFile ("xdg"); };
    const auto xdgFile = [&xdg] (const juce::File& home) { return xdg (home).getChildFile ("Tavrik Murlane.settings"); };
    const auto linkedFile = [] (const juce::File& home) { return home.getChildFile ("dotfiles/murlane.settings"); };
    const auto linkTo = [] (const juce::File& link, const juce::String& relativeTarget) {
        link.getParentDirectory().createDirectory();
        EXPECT_TRUE (juce::File::createSymbolicLink (link, relativeTarget, false));
    };

    const struct
    {
        const char* what;
        bool setsXdg;
        std::function<void (const juce::File&)> setUp;
        std::function<juce::File (const juce::File&)> usedFile; // holds Powerful afterwards
        std::function<void (const juce::File&)> check;
    } cases[] = {
        { "an old file in ~/.config moves to XDG_CONFIG_HOME", true,
          [&] (const juce::File& home) { writeSettings (settingsFile (home), powerful); },
          xdgFile,
          [&] (const juce::File& home) { EXPECT_FALSE (settingsFile (home).exists()); } },
        { "with a file at both places the new one is used and the old one left", true,
          [&] (const juce::File& home) {
              writeSettings (settingsFile (home), gentle);
              writeSettings (xdgFile (home), powerful);
          },
          xdgFile,
          [&] (const juce::File& home) {
              const auto old = readSettingsDocument (settingsFile (home));
              ASSERT_NE (old, nullptr);
              EXPECT_EQ (old->getStringAttribute ("mode"), "0.1111");
              EXPECT_FALSE (old->hasAttribute ("plugin")) << "written by the program";
          } },
        { "a settings file that is a symbolic link stays one", false,
          [&] (const juce::File& home) {
              writeSettings (linkedFile (home), powerful);
              linkTo (settingsFile (home), "../dotfiles/murlane.settings");
          },
          linkedFile,
          [&] (const juce::File& home) { EXPECT_TRUE (settingsFile (home).isSymbolicLink()); } },
        { "an old link moves as a link to the same file", true,
          [&] (const juce::File& home) {
              writeSettings (linkedFile (home), powerful);
              linkTo (settingsFile (home), "../dotfiles/murlane.settings");
          },
          linkedFile,
          [&] (const juce::File& home) {
              EXPECT_FALSE (settingsFile (home).isSymbolicLink() || settingsFile (home).exists());
              EXPECT_TRUE (xdgFile (home).isSymbolicLink());
              EXPECT_EQ (xdgFile (home).getLinkedTarget(), linkedFile (home));
          } },
    };

    std::vector<std::unique_ptr<juce::TemporaryFile>> keep;
    const auto homes = makeHomes (std::size (cases), keep);
    std::vector<Start> starts (std::size (cases));

    for (std::size_t i = 0; i < std::size (cases); ++i)
    {
        cases[i].setUp (homes[i]);

        if (cases[i].setsXdg)
            starts[i].environment = { "XDG_CONFIG_HOME=" + xdg (homes[i]).getFullPathName().toStdString() };
    }

    runEach (display.get(), homes, starts);

    for (std::size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].what);
        EXPECT_EQ (starts[i].exitStatus, 0) << starts[i].output;

        const auto used = readSettingsDocument (cases[i].usedFile (homes[i]));
        ASSERT_NE (used, nullptr) << starts[i].output;
        EXPECT_EQ (used->getStringAttribute ("mode"), "0.3333");
        EXPECT_EQ (used->getStringAttribute ("projectnote"), "kept");
        EXPECT_EQ (used->getStringAttribute ("plugin"), "Tavrik Murlane") << "not written by the program";
        cases[i].check (homes[i]);
    }
}
