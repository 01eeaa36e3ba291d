// The window as the user and the host drive it: writing the parameter,
// reading host changes back, reset, drag sensitivity, keyboard and accessibility.
#include "EditorTestSupport.h"

#include <dlfcn.h>

#include <functional>

using editortest::Mouse;
using editortest::OpenEditor;
using juce::ModifierKeys;

namespace
{

TEST (EditorWindow, EveryRequestGivesANewFixedSizeWindowForTheSameProcessor)
{
    MurlaneAudioProcessor processor;
    EXPECT_TRUE (processor.hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> first (processor.createEditor());
    std::unique_ptr<juce::AudioProcessorEditor> second (processor.createEditor());

    ASSERT_NE (dynamic_cast<MurlaneAudioProcessorEditor*> (first.get()), nullptr);
    ASSERT_NE (dynamic_cast<MurlaneAudioProcessorEditor*> (second.get()), nullptr);
    EXPECT_NE (first.get(), second.get());
    EXPECT_EQ (&first->processor, &processor);
    EXPECT_EQ (&second->processor, &processor);
    EXPECT_EQ (first->getWidth(), 250);
    EXPECT_EQ (first->getHeight(), 250);
    EXPECT_FALSE (first->isResizable());
}

TEST (EditorWindow, OpensShowingTheModeInForceBeforeTheFirstTimerTick)
{
    MurlaneAudioProcessor processor;
    auto& parameter = processor.getModeParameter();
    parameter.setValueNotifyingHost (1.0f / 9.0f);

    std::unique_ptr<juce::AudioProcessorEditor> window (processor.createEditor());
    auto& slider = dynamic_cast<MurlaneAudioProcessorEditor&> (*window).getModeSlider();
    EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "Gentle");

    // A drag right after opening moves on from the mode in force.
    Mouse mouse (slider);
    mouse.down();
    mouse.dragUpTo (45.0f);
    mouse.up();
    EXPECT_EQ (parameter.get(), 0.22222222f);
}

TEST_F (OpenEditor, StartsAtMediumWithItsLayoutAndItsTimerRunning)
{
    EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (10, 67, 230, 115));
    EXPECT_EQ (editor.getAmountLabel().getBounds(), juce::Rectangle<int> (10, 50, 230, 17));
    EXPECT_EQ (editor.getAmountLabel().getText(), "Amount");
    EXPECT_EQ (editor.getAmountLabel().getJustificationType(), juce::Justification::centred);

    EXPECT_NEAR (slider.getValue(), 2.0 / 9.0, 1e-12);
    EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "Medium");

    // The label and the slider draw through the editor's look and feel.
    EXPECT_NE (dynamic_cast<TavrikLookAndFeel*> (&editor.getLookAndFeel()), nullptr);
    EXPECT_EQ (&slider.getLookAndFeel(), &editor.getLookAndFeel());
    EXPECT_EQ (&editor.getAmountLabel().getLookAndFeel(), &editor.getLookAndFeel());

    EXPECT_TRUE (editor.isTimerRunning());
    EXPECT_EQ (editor.getTimerInterval(), 333);
    EXPECT_TRUE (host.values.empty());
}

TEST_F (OpenEditor, DraggingWritesEveryStepAndOnlyPositions)
{
    Mouse mouse (slider);

    mouse.down();
    mouse.dragUpTo (250.0f);
    mouse.up();

    EXPECT_EQ (parameter.get(), position (3));
    EXPECT_EQ (parameter.getCurrentValueAsText(), "Powerful");
    ASSERT_EQ (host.values.size(), 1u); // 2/9 straight to 1/3: one change
    EXPECT_EQ (host.values.back(), position (3));

    host.values.clear();
    mouse.down();
    mouse.dragUpTo (-300.0f);
    mouse.up();

    EXPECT_EQ (parameter.get(), 0.0f);
    EXPECT_EQ (parameter.getCurrentValueAsText(), "bypass");

    // 1/3 -> 2/9 -> 1/9 -> 0: each position the drag passed reached the host.
    const std::vector<float> expected { position (2), position (1), position (0) };
    EXPECT_EQ (host.values, expected);
    EXPECT_EQ (host.gestures, 0);
}

