#pragma once

// The standalone program's window: JUCE's standalone window around the
// plug-in's editor, with two changes to its frame (the editor inside is as
// in any host):
//
// - the title sits between the Options button and the title bar's own
//   buttons, smaller where it would not fit there at the usual size (JUCE
//   centres it over the whole bar, under the Options button);
// - while no audio device is open (no JACK server and the ALSA device busy,
//   for example), a line under the title bar says so, with a button to the
//   audio settings;
// - its Options menu has the switch "Reduce room noise" (the noise reduction
//   in front of the effect: StandaloneProcessor.h), kept in the settings
//   file beside the devices, not in the plug-in's settings.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <memory>

namespace murlane::standalone
{
class MurlaneStandaloneWindow : public juce::StandaloneFilterWindow,
                                private juce::Timer
{
public:
    MurlaneStandaloneWindow (const juce::String& title, juce::PropertySet* settings);
    ~MurlaneStandaloneWindow() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

#if JUCE_MAJOR_VERSION >= 8
    juce::BorderSize<int> getContentComponentBorder() const override;
#else
    juce::BorderSize<int> getContentComponentBorder() override;
#endif

    /** The text of the line shown while no audio device is open. */
    static constexpr const char* noDeviceText = "No audio device is open";

    /** The Options menu's switch of the noise reduction. */
    static constexpr const char* roomNoiseItem = "Reduce room noise";

private:
    class NoDeviceNotice;

    void timerCallback() override;
    void buttonClicked (juce::Button* button) override;
    void menuChosen (int item);
    bool reducesRoomNoise() const;
    void applyRoomNoiseSwitch();
    void showNoDeviceNotice (bool show);
    void paintTitleBar (juce::Graphics& g, int width, int height);

    std::unique_ptr<NoDeviceNotice> notice;
    bool showingNotice = false;
};
}
