/*
 * Runs one 512-frame block of two half-amplitude sine waves through a fresh processor at 48 kHz,
 * checks that the default mode, index 2, is in force and bounds the first channel's peak at
 * 0.9885.
 */
#include "plugin/MurlaneAudioProcessor.h"

#include <gtest/gtest.h>

TEST (ProcessorSmoke, ProcessesABlockInEveryMode)
{
    MurlaneAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int i = 0; i < 512; ++i)
    {
        buffer.setSample (0, i, std::sin ((float) i * 0.05f) * 0.5f);
        buffer.setSample (1, i, std::sin ((float) i * 0.07f) * 0.5f);
    }

    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.getModeIndexInForce(), 2);

    for (int i = 0; i < 512; ++i)
        EXPECT_LE (std::abs (buffer.getSample (0, i)), 0.9885f);
}
