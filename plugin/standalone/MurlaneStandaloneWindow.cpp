/*
 * Subclasses JUCE's standalone window to change its frame, not the editor inside it. A timer
 * checks the device manager every 500 ms and shows or hides a notice strip under the title bar;
 * the content border grows by the strip's height, so the window grows and the editor keeps its
 * size. The Options button builds JUCE's menu plus a room-noise switch. The switch's value is kept
 * in the holder's settings and pushed to the StandaloneProcessor after every menu choice. paint()
 * draws the title bar itself, fitting the title between the Options button and the bar's own
 * buttons.
 */
#include "plugin/standalone/MurlaneStandaloneWindow.h"
#include "plugin/standalone/StandaloneProcessor.h"
#include "plugin/standalone/StandaloneSettings.h"

namespace murlane::standalone
{
namespace
{
    /** How often the window looks whether an audio device is open, in milliseconds. */
    constexpr int deviceCheckMilliseconds = 500;

    /** Room between the title and the buttons beside it, in pixels. */
    constexpr int titleGap = 6;

    /** The Options menu's items: JUCE's four (its numbers), and the switch. */
    enum MenuItem
    {
        // menuChosen hands every item but the switch to JUCE's handleMenuResult, which reads them
        // by these numbers.
        audioSettingsItem = 1,
        saveStateItem = 2,
        loadStateItem = 3,
        resetStateItem = 4,
        roomNoiseSwitchItem = 5
    };

    // JUCE 8 builds fonts from FontOptions; earlier versions take the height directly.
    juce::Font titleFont (float height)
    {
#if JUCE_MAJOR_VERSION >= 8
        return juce::Font (juce::FontOptions (height));
#else
        return juce::Font (height);
#endif
    }

    float widthOf (const juce::Font& font, const juce::String& text)
    {
#if JUCE_MAJOR_VERSION >= 8
        return juce::GlyphArrangement::getStringWidth (font, text);
#else
        return font.getStringWidthFloat (text);
#endif
    }
}

//==============================================================================
/** The line under the title bar while no audio device is open: drawn like
    JUCE's own notice of a muted input, with a button to the audio settings. */
class MurlaneStandaloneWindow::NoDeviceNotice : public juce::Component
{
public:
    // Used both to place the notice and to widen the content border, so the two always agree.
    static constexpr int height = 30;

    explicit NoDeviceNotice (std::function<void()> openSettings)
    {
        setOpaque (true);
        text.setText (noDeviceText, juce::dontSendNotification);
        text.setColour (juce::Label::textColourId, juce::Colours::black);
        settingsButton.onClick = std::move (openSettings);
        addAndMakeVisible (text);
        addAndMakeVisible (settingsButton);
    }

    void paint (juce::Graphics& g) override
    {
        auto area = getLocalBounds();
        // A one-pixel darker line along the bottom edge, and the light fill above it.
        g.setColour (juce::Colours::darkgoldenrod);
        g.fillRect (area.removeFromBottom (1));
        g.setColour (juce::Colours::lightgoldenrodyellow);
        g.fillRect (area);
    }

