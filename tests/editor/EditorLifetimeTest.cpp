// Opening and closing the window while audio runs and the host automates.
#include "EditorTestSupport.h"

#include <atomic>
#include <thread>

namespace
{

struct CountingListener : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool) override { ++gestures; }

    std::atomic<int> changes { 0 }, gestures { 0 };
};

TEST (EditorLifetime, OpeningAndClosingUnderLoadLeavesTheParameterAsTheHostSetIt)
{
    MurlaneAudioProcessor processor;
    auto& parameter = processor.getModeParameter();
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    CountingListener listener;
    parameter.addListener (&listener);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, automationWrites { 0 };
    std::atomic<float> lastWritten { parameter.get() };
    std::thread audio, automation;

    // Stops both threads however the test ends, so that a failed assertion
    // reports a failure instead of ending the program with threads running.
    struct StopAndJoin
    {
        std::atomic<bool>& running;
        std::thread &first, &second;

        ~StopAndJoin()
        {
            running = false;

            for (auto* t : { &first, &second })
                if (t->joinable())
                    t->join();
        }
    } stopAndJoin { running, audio, automation };

    audio = std::thread ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        while (running)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, 0.25f * std::sin ((float) (i + ch) * 0.05f));

            processor.processBlock (buffer, midi);
            ++blocks;
        }
    });

    automation = std::thread ([&] {
        const float values[] = { 0.0f, 0.15f, 0.5f, 1.0f / 3.0f, 0.9f, 0.22222222f };

        for (int i = 0; running; ++i)
        {
            const float v = values[i % 6];
            parameter.setValueNotifyingHost (v);
            lastWritten = v;
            ++automationWrites;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    for (int round = 0; round < 20; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> window (processor.createEditorIfNeeded());
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (processor.getActiveEditor(), window.get());

        auto& timer = static_cast<juce::Timer&> (dynamic_cast<MurlaneAudioProcessorEditor&> (*window));

        for (int t = 0; t < 5; ++t)
        {
            timer.timerCallback();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        if (round % 5 == 0)
            window->createComponentSnapshot (window->getLocalBounds());

        // What a format wrapper does when the window closes (JUCE 8 leaves
        // it to the wrapper; JUCE 7's editor also does it itself).
        processor.editorBeingDeleted (window.get());
        window.reset();
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
    }

    running = false;
    audio.join();
    automation.join();

    EXPECT_GT (blocks.load(), 0);

    // Only the automation wrote: the window added no change and no gesture of its own.
    EXPECT_EQ (listener.changes.load(), automationWrites.load());
    EXPECT_EQ (listener.gestures.load(), 0);
    EXPECT_EQ (parameter.get(), lastWritten.load());

    // The host's listener is still attached and nothing else is.
    parameter.setValueNotifyingHost (0.0f);
    EXPECT_EQ (listener.changes.load(), automationWrites.load() + 1);

    parameter.removeListener (&listener);
    processor.releaseResources();
}

} // namespace
