// The standalone program's start as users meet it: a damaged saved mode or
// settings file (one line, the file kept beside it as ".bad"), no display or
// an unknown argument (one line), and the places its settings file may be
// (XDG_CONFIG_HOME, an old file in ~/.config, symbolic links). Programs run
// side by side, a few at a time, each with a home folder of its own.
#include "standalone/StandaloneTestSupport.h"
#include "support/DamagedStateTexts.h"
#include "support/SettingsDocuments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>

#include <sys/stat.h>

using namespace standalonetest;
using murlane::test::settingsDocument;

namespace
{
/** Programs started at once. */
constexpr std::size_t programsAtOnce = 4;

// One program's run. Its environment entries are added to the test's own. exitStatus stays at -2
// when no window showed within startTimeout, which keeps that case apart from -1 (no exit in time,
// or death by a signal) and from a nonzero exit.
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
    // Programs run in batches of programsAtOnce. With six starts, the first batch holds indices 0
    // to 3 and the second 4 and 5, since std::min caps the end at starts.size(). The batch's
    // Program objects are destroyed at the end of each pass, which SIGKILLs any still running
    // before the next batch starts.
    for (std::size_t first = 0; first < starts.size(); first += programsAtOnce)
    {
        std::vector<std::unique_ptr<Program>> programs;

        for (auto i = first; i < std::min (starts.size(), first + programsAtOnce); ++i)
            programs.push_back (std::make_unique<Program> (homes[i], starts[i].environment));

        // Every program of the batch is already running, so the later ones go on starting while
        // the earlier ones are waited for. Only a program that showed its window gets SIGTERM; the
        // rest keep -2 and are killed by Program's destructor.
        for (std::size_t k = 0; k < programs.size(); ++k)
        {
            auto& start = starts[first + k];

            if (waitForWindow (display, *programs[k]) != 0)
            {
                kill (programs[k]->getPid(), SIGTERM);
                start.exitStatus = programs[k]->waitForExit();
            }

            // The output is read in both cases, so a program that printed why it stopped without a
            // window still shows that in the failure message.
            start.output = programs[k]->getOutput();
        }
    }
}

/** Where the program keeps a damaged settings file. */
juce::File copyOf (const juce::File& settings)
{
    // For example, "<home>/.config/Tavrik Murlane.settings" gives "<home>/.config/Tavrik
    // Murlane.settings.bad".
    return juce::File (settings.getFullPathName() + ".bad");
}

