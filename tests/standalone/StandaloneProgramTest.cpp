// The standalone program, run as users run it, on an X display without a
// sound card: it starts, shows its window, takes its settings from its
// settings file and writes them back whichever way it is told to quit.
#include "plugin/MurlaneAudioProcessor.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
using namespace std::chrono_literals;

constexpr auto startTimeout = 20s;
constexpr auto quitTimeout = 20s;
constexpr std::chrono::milliseconds closeRetry = 1s;

/** The program, started with HOME set to a folder of the test's own. */
class Program
{
public:
    explicit Program (const juce::File& home) : logFile (home.getChildFile ("program.log"))
    {
        // No JACK server is started on the program's behalf: one would outlive the test.
        std::vector<std::string> environment { "HOME=" + home.getFullPathName().toStdString(), "JACK_NO_START_SERVER=1" };

        for (char** e = environ; *e != nullptr; ++e)
            if (std::string (*e).rfind ("HOME=", 0) != 0 && std::string (*e).rfind ("JACK_NO_START_SERVER=", 0) != 0)
                environment.emplace_back (*e);

        std::vector<char*> envp;

        for (auto& e : environment)
            envp.push_back (e.data());

        envp.push_back (nullptr);
        char* argv[] = { const_cast<char*> (MURLANE_STANDALONE_PROGRAM), nullptr };

        // The program's output goes to a file of its own rather than to the
        // test's pipes, so that nothing it leaves running holds those open.
        const auto log = logFile.getFullPathName().toStdString();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);

        if (posix_spawn (&pid, MURLANE_STANDALONE_PROGRAM, &actions, nullptr, argv, envp.data()) != 0)
            pid = -1;

        posix_spawn_file_actions_destroy (&actions);
    }

    ~Program()
    {
        if (pid > 0 && ! exited)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    pid_t getPid() const noexcept { return pid; }

    /** The exit status, or -1 when it did not end in time or died of a signal. */
    int waitForExit (std::chrono::milliseconds timeout = quitTimeout)
    {
        for (auto waited = 0ms; waited < timeout; waited += 50ms)
        {
            int status = 0;

            if (waitpid (pid, &status, WNOHANG) == pid)
            {
                exited = true;
                return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
            }

            std::this_thread::sleep_for (50ms);
        }

        return -1;
    }

    bool hasExited() const noexcept { return exited; }

    /** What the program printed. */
    juce::String getOutput() const { return logFile.loadFileAsString(); }

private:
    juce::File logFile;
    pid_t pid = -1;
    bool exited = false;
};

/** Other programs on the display (the window tests) close their windows at any
    moment, also between listing them and reading their properties: that window
    is then gone, which is no error here. Every other error is Xlib's as usual. */
XErrorHandler xlibErrorHandler = nullptr;

int ignoreVanishedWindows (Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow)
        return 0;

    return xlibErrorHandler (display, error);
}

/** The viewable top-level window of a process (by _NET_WM_PID), or 0. */
Window findWindowOf (Display* display, pid_t pid)
{
    const Atom pidAtom = XInternAtom (display, "_NET_WM_PID", False);
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;

    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return 0;

    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        Atom type;
        int format;
        unsigned long items, remaining;
        unsigned char* data = nullptr;

        if (XGetWindowProperty (display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &remaining, &data) == Success
            && data != nullptr && items == 1 && *reinterpret_cast<unsigned long*> (data) == (unsigned long) pid)
        {
            XWindowAttributes attributes;

            if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                found = children[i];
        }

        if (data != nullptr)
            XFree (data);
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

/** What the close button of a window manager does. */
void askToClose (Display* display, Window window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
}

juce::File settingsFile (const juce::File& home)
{
    return home.getChildFile (".config/Tavrik Murlane.settings");
}

/** A settings file as the program writes it, holding this settings document. */
void writeSettings (const juce::File& home, const juce::XmlElement& document)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (document, block);

    juce::XmlElement properties ("PROPERTIES");
    auto* value = properties.createNewChildElement ("VALUE");
    value->setAttribute ("name", "filterState");
    value->setAttribute ("val", block.toBase64Encoding());

    ASSERT_TRUE (settingsFile (home).getParentDirectory().createDirectory());
    ASSERT_TRUE (properties.writeTo (settingsFile (home)));
}