TEST_F (OpenEditor, DragSensitivityIsChosenWhenTheDragStarts)
{
    // Starting from "bypass", the boundaries to the next modes lie at 1/6, 1/2
    // and 5/6 of the travel: 41.7, 125 and 208.3 pixels at 250 pixels for the
    // whole range, ten times as far with Alt.
    struct Case
    {
        bool altAtStart;
        float pixels;
        int expectedIndex;
    };

    const Case cases[] = {
        { false, 40.0f, 0 },
        { false, 45.0f, 1 },
        { false, 200.0f, 2 },
        { false, 250.0f, 3 },
        { true, 400.0f, 0 },
        { true, 450.0f, 1 },
        { true, 2000.0f, 2 },
        { true, 2500.0f, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.altAtStart ? "Alt, " : "") << c.pixels << " pixels");
        hostSets (0.0f);

        const ModifierKeys keys = c.altAtStart ? ModifierKeys::altModifier : 0;
        Mouse mouse (slider);
        mouse.down (keys);
        EXPECT_EQ (slider.getMouseDragSensitivity(), c.altAtStart ? 2500 : 250);
        mouse.dragUpTo (c.pixels, keys);
        mouse.up();

        EXPECT_EQ (parameter.get(), position (c.expectedIndex));
    }
}

TEST_F (OpenEditor, AltPressedOrReleasedDuringADragChangesNothing)
{
    {
        SCOPED_TRACE ("Alt pressed half-way");
        hostSets (0.0f);
        Mouse mouse (slider);
        mouse.down();
        mouse.dragUpTo (20.0f);
        mouse.dragUpTo (45.0f, ModifierKeys::altModifier);
        mouse.up();
        EXPECT_EQ (slider.getMouseDragSensitivity(), 250);
        EXPECT_EQ (parameter.get(), position (1));
    }
    {
        SCOPED_TRACE ("Alt released half-way");
        hostSets (0.0f);
        Mouse mouse (slider);
        mouse.down (ModifierKeys::altModifier);
        mouse.dragUpTo (20.0f, ModifierKeys::altModifier);
        mouse.dragUpTo (450.0f);
        mouse.up();
        EXPECT_EQ (slider.getMouseDragSensitivity(), 2500);
        EXPECT_EQ (parameter.get(), position (1));
    }
}

TEST_F (OpenEditor, NoModifierKeySwitchesToVelocityDragging)
{
    // Velocity dragging would move by the speed of each step: one fast jump of
    // 45 pixels gives under a tenth of the travel and stays at "bypass".
    const ModifierKeys swapKeys[] = { ModifierKeys::ctrlAltCommandModifiers, ModifierKeys::ctrlModifier,
                                      ModifierKeys::commandModifier, ModifierKeys::altModifier };

    for (const auto keys : swapKeys)
    {
        hostSets (0.0f);
        Mouse mouse (slider);
        mouse.down();
        juce::ModifierKeys::currentModifiers = Mouse::pressed (keys);
        mouse.downPos = mouse.position;
        mouse.position.y -= 45.0f;
        slider.mouseDrag (mouse.event (mouse.position, Mouse::pressed (keys), 1, true));
        mouse.up();

        EXPECT_EQ (parameter.get(), position (1)) << "modifiers " << keys.getRawFlags();
    }
}