    void resized() override
    {
        // A 5-pixel inset; the button takes 70 pixels on the right and the label gets the rest.
        auto area = getLocalBounds().reduced (5);
        settingsButton.setBounds (area.removeFromRight (70));
        text.setBounds (area);
    }

private:
    juce::Label text;
    juce::TextButton settingsButton { "Settings..." };
};

//==============================================================================
MurlaneStandaloneWindow::MurlaneStandaloneWindow (const juce::String& title, juce::PropertySet* settings)
    : StandaloneFilterWindow (title,
                              juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                              settings,
                              false)
{
    notice = std::make_unique<NoDeviceNotice> ([this] { pluginHolder->showAudioSettingsDialog(); });
    // Added hidden; only showNoDeviceNotice makes it visible.
    Component::addChildComponent (*notice);
    // Gives the holder's freshly made processor the switch's stored value.
    applyRoomNoiseSwitch();
    // One check now, so a missing device shows at once rather than after the first 500 ms.
    timerCallback();
    startTimer (deviceCheckMilliseconds);
}

MurlaneStandaloneWindow::~MurlaneStandaloneWindow()
{
    stopTimer();
}

#if JUCE_MAJOR_VERSION >= 8
juce::BorderSize<int> MurlaneStandaloneWindow::getContentComponentBorder() const
#else
juce::BorderSize<int> MurlaneStandaloneWindow::getContentComponentBorder()
#endif
{
    auto border = StandaloneFilterWindow::getContentComponentBorder();
    // For example, a base top of 26 becomes 56 while the notice shows.
    border.setTop (border.getTop() + (showingNotice ? NoDeviceNotice::height : 0));
    return border;
}

void MurlaneStandaloneWindow::resized()
{
    StandaloneFilterWindow::resized();

    if (notice != nullptr)
    {
        // Uses the base class's border, not this class's: the notice fills the 30 pixels this
        // class adds below the title bar.
        const auto border = StandaloneFilterWindow::getContentComponentBorder();
        notice->setBounds (border.getLeft(), border.getTop(), getWidth() - border.getLeftAndRight(), NoDeviceNotice::height);
    }
}

void MurlaneStandaloneWindow::timerCallback()
{
    auto* device = pluginHolder->deviceManager.getCurrentAudioDevice();
    // A device that exists but failed to open counts as none.
    showNoDeviceNotice (device == nullptr || ! device->isOpen());
}

//==============================================================================
void MurlaneStandaloneWindow::buttonClicked (juce::Button* button)
{
    // JUCE's menu, with the switch below it.
    juce::PopupMenu menu;
    menu.addItem (audioSettingsItem, TRANS ("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem (saveStateItem, TRANS ("Save current state..."));
    menu.addItem (loadStateItem, TRANS ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (resetStateItem, TRANS ("Reset to default state"));
    menu.addSeparator();
    // Ticked while the stored setting is on.
    menu.addItem (roomNoiseSwitchItem, roomNoiseItem, true, reducesRoomNoise());

    // The menu is asynchronous, so the window may be gone when it closes; the SafePointer catches
    // that, and item 0 means the menu was dismissed.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (button),
                        [safe = juce::Component::SafePointer<MurlaneStandaloneWindow> (this)] (int item) {
                            if (safe != nullptr && item != 0)
                                safe->menuChosen (item);
                        });
}

void MurlaneStandaloneWindow::menuChosen (int item)
{
    if (item != roomNoiseSwitchItem)
    {
        handleMenuResult (item);

        // Resetting makes a new processor, which starts with the switch off.
        applyRoomNoiseSwitch();
        return;
    }

    // Without a settings object nothing is stored, and reducesRoomNoise then stays false.
    if (auto* settings = pluginHolder->settings.get())
        settings->setValue (StandaloneSettings::roomNoiseKey, ! reducesRoomNoise());

    applyRoomNoiseSwitch();
}

bool MurlaneStandaloneWindow::reducesRoomNoise() const
{
    // False when there are no settings or the key was never written.
    const auto* settings = pluginHolder->settings.get();
    return settings != nullptr && settings->getBoolValue (StandaloneSettings::roomNoiseKey, false);
}

void MurlaneStandaloneWindow::applyRoomNoiseSwitch()
{
    // Does nothing while the holder's processor is of another type.
    if (auto* processor = dynamic_cast<StandaloneProcessor*> (pluginHolder->processor.get()))
        processor->setRoomNoiseReduction (reducesRoomNoise());
}

void MurlaneStandaloneWindow::showNoDeviceNotice (bool show)
{
    // The timer calls this every 500 ms; returning early keeps the window from resizing on every
    // tick.
    if (show == showingNotice)
        return;

    showingNotice = show;
    notice->setVisible (show);

    // The window grows or shrinks by the notice; the content keeps its size.
    if (auto* content = getContentComponent())
        setContentComponentSize (content->getWidth(), content->getHeight());

    // Places the notice in the new border.
    resized();
}

//==============================================================================
void MurlaneStandaloneWindow::paint (juce::Graphics& g)
{
    // As DocumentWindow paints itself, but with a title bar of our own.
    ResizableWindow::paint (g);

    const auto bar = getTitleBarArea();

    // A window without a title bar gets no title painting.
    if (bar.isEmpty())
        return;

    // Clips to the bar and moves the origin there, so paintTitleBar draws from (0, 0); the saved
    // state undoes both afterwards.
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (bar);
    g.setOrigin (bar.getPosition());
    paintTitleBar (g, bar.getWidth(), bar.getHeight());
}

void MurlaneStandaloneWindow::paintTitleBar (juce::Graphics& g, int width, int height)
{
    auto background = findColour (juce::ResizableWindow::backgroundColourId);
    auto textColour = juce::Colours::white;

    // Only a LookAndFeel_V4 supplies a colour scheme; any other keeps the window background and
    // white text.
    if (auto* v4 = dynamic_cast<juce::LookAndFeel_V4*> (&getLookAndFeel()))
    {
        background = v4->getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground);
        textColour = v4->getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::defaultText);
    }

    g.fillAll (background);

    // The space between the Options button (the window's one text button)
    // and the title bar's own buttons.
    int left = titleGap, right = width - titleGap;

    // Only text buttons lying in the bar (above its height) push the left edge; an Options button
    // ending at x = 80 gives left = 86.
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->isVisible() && button->getY() < height)
            left = std::max (left, button->getRight() + titleGap);

    for (auto* button : { getMinimiseButton(), getMaximiseButton(), getCloseButton() })
        if (button != nullptr && button->isVisible())
            right = std::min (right, button->getX() - titleGap);

    // With no room left, the bar keeps only its background.
    if (right <= left)
        return;

    // JUCE's size for the title, smaller when it would not fit.
    auto font = titleFont ((float) height * 0.65f);
    const auto textWidth = widthOf (font, getName());

    // Shrinks in proportion: with a 26-pixel bar the font is 16.9; a 200-pixel title in 150 pixels
    // of room gives 16.9 × 150 / 200 ≈ 12.7.
    if (textWidth > (float) (right - left))
        font = titleFont (font.getHeight() * (float) (right - left) / textWidth);

    g.setFont (font);
    g.setColour (textColour);
    // The last argument lets JUCE end the text with an ellipsis if it still overflows.
    g.drawText (getName(), left, 0, right - left, height, juce::Justification::centred, true);
}
}