// Each home is the path of a temporary file, made into a folder. keep holds the TemporaryFile
// objects beside the returned paths, so the caller's vector decides how long they live.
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

    // damaged expects exactly one "murlane: " line and a ".bad" copy equal, byte for byte, to what
    // was written. copyBlocked expects the settings file to be left exactly as written.
    struct Case
    {
        std::string what;
        std::function<void (const juce::File& settings)> write;
        bool damaged = true;      // one line, the file kept as it was in ".bad"
        bool copyBlocked = false; // a folder (not empty) where the copy would go: nothing saved
    };

    std::vector<Case> cases;
    const auto intact = murlane::test::settingsTextOf (settingsDocument ("0.3333"));

    // Only the small damaged texts are taken. damaged is false for an empty text, which must give
    // no line and no copy yet still leave a default document.
    for (auto& c : murlane::test::damagedStateTexts (intact))
        if (! c.isLarge)
            cases.push_back ({ c.what, [text = c.text] (const juce::File& f) { writeSettingsText (f, text); }, ! c.text.empty() });

    const auto wellFramedNoState = [] (const juce::File& f) { writeSettingsText (f, "12.ABCDEFGHIJKLMNOP"); };
    // The whole settings file is halved, not just the state inside it. A 400-character file keeps
    // its first 200, so the XML itself is broken.
    const auto cutShort = [intact] (const juce::File& f) {
        writeSettingsText (f, intact);
        const auto whole = f.loadFileAsString();
        ASSERT_TRUE (f.replaceWithText (whole.substring (0, whole.length() / 2)));
    };

    // These added cases keep damaged at its default of true. The last one reuses the well-framed
    // text, with the copy's place blocked.
    cases.push_back ({ "a well-framed text that is no saved state", wellFramedNoState });
    cases.push_back ({ "a block whose element is not the settings document",
                       [] (const juce::File& f) { writeSettingsText (f, murlane::test::settingsTextOf (juce::XmlElement ("other"))); } });
    cases.push_back ({ "a settings file cut short", cutShort });
    cases.push_back ({ "no saved state, and no copy can be written", wellFramedNoState, true, true });

    std::vector<std::unique_ptr<juce::TemporaryFile>> keep;
    const auto homes = makeHomes (cases.size(), keep);
    std::vector<Start> starts (cases.size());
    // Each file's bytes as set up, for comparing with the ".bad" copy and with the file left when
    // nothing could be saved.
    std::vector<juce::MemoryBlock> written (cases.size());

    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const auto file = settingsFile (homes[i]);
        cases[i].write (file);
        ASSERT_TRUE (file.loadFileAsData (written[i]));
        // Made 0600 before the run, so that the check below can see the copy keeps those
        // permission bits.
        ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), 0600), 0); // a private file: its copy too

        // A folder holding a file sits where the copy would go, so the program cannot put the copy
        // there.
        if (cases[i].copyBlocked)
            ASSERT_TRUE (copyOf (file).createDirectory() && copyOf (file).getChildFile ("kept").replaceWithText ("a folder with a file in it"));
    }

    // Every case is set up before any program starts. runEach then starts them in batches.
    runEach (display.get(), homes, starts);

    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (cases[i].what);
        const auto& c = cases[i];
        const auto file = settingsFile (homes[i]);
        EXPECT_EQ (starts[i].exitStatus, 0) << starts[i].output;

        // One line, naming the copy.
        juce::StringArray lines;

        // Only lines starting "murlane: " count; anything else the program or its libraries print
        // is ignored.
        for (const auto& line : juce::StringArray::fromLines (starts[i].output))
            if (line.startsWith ("murlane: "))
                lines.add (line);

        EXPECT_EQ (lines.size(), c.damaged ? 1 : 0) << starts[i].output;

        if (c.damaged && ! lines.isEmpty())
            EXPECT_TRUE (lines[0].contains (copyOf (file).getFullPathName())) << lines[0];

        // Here the settings file must still hold the damaged bytes exactly. No program document is
        // looked for.
        if (c.copyBlocked)
        {
            // Nothing saved: the damaged file as it was.
            juce::MemoryBlock now;
            EXPECT_TRUE (file.loadFileAsData (now) && now == written[i]);
            continue;
        }

        juce::MemoryBlock copy;
        // A damaged case needs the copy to exist and match. An undamaged one needs this to be
        // false: no copy, or one that differs.
        EXPECT_EQ (copyOf (file).loadFileAsData (copy) && copy == written[i], c.damaged);
        struct stat status = {};

        // The mode is checked only when stat finds the copy; a missing copy has already failed
        // above.
        if (c.damaged && stat (copyOf (file).getFullPathName().toRawUTF8(), &status) == 0)
            EXPECT_EQ (status.st_mode & 0777, 0600u);

        // The program's own document, in the default mode ("Medium").
        const auto saved = readSettingsDocument (file);
        ASSERT_NE (saved, nullptr) << file.loadFileAsString();
        EXPECT_EQ (saved->getStringAttribute ("mode"), "0.2222");
        EXPECT_EQ (saved->getStringAttribute ("plugin"), "Tavrik Murlane");
    }
}

