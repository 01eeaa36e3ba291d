// The standalone program as its tests run it: started with a home folder of
// the test's own, its window found on the X display, its settings file
// written and read.
#pragma once

#include "plugin/MurlaneAudioProcessor.h"

#include <juce_core/juce_core.h>
// Before Xlib, whose macros (None) clash with names of Google Test's.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace standalonetest
{
using namespace std::chrono_literals;

inline constexpr auto startTimeout = 20s;
inline constexpr auto quitTimeout = 20s;

/** The program, started with HOME set to a folder of the test's own. */
class Program
{
public:
    /** `environment` entries ("NAME=value") are added to or replace the
        test's own; the names in `unset` are left out; `arguments` follow
        the program's name. */
    explicit Program (const juce::File& home, const std::vector<std::string>& environment = {}, const std::vector<std::string>& unset = {},
                      const std::vector<std::string>& arguments = {});
    ~Program();

    pid_t getPid() const noexcept { return pid; }

    /** The exit status, or -1 when it did not end in time or died of a signal. */
    int waitForExit (std::chrono::milliseconds timeout = quitTimeout);

    bool hasExited() const noexcept { return exited; }

    /** What the program printed. */
    juce::String getOutput() const { return logFile.loadFileAsString(); }

private:
    juce::File logFile;
    pid_t pid = -1;
    bool exited = false;
};

/** A connection to the test's X display, or to the named one (null when
    there is none), with the atoms a window manager would have made and an
    error handler for which other programs' windows vanishing is no error. */
std::unique_ptr<Display, decltype (&XCloseDisplay)> openDisplay (const char* name = nullptr);

/** The viewable top-level window of a process (by _NET_WM_PID), or 0. */
Window findWindowOf (Display* display, pid_t pid);

/** Waits until the program shows its window at its full size (the plug-in's
    window with the program's frame); the window, or 0 after startTimeout. */
Window waitForWindow (Display* display, const Program& program);

/** What the close button of a window manager does. */
void askToClose (Display* display, Window window);

/** The settings file in its usual place under a home folder. */
juce::File settingsFile (const juce::File& home);

/** A settings file as the program writes it, holding this settings document text (a test failure when it cannot be written). */
void writeSettingsText (const juce::File& file, const juce::String& documentText);

/** A settings file as the program writes it, holding this settings document. */
void writeSettings (const juce::File& file, const juce::XmlElement& document);

/** The settings document in a settings file, or null. */
std::unique_ptr<juce::XmlElement> readSettingsDocument (const juce::File& file);
}
