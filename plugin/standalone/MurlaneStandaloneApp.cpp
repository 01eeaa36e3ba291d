// The standalone program: JUCE's standalone window around the plug-in's
// processor and editor, playing the audio input (the microphone) through the
// voice chain to the audio output, through ALSA or JACK.
//
// The application class is ours for two reasons. JUCE's saves the plug-in's
// settings only when the window is closed or the desktop asks the program to
// quit; this one saves them whenever the program ends, so that Ctrl-C in a
// terminal (SIGINT) or SIGTERM, which this one also turns into an orderly
// quit, keep the mode the user chose. And it answers --help and --version.
//
// Settings: ~/.config/Tavrik Murlane.settings (JUCE's property file: the audio
// device set-up, the window position and the plug-in's settings document).

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <atomic>
#include <csignal>
#include <cstdio>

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
                 "chooses the audio devices. The settings are kept in\n"
                 "~/.config/%s.settings.\n",
                 JucePlugin_Name, JucePlugin_Name);
}
}

class MurlaneStandaloneApp : public juce::JUCEApplication,
                             private juce::Timer
{
public:
    MurlaneStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "~/.config";
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override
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
        {
            std::fprintf (stderr, "murlane: unknown argument '%s' (see --help)\n", commandLine.toRawUTF8());
            setApplicationReturnValue (2);
            quit();
            return;
        }

        struct sigaction action = {};
        action.sa_handler = noteTermination;
        sigemptyset (&action.sa_mask);
        sigaction (SIGTERM, &action, nullptr);
        startTimer (terminationPollMilliseconds);

        window = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(),
                                                                 juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                                                 appProperties.getUserSettings(),
                                                                 false);
        window->setVisible (true);
    }

    void shutdown() override
    {
        stopTimer();

        if (window != nullptr)
            window->pluginHolder->savePluginState();

        window = nullptr;
        appProperties.saveIfNeeded();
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
    void timerCallback() override
    {
        if (terminationRequested.exchange (false))
            systemRequestedQuit();
    }

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};

START_JUCE_APPLICATION (MurlaneStandaloneApp)