TEST (StandaloneProgram, SaysWhyItCannotStartInOneLine)
{
    const juce::TemporaryFile home;
    ASSERT_TRUE (home.getFile().createDirectory());

    // Without DISPLAY the program (JUCE) tries display :0.
    const std::unique_ptr<Display, decltype (&XCloseDisplay)> displayZero (XOpenDisplay (":0"), &XCloseDisplay);

    // exitStatus is 1 for the two display cases and 2 for unknown arguments. Where line is null,
    // only the single "murlane: " line is checked.
    const struct
    {
        const char* what;
        std::vector<std::string> environment, unset, arguments;
        int exitStatus;
        const char* line; // nullptr: any line
    } cases[] = {
        { "DISPLAY unset (as over ssh)", {}, { "DISPLAY" }, {}, 1, nullptr },
        { "DISPLAY naming a display no server serves", { "DISPLAY=unix:65432" }, {}, {}, 1, nullptr },
        { "unknown arguments: the first is named", {}, {}, { "--foo", "--bar", "baz" }, 2, "murlane: unknown argument '--foo' (see --help)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Where display :0 opens, the program would reach it and start, so the DISPLAY-unset case
        // cannot be tested here.
        if (std::find (c.unset.begin(), c.unset.end(), "DISPLAY") != c.unset.end() && displayZero != nullptr)
            continue; // display :0 exists here

        // All cases share one home. Program opens program.log with O_TRUNC on each start, so the
        // output read below is this run's only.
        Program program (home.getFile(), c.environment, c.unset, c.arguments);
        ASSERT_GT (program.getPid(), 0);
        EXPECT_EQ (program.waitForExit(), c.exitStatus);

        const auto output = program.getOutput();
        // After trimming, exactly one line must remain.
        EXPECT_EQ (juce::StringArray::fromLines (output.trim()).size(), 1) << output;
        EXPECT_TRUE (output.startsWith ("murlane: ")) << output;

        if (c.line != nullptr)
            EXPECT_EQ (output.trim(), c.line);
    }
}

TEST (StandaloneProgram, KeepsItsSettingsWhereXdgSaysMovingAnOldFileOnce)
{
    const auto display = openDisplay();

    if (display == nullptr)
        GTEST_SKIP() << "no X display";

    const auto powerful = settingsDocument ("0.3333");
    const auto gentle = settingsDocument ("0.1111");

    // The new place is <home>/xdg/Tavrik Murlane.settings. The old one, from settingsFile, is
    // <home>/.config/Tavrik Murlane.settings.
    const auto xdg = [] (const juce::File& home) { return home.getChildFile ("xdg"); };
    const auto xdgFile = [&xdg] (const juce::File& home) { return xdg (home).getChildFile ("Tavrik Murlane.settings"); };
    const auto linkedFile = [] (const juce::File& home) { return home.getChildFile ("dotfiles/murlane.settings"); };
    const auto linkTo = [] (const juce::File& link, const juce::String& relativeTarget) {
        link.getParentDirectory().createDirectory();
        EXPECT_TRUE (juce::File::createSymbolicLink (link, relativeTarget, false));
    };

    // setsXdg points XDG_CONFIG_HOME at <home>/xdg; otherwise Program removes the variable and the
    // program uses ~/.config. usedFile names the file that must afterwards hold Powerful, with
    // projectnote kept and plugin written.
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
              // The old file holds Gentle without the program's plugin attribute. If it still
              // lacks one after the run, the program left that file alone.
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
              // The target is relative to the link's folder: from <home>/.config,
              // "../dotfiles/murlane.settings" reaches <home>/dotfiles/murlane.settings.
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
              // Both tests together mean neither a link nor a file is left at the old place. From
              // <home>/xdg the same relative target still reaches <home>/dotfiles, because both
              // folders sit directly under home.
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

        // Only these programs see XDG_CONFIG_HOME. Program drops the test's own value for all the
        // others.
        if (cases[i].setsXdg)
            starts[i].environment = { "XDG_CONFIG_HOME=" + xdg (homes[i]).getFullPathName().toStdString() };
    }

    runEach (display.get(), homes, starts);

    for (std::size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].what);
        EXPECT_EQ (starts[i].exitStatus, 0) << starts[i].output;

        // The file named by usedFile is read, so for the link cases this is the linked target, not
        // the link.
        const auto used = readSettingsDocument (cases[i].usedFile (homes[i]));
        ASSERT_NE (used, nullptr) << starts[i].output;
        EXPECT_EQ (used->getStringAttribute ("mode"), "0.3333");
        EXPECT_EQ (used->getStringAttribute ("projectnote"), "kept");
        EXPECT_EQ (used->getStringAttribute ("plugin"), "Tavrik Murlane") << "not written by the program";
        cases[i].check (homes[i]);
    }
}
