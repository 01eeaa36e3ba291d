#pragma once

#include "editor/MurlaneAudioProcessorEditor.h"
#include "plugin/MurlaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace editortest
{

/** Stands in for the host: what JUCE's format wrappers hear from the processor. */
struct HostRecorder : juce::AudioProcessorListener
{
    explicit HostRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float newValue) override
    {
        values.push_back (newValue);
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }

    juce::AudioProcessor& processor;
    std::vector<float> values;
    int gestures = 0;
};

/** A processor with its window open, the way a host opens it. */
struct OpenEditor : ::testing::Test
{
    MurlaneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> window { processor.createEditorIfNeeded() };
    MurlaneAudioProcessorEditor& editor = dynamic_cast<MurlaneAudioProcessorEditor&> (*window);
    ParameterSlider& slider = editor.getModeSlider();
    juce::AudioParameterFloatTavrik& parameter = processor.getModeParameter();
    HostRecorder host { processor };

    ~OpenEditor() override
    {
        juce::ModifierKeys::currentModifiers = {};

        // Closed the way a format wrapper closes it.
        processor.editorBeingDeleted (window.get());
        window.reset();
    }

    /** One tick of the editor's 333 ms timer. */
    void tick()
    {
        static_cast<juce::Timer&> (editor).timerCallback();
    }

    /** The host sets the parameter and the window catches up. */
    void hostSets (float value)
    {
        parameter.setValueNotifyingHost (value);
        tick();
        host.values.clear();
    }

    static float position (int index) { return static_cast<float> (index / 9.0); }
};

/** Synthetic mouse input on a component, with JUCE's current modifier keys kept in step. */
struct Mouse
{
    explicit Mouse (juce::Component& c) : target (c) {}

    juce::MouseEvent event (juce::Point<float> pos, juce::ModifierKeys mods, int clicks, bool dragged) const
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &target, &target, now, downPos, now, clicks, dragged };
    }

    static juce::ModifierKeys pressed (juce::ModifierKeys keys)
    {
        return keys.withFlags (juce::ModifierKeys::leftButtonModifier);
    }

    void down (juce::ModifierKeys keys = {})
    {
        downPos = position = target.getLocalBounds().getCentre().toFloat();
        juce::ModifierKeys::currentModifiers = pressed (keys);
        target.mouseDown (event (position, pressed (keys), 1, false));
    }

    /** Moves to a point this many pixels above the press, in 5-pixel steps. */
    void dragUpTo (float pixelsAbove, juce::ModifierKeys keys = {})
    {
        juce::ModifierKeys::currentModifiers = pressed (keys);
        const float targetY = downPos.y - pixelsAbove;
        const float stepSize = targetY < position.y ? -5.0f : 5.0f;

        while (std::abs (targetY - position.y) > 5.0f)
        {
            position.y += stepSize;
            target.mouseDrag (event (position, pressed (keys), 1, true));
        }

        position.y = targetY;
        target.mouseDrag (event (position, pressed (keys), 1, true));
    }

    void up()
    {
        target.mouseUp (event (position, juce::ModifierKeys::currentModifiers, 1, position != downPos));
        juce::ModifierKeys::currentModifiers = {};
    }

    void click (juce::ModifierKeys keys)
    {
        down (keys);
        up();
    }

    /** The sequence JUCE delivers for a double-click: press, release, press, double-click, release. */
    void doubleClick()
    {
        click ({});
        juce::ModifierKeys::currentModifiers = pressed ({});
        target.mouseDown (event (position, pressed ({}), 2, false));
        target.mouseDoubleClick (event (position, pressed ({}), 2, false));
        up();
    }

    juce::Component& target;
    juce::Point<float> downPos, position;
};

} // namespace editortest