std::unique_ptr<juce::XmlElement> readSettingsDocument (const juce::File& home)
{
    const auto properties = juce::parseXML (settingsFile (home));

    if (properties == nullptr)
        return nullptr;

    for (auto* value : properties->getChildIterator())
    {
        if (value->getStringAttribute ("name") == "filterState")
        {
            juce::MemoryBlock block;

            if (block.fromBase64Encoding (value->getStringAttribute ("val")))
                return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        }
    }

    return nullptr;
}
}

TEST (StandaloneProgram, ShowsItsWindowAndKeepsItsSettingsHoweverItQuits)
{
    std::unique_ptr<Display, decltype (&XCloseDisplay)> display (XOpenDisplay (nullptr), &XCloseDisplay);
    xlibErrorHandler = XSetErrorHandler (ignoreVanishedWindows);

    if (display == nullptr)
        GTEST_SKIP() << "no X display";

    // A window manager makes these atoms before any program starts; a
    // program looks them up when it starts.
    XInternAtom (display.get(), "WM_PROTOCOLS", False);
    XInternAtom (display.get(), "WM_DELETE_WINDOW", False);
    XSync (display.get(), False);

    const struct
    {
        const char* how;
        int signal; // 0: the window's close request
    } quits[] = {
        { "closing the window", 0 },
        { "SIGTERM", SIGTERM },
        { "Ctrl-C (SIGINT)", SIGINT },
    };

    for (const auto& quit : quits)
    {
        SCOPED_TRACE (quit.how);
        const juce::TemporaryFile home;
        ASSERT_TRUE (home.getFile().createDirectory());

        // Powerful, and an attribute of the user's own that must survive.
        juce::XmlElement document ("settings");
        document.setAttribute ("mode", "0.3333");
        document.setAttribute ("projectnote", "kept");
        writeSettings (home.getFile(), document);

        Program program (home.getFile());
        ASSERT_GT (program.getPid(), 0);

        // The program maps its window first and sizes it to the plug-in's
        // window a moment later: wait for both.
        Window window = 0;
        XWindowAttributes attributes {};
        auto isFullSize = [&] { return attributes.width >= 250 && attributes.height >= 250; };

        for (auto waited = 0ms; waited < startTimeout && ! (window != 0 && isFullSize()); waited += 100ms)
        {
            std::this_thread::sleep_for (100ms);
            window = findWindowOf (display.get(), program.getPid());

            if (window != 0 && XGetWindowAttributes (display.get(), window, &attributes) == 0)
                attributes = {};
        }

        ASSERT_NE (window, 0u) << "no window shown";
        // The plug-in's window with the program's title bar.
        EXPECT_GE (attributes.width, 250);
        EXPECT_GE (attributes.height, 250);

        int exitStatus = -1;

        if (quit.signal == 0)
        {
            // While it starts, the program may put a new window in place of
            // the first one, which then never sees the request: like a user,
            // ask the window it shows now, again, until it has ended.
            for (auto waited = 0ms; waited < quitTimeout && ! program.hasExited(); waited += closeRetry)
            {
                if (const auto shown = findWindowOf (display.get(), program.getPid()); shown != 0)
                    askToClose (display.get(), shown);

                exitStatus = program.waitForExit (closeRetry);
            }
        }
        else
        {
            kill (program.getPid(), quit.signal);
            exitStatus = program.waitForExit();
        }

        EXPECT_EQ (exitStatus, 0) << program.getOutput();

        const auto saved = readSettingsDocument (home.getFile());
        ASSERT_NE (saved, nullptr) << settingsFile (home.getFile()).loadFileAsString();
        EXPECT_EQ (saved->getStringAttribute ("mode"), "0.3333");
        EXPECT_EQ (saved->getStringAttribute ("projectnote"), "kept");
        EXPECT_EQ (saved->getStringAttribute ("plugin"), "Tavrik Murlane");
    }
}