TEST_F (OpenEditor, DoubleClickAndCtrlClickResetToTheDefault)
{
    struct Case
    {
        const char* name;
        std::function<void (Mouse&)> gesture;
        bool resets;
    };

    const Case cases[] = {
        { "double-click", [] (Mouse& m) { m.doubleClick(); }, true },
        { "Ctrl-click", [] (Mouse& m) { m.click (ModifierKeys::ctrlModifier); }, true },
        { "Ctrl+Shift-click", [] (Mouse& m) { m.click (ModifierKeys::ctrlModifier | ModifierKeys::shiftModifier); }, false },
        { "Alt-click", [] (Mouse& m) { m.click (ModifierKeys::altModifier); }, false },
        { "plain click", [] (Mouse& m) { m.click ({}); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        hostSets (position (3));

        Mouse mouse (slider);
        c.gesture (mouse);

        if (c.resets)
        {
            EXPECT_EQ (parameter.get(), 0.22222222f);
            EXPECT_EQ (parameter.getCurrentValueAsText(), "Medium");
            EXPECT_EQ (host.values, std::vector<float> { 0.22222222f });
        }
        else
        {
            EXPECT_EQ (parameter.get(), position (3));
            EXPECT_TRUE (host.values.empty());
        }

        EXPECT_EQ (host.gestures, 0);
    }
}

TEST_F (OpenEditor, TimerShowsHostValuesWithoutWritingBack)
{
    struct Case
    {
        float hostValue;
        int shownIndex;
        const char* text;
    };

    const Case cases[] = {
        { 0.0f, 0, "bypass" },
        { 0.15f, 1, "Gentle" },       // between positions: the nearest
        { 0.5f / 9.0f, 1, "Gentle" }, // half-way: the upper one
        { 1.5f / 9.0f, 2, "Medium" },
        { 2.5f / 9.0f, 3, "Powerful" },
        { 0.5f, 3, "Powerful" }, // above the control's range: the top
        { 1.0f, 3, "Powerful" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "host value " << c.hostValue);
        parameter.setValueNotifyingHost (c.hostValue);
        host.values.clear();

        tick();

        EXPECT_NEAR (slider.getValue(), c.shownIndex / 9.0, 1e-12);
        EXPECT_EQ (slider.getTextFromValue (slider.getValue()), c.text);
        EXPECT_EQ (parameter.get(), c.hostValue); // kept as the host set it
        EXPECT_TRUE (host.values.empty());
    }
}

TEST_F (OpenEditor, ValueBoxCannotBeEdited)
{
    juce::Label* box = nullptr;

    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;

    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getText(), "Medium");
    EXPECT_FALSE (box->isEditableOnSingleClick());
    EXPECT_FALSE (box->isEditableOnDoubleClick());

    Mouse mouse (*box);
    mouse.doubleClick();
    EXPECT_EQ (box->getCurrentTextEditor(), nullptr);
    EXPECT_EQ (parameter.get(), 0.22222222f);
}

TEST_F (OpenEditor, KeyboardReachesTheKnobAndStepsThroughTheModes)
{
    juce::KeyboardFocusTraverser traverser;
    EXPECT_EQ (traverser.getDefaultComponent (&editor), &slider);

    EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (parameter.get(), position (3));

    EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (slider.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_EQ (parameter.get(), position (1));

    const std::vector<float> expected { position (3), position (2), position (1) };
    EXPECT_EQ (host.values, expected);
}

/** A bare X server without a window manager lacks some atoms that JUCE sets on
    a new window, and X's default error handler ends the process for that.
    JUCE's own applications ignore X errors; from here on, so does this one.
    (Errors arrive asynchronously, so the handler stays for the rest of the run.) */
void ignoreXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
    {
        if (auto setHandler = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });

        dlclose (x11);
    }
}

TEST_F (OpenEditor, AccessibilityClientsReadTheModeName)
{
    // Accessibility handlers exist only for components in a window.
    ignoreXErrors();
    editor.addToDesktop (0);
    ASSERT_TRUE (editor.isOnDesktop()) << "needs an X display; scripts/test.sh starts Xvfb when there is none";

    auto* handler = slider.getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider);

    auto* value = handler->getValueInterface();
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getCurrentValueAsString(), "Medium");
    EXPECT_NEAR (value->getRange().getInterval(), 1.0 / 9.0, 1e-12);

    hostSets (position (0));
    EXPECT_EQ (value->getCurrentValueAsString(), "bypass");

    // A screen reader that sets the value goes through the slider, and so writes the parameter.
    value->setValue (1.0 / 3.0);
    EXPECT_EQ (parameter.get(), position (3));
    EXPECT_EQ (value->getCurrentValueAsString(), "Powerful");

    editor.removeFromDesktop();
}

} // namespace
