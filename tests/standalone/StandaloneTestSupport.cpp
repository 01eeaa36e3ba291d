#include "standalone/StandaloneTestSupport.h"

#include "plugin/Base64Block.h"
#include "support/SettingsDocuments.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xatom.h>

#include <algorithm>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace standalonetest
{
namespace
{
    std::string nameOf (const std::string& entry)
    {
        return entry.substr (0, entry.find ('='));
    }

    /** Other programs on the display (the window tests) close their windows at
        any moment, also between listing them and reading their properties:
        that window is then gone, which is no error here. Every other error is
        Xlib's as usual. */
    XErrorHandler xlibErrorHandler = nullptr;

    int ignoreVanishedWindows (Display* display, XErrorEvent* error)
    {
        if (error->error_code == BadWindow)
            return 0;

        return xlibErrorHandler (display, error);
    }
}

Program::Program (const juce::File& home, const std::vector<std::string>& environment, const std::vector<std::string>& unset,
                  const std::vector<std::string>& arguments)
    : logFile (home.getChildFile ("program.log"))
{
    // No JACK server is started on the program's behalf: one would outlive
    // the test. The settings stay under the test's home unless the test
    // names another place.
    std::vector<std::string> entries { "HOME=" + home.getFullPathName().toStdString(), "JACK_NO_START_SERVER=1" };
    entries.insert (entries.end(), environment.begin(), environment.end());

    std::vector<std::string> left { unset };
    left.push_back ("XDG_CONFIG_HOME");

    for (const auto& entry : entries)
        left.push_back (nameOf (entry));

    for (char** e = environ; *e != nullptr; ++e)
        if (std::find (left.begin(), left.end(), nameOf (*e)) == left.end())
            entries.emplace_back (*e);

    std::vector<char*> envp;

    for (auto& e : entries)
        envp.push_back (e.data());

    envp.push_back (nullptr);
    std::vector<std::string> words { MURLANE_STANDALONE_PROGRAM };
    words.insert (words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;

    for (auto& word : words)
        argv.push_back (word.data());

    argv.push_back (nullptr);

    // The program's output goes to a file of its own rather than to the
    // test's pipes, so that nothing it leaves running holds those open.
    const auto log = logFile.getFullPathName().toStdString();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);

    if (posix_spawn (&pid, MURLANE_STANDALONE_PROGRAM, &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;

    posix_spawn_file_actions_destroy (&actions);
}

Program::~Program()
{
    if (pid > 0 && ! exited)
    {
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
    }
}

int Program::waitForExit (std::chrono::milliseconds timeout)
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

std::unique_ptr<Display, decltype (&XCloseDisplay)> openDisplay (const char* name)
{
    std::unique_ptr<Display, decltype (&XCloseDisplay)> display (XOpenDisplay (name), &XCloseDisplay);

    if (display == nullptr)
        return display;

    if (xlibErrorHandler == nullptr)
        xlibErrorHandler = XSetErrorHandler (ignoreVanishedWindows);

    // A window manager makes these atoms before any program starts; a
    // program looks them up when it starts.
    XInternAtom (display.get(), "WM_PROTOCOLS", False);
    XInternAtom (display.get(), "WM_DELETE_WINDOW", False);
    XSync (display.get(), False);
    return display;
}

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

Window waitForWindow (Display* display, const Program& program)
{
    // The program maps its window first and sizes it to the plug-in's
    // window a moment later: wait for both.
    for (auto waited = 0ms; waited < startTimeout; waited += 100ms)
    {
        std::this_thread::sleep_for (100ms);
        const auto window = findWindowOf (display, program.getPid());
        XWindowAttributes attributes {};

        if (window != 0 && XGetWindowAttributes (display, window, &attributes) != 0 && attributes.width >= 250 && attributes.height >= 250)
            return window;
    }

    return 0;
}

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

void writeSettingsText (const juce::File& file, const juce::String& documentText)
{
    juce::XmlElement properties ("PROPERTIES");
    auto* value = properties.createNewChildElement ("VALUE");
    value->setAttribute ("name", "filterState");
    value->setAttribute ("val", documentText);

    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (properties.writeTo (file));
}

void writeSettings (const juce::File& file, const juce::XmlElement& document)
{
    writeSettingsText (file, murlane::test::settingsTextOf (document));
}

std::unique_ptr<juce::XmlElement> readSettingsDocument (const juce::File& file)
{
    const auto properties = juce::parseXML (file);

    if (properties == nullptr)
        return nullptr;

    for (auto* value : properties->getChildIterator())
    {
        if (value->getStringAttribute ("name") == "filterState")
        {
            // JUCE's decoding trusts the text; a damaged one the program left is no document.
            const auto text = value->getStringAttribute ("val");
            juce::MemoryBlock block;

            if (murlane::base64block::isIntact (text.toStdString()) && block.fromBase64Encoding (text))
                return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        }
    }

    return nullptr;
}
}
