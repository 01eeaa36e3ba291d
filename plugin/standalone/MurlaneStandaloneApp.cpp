// The standalone program: JUCE's standalone window around the plug-in's
// processor and editor, playing the audio input (the microphone) through the
// voice chain to the audio output, through ALSA or JACK.
//
// The application class is ours. JUCE's saves the plug-in's settings only
// when the window is closed or the desktop asks the program to quit; this one
// saves them whenever the program ends, so that Ctrl-C in a terminal (SIGINT)
// or SIGTERM, which this one also turns into an orderly quit, keep the mode
// the user chose. It answers --help and --version, keeps its settings where
// the XDG rules say (StandaloneSettings), and when it cannot start (no
// display to show its window on, for one) it says why in one line and ends
// with status 1 instead of taking the process down.

#include "plugin/PluginEntry.h"
#include "plugin/standalone/DisplayCheck.h"
#include "plugin/standalone/MurlaneStandaloneWindow.h"
#include "plugin/standalone/StandaloneProcessor.h"
#include "plugin/standalone/StandaloneSettings.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>

namespace
{
std::atomic<bool> terminationRequested { false };

extern "C" void noteTermination (int)
{
    terminationRequested = true;
}

/** How often the message thread looks for a termination request, in milliseconds. */
constexpr int terminationPollMilliseconds = 100;

void printUsage()
{
    std::printf ("Usage: murlane [--help] [--version]\n"
                 "\n"
                 "Runs the %s voice effect as a program: the audio input (the\n"
                 "microphone) goes through the effect to the audio output, through\n"
                 "ALSA or JACK. The window's knob chooses the mode; its Options button\n"
                 "chooses the audio devices and has the switch \"Reduce room noise\",\n"
                 "which takes the room's steady noise (hiss, hum, fans) out before the\n"
                 "effect (the voice then lags by about 20 ms more). The settings are\n"
                 "kept in $XDG_CONFIG_HOME/%s.settings (without XDG_CONFIG_HOME,\n"
                 "in ~/.config).\n",
                 JucePlugin_Name, JucePlugin_Name);
}
}

class MurlaneStandaloneApp : public juce::JUCEApplication,
                             private juce::Timer
{
public:
    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        const auto arguments = getCommandLineParameterArray();

        if (arguments.contains ("--help") || arguments.contains ("-h"))
        {
            printUsage();
            quit();
            return;
        }

        if (arguments.contains ("--version"))
        {
            std::printf ("murlane %s\n", JucePlugin_VersionString);
            quit();
            return;
        }

        if (arguments.size() > 0)
            return fail ("unknown argument '" + arguments[0] + "' (see --help)", 2);

        if (! murlane::standalone::hasDisplay())
            return fail ("no display to show the window on (is DISPLAY set, and the X server running?)");

        try
        {
            start();
        }
        catch (const std::exception& e)
        {
            fail (juce::String ("cannot start: ") + e.what());
        }
        catch (...)
        {
            fail ("cannot start");
        }
    }

    void shutdown() override
    {
        stopTimer();

        if (window != nullptr)
            window->pluginHolder->savePluginState();

        window = nullptr;

        if (settings != nullptr)
            settings->saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            // Let open dialogs close first.
            juce::Timer::callAfterDelay (terminationPollMilliseconds, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
            return;
        }

        quit();
    }

private:
    void start()
    {
        settings = murlane::standalone::StandaloneSettings::open();

        struct sigaction action = {};
        action.sa_handler = noteTermination;
        sigemptyset (&action.sa_mask);
        sigaction (SIGTERM, &action, nullptr);
        startTimer (terminationPollMilliseconds);

        // The window's processor: Murlane's, with the noise reduction in front.
        murlane::setProcessorMaker ([]() -> juce::AudioProcessor* { return new murlane::standalone::StandaloneProcessor(); });
        window = std::make_unique<murlane::standalone::MurlaneStandaloneWindow> (getApplicationName(), settings.get());
        window->setVisible (true);
    }

    /** Says why in one line on stderr and ends the program with this status. */
    void fail (const juce::String& reason, int status = 1)
    {
        std::fprintf (stderr, "murlane: %s\n", reason.toRawUTF8());
        window = nullptr;
        setApplicationReturnValue (status);
        quit();
    }

    void timerCallback() override
    {
        if (terminationRequested.exchange (false))
            systemRequestedQuit();
    }

    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<murlane::standalone::MurlaneStandaloneWindow> window;
};

START_JUCE_APPLICATION (MurlaneStandaloneApp)
