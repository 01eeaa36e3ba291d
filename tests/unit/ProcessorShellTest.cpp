// MurlaneAudioProcessor as a shell: identity, programs, MIDI, tail, the mode
// parameter, bus layouts, sample-rate plausibility and when a mode change
// takes effect.
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using juce::AudioChannelSet;
using murlane::test::sameBits;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
// 1/9 and 3/9 land on indices 1 (Gentle) and 3 (Powerful).
constexpr float gentle = 1.0f / 9.0f;
constexpr float powerful = 3.0f / 9.0f;

/** A stereo input stream and what a processor made of it. */
struct Stream
{
    // Fills both channels with seeded uniform noise scaled by amplitude.
    explicit Stream (int frames, unsigned int seed = 1, float amplitude = 0.5f)
        : input (2, frames), output (2, frames)
    {
        murlane::test::TestNoise noise (seed);

        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < 2; ++c)
                input.setSample (c, i, amplitude * noise.nextUniform());

        // The output starts as the input because run processes it in place; input stays untouched
        // as the reference.
        output.makeCopyOf (input);
    }

    /** Runs frames [start, end) of the stream through the processor in blocks. */
    void run (juce::AudioProcessor& processor, int start, int end, int blockSize = 4096)
    {
        // Each block is a view at offset start into output's own channel memory, not a copy, so
        // the processor writes straight into output; the last block may be shorter than blockSize.
        while (start < end)
        {
            const int n = juce::jmin (blockSize, end - start);
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, n);
            unittest::process (processor, block);
            start += n;
        }
    }

    juce::AudioBuffer<float> input, output;
};

void setMode (MurlaneAudioProcessor& processor, float value)
{
    unittest::setModeValue (processor, value);
}

//==============================================================================
TEST (ProcessorShell, IdentityProgramsMidiAndTail)
{
    MurlaneAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Tavrik Murlane");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // With one program, any other index is ignored and the current program stays 0.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Every index, in range or not, has an empty name, and renaming changes nothing.
    for (int index : { 0, 1, 3, -1 })
        EXPECT_TRUE (processor.getProgramName (index).isEmpty()) << index;

    processor.changeProgramName (0, "renamed");
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());

    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
}

TEST (ProcessorShell, HasOneModeParameterStandingAtMedium)
{
    MurlaneAudioProcessor processor;
    const auto& parameters = processor.getParameters();

    // Exactly one parameter, and it is the same object getModeParameter returns.
    ASSERT_EQ (parameters.size(), 1);
    auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[0]);
    ASSERT_NE (withId, nullptr);
    EXPECT_EQ (withId->getParameterID(), "mode");
    EXPECT_EQ (withId->getName (100), "Mode");
    EXPECT_EQ (withId, &processor.getModeParameter());
    // Before any block runs, the mode in force is the default, Medium at index 2, and the design
    // rate is 96000.
    EXPECT_EQ (processor.getModeIndexInForce(), 2);
    EXPECT_EQ (processor.getDesignSampleRate(), 96000.0);

    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST (ProcessorShell, AcceptsOnlyEqualMonoOrStereoLayouts)
{
    const auto mono = AudioChannelSet::mono();
    const auto stereo = AudioChannelSet::stereo();
    const auto surround = AudioChannelSet::create5point1();
    const auto disabled = AudioChannelSet::disabled();

    struct Case
    {
        const char* name;
        std::vector<AudioChannelSet> ins, outs;
        bool accepted;
    };
    const Case cases[] = {
        { "stereo/stereo", { stereo }, { stereo }, true },
        { "mono/mono", { mono }, { mono }, true },
        { "mono in, stereo out", { mono }, { stereo }, false },
        { "stereo in, mono out", { stereo }, { mono }, false },
        { "5.1/5.1", { surround }, { surround }, false },
        { "stereo in, 5.1 out", { stereo }, { surround }, false },
        { "no output bus", { stereo }, {}, false },
        { "disabled output", { stereo }, { disabled }, false },
        { "all disabled", { disabled }, { disabled }, false },
        { "stereo out, no input bus", {}, { stereo }, false },
        { "stereo out, disabled in", { disabled }, { stereo }, false },
    };

    MurlaneAudioProcessor processor;

    for (const auto& c : cases)
    {
        // An empty list leaves no bus of that direction in the layout.
        juce::AudioProcessor::BusesLayout layout;

        for (const auto& set : c.ins)
            layout.inputBuses.add (set);

        for (const auto& set : c.outs)
            layout.outputBuses.add (set);

        // Among these cases, a layout is accepted only where in and out are both mono or both
        // stereo; a missing or disabled bus is refused.
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted) << c.name;
    }
}

TEST (ProcessorShell, TakesOnlyPlausibleHostRates)
{
    struct Case
    {
        double hostRate, designRate;
    };
    // The cases bracket the plausible range: 999 and 10000000001 are refused, 999.5 and
    // 10000000000 are taken; NaN, infinity, zero and negative rates leave 96000.
    const Case cases[] = {
        { 999.0, 96000.0 },
        { 999.5, 999.5 },
        { 10000000001.0, 96000.0 },
        { 10000000000.0, 10000000000.0 },
        { std::numeric_limits<double>::quiet_NaN(), 96000.0 },
        { std::numeric_limits<double>::infinity(), 96000.0 },
        { 0.0, 96000.0 },
        { -48000.0, 96000.0 },
        { 44100.0, 44100.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("host rate " + std::to_string (c.hostRate));
        MurlaneAudioProcessor processor;
        setMode (processor, 0.0f);
        processor.setRateAndBufferSizeDetails (c.hostRate, 64);
        // Announcing a rate changes nothing yet.
        EXPECT_EQ (processor.getDesignSampleRate(), 96000.0);

        // The first frame runs a recalculation, which takes the host rate when it is plausible.
        unittest::processSilence (processor, 2, 64);
        EXPECT_EQ (processor.getDesignSampleRate(), c.designRate);
    }
}

TEST (ProcessorShell, NewHostRateReachesTheChainAtTheNextCounterWrap)
{
    MurlaneAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    unittest::processSilence (processor, 2, 64);
    ASSERT_EQ (processor.getDesignSampleRate(), 48000.0);

    // An implausible rate is ignored even when a recalculation runs; the
    // counter wraps before frame 65535.
    processor.setRateAndBufferSizeDetails (999.0, 512);
    // Brings the total to 65536 frames, so the wrap before frame 65535 has run.
    unittest::processSilence (processor, 2, 65536 - 64);
    EXPECT_EQ (processor.getDesignSampleRate(), 48000.0);

    // Preparing does not recalculate; the next wrap does. This pins the voice
    // processor's prepareToPlay, which does nothing; the base class's own
    // raises needsRecalculation (SampleDriver.RecalculatesFirstAndAtEveryCounterWrapAcrossBlocks
    // pins that one), and the voice processor replaces it on purpose: the
    // chain takes the host's rate at its next recalculation only.
    processor.setRateAndBufferSizeDetails (44100.0, 512);
    processor.prepareToPlay (44100.0, 512);
    // Frames 0 to 65535 are done; the next recalculation comes 65536 frames after the one before
    // frame 65535, that is before frame 131071, so 65535 more frames keep 48000 and one more
    // brings 44100.
    unittest::processSilence (processor, 2, 65535);
    EXPECT_EQ (processor.getDesignSampleRate(), 48000.0);
    unittest::processSilence (processor, 2, 1);
    EXPECT_EQ (processor.getDesignSampleRate(), 44100.0);
}

TEST (ProcessorShell, ModeAndRateInForceCanBeAskedWhileAudioRuns)
{
    // An editor or a host thread may ask while the audio thread recalculates
    // (run under ThreadSanitizer, this shows any race).
    MurlaneAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 64);
    std::atomic<bool> audioDone { false };

    std::thread audio ([&processor, &audioDone] {
        for (int block = 0; block < 500; ++block)
        {
            // Cycles through positions 0 to 9; the last block, 499, leaves position 9, which the
            // final check expects.
            setMode (processor, (float) (block % 10) / 9.0f);
            // Blocks of 64 frames, so the mode changes only between blocks.
            unittest::processSilence (processor, 2, 64, 64);
        }

        audioDone = true;
    });

    int strayIndices = 0, strayRates = 0;

    while (! audioDone)
    {
        const auto index = processor.getModeIndexInForce();
        const auto rate = processor.getDesignSampleRate();
        strayIndices += index < 0 || index > 9 ? 1 : 0;
        // A reader may only see 96000, before the first recalculation, or 48000 after it.
        strayRates += rate != 96000.0 && rate != 48000.0 ? 1 : 0;
    }

    audio.join();
    EXPECT_EQ (strayIndices, 0);
    EXPECT_EQ (strayRates, 0);
    EXPECT_EQ (processor.getModeIndexInForce(), 9);
    EXPECT_EQ (processor.getDesignSampleRate(), 48000.0);
}

TEST (ProcessorShell, BypassPassesInputThroughBitForBit)
{
    for (bool mono : { false, true })
    {
        SCOPED_TRACE (mono ? "mono" : "stereo");
        MurlaneAudioProcessor processor;

        if (mono)
        {
            ASSERT_TRUE (murlane::test::setLayout (processor, AudioChannelSet::mono(), AudioChannelSet::mono()));
        }

        setMode (processor, 0.0f);

        const int channels = mono ? 1 : 2;
        Stream stream (10000, 7, 10.0f);

        // Extremes that are still inside the input limits.
        stream.input.setSample (0, 3, -0.0f);
        stream.input.setSample (0, 4, 20.0f);
        stream.input.setSample (0, 5, -30.0f);
        stream.input.setSample (1, 5, -20.0f);
        stream.input.setSample (0, 6, 1.0e-30f);
        // Output is copied again so it carries these extremes before being processed in place.
        stream.output.makeCopyOf (stream.input);

        // The view holds only the first channels channels; in mono, channel 1 is never processed
        // and stays a copy of the input.
        juce::AudioBuffer<float> view (stream.output.getArrayOfWritePointers(), channels, 0, 10000);

        // 997-frame blocks; the last one is 10000 - 10 * 997 = 30 frames.
        for (int start = 0; start < 10000; start += 997)
        {
            juce::AudioBuffer<float> block (view.getArrayOfWritePointers(), channels, start, juce::jmin (997, 10000 - start));
            unittest::process (processor, block);
        }

        EXPECT_EQ (processor.getModeIndexInForce(), 0);
        int differing = 0;

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 10000; ++i)
                differing += sameBits (stream.input.getSample (c, i), stream.output.getSample (c, i)) ? 0 : 1;

        EXPECT_EQ (differing, 0);
    }
}

TEST (ProcessorShell, ParameterPositionSelectsTheModeInForce)
{
    struct Case
    {
        float value;
        int index;
    };
    // 0.5 / 9 sits at half a step and goes up to index 1; 0.5 gives 4.5 and index 5.
    const Case cases[] = {
        { 0.0f, 0 },
        { gentle, 1 },
        { 0.22222222f, 2 },
        { powerful, 3 },
        { 0.5f / 9.0f, 1 },
        { 0.5f, 5 },
        { 1.0f, 9 },
    };

    for (const auto& c : cases)
    {
        MurlaneAudioProcessor processor;
        setMode (processor, c.value);
        unittest::processSilence (processor, 2, 16);
        EXPECT_EQ (processor.getModeIndexInForce(), c.index) << "value " << c.value;
    }

    // The unnamed positions run the chain with the same (neutral) settings.
    Stream five (2048), nine (2048);

    // Positions 5 and 9 have no name; each stream runs through its own fresh processor.
    for (auto [stream, value] : { std::pair { &five, 0.5f }, std::pair { &nine, 1.0f } })
    {
        MurlaneAudioProcessor processor;
        setMode (processor, value);
        stream->run (processor, 0, 2048);
    }

    int sameAsNine = 0, sameAsInput = 0;

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2048; ++i)
        {
            sameAsNine += sameBits (five.output.getSample (c, i), nine.output.getSample (c, i)) ? 1 : 0;
            sameAsInput += sameBits (five.output.getSample (c, i), five.input.getSample (c, i)) ? 1 : 0;
        }

    // Every sample at position 5 matches position 9, while fewer than 10 of the 4096 match the
    // input.
    EXPECT_EQ (sameAsNine, 2 * 2048);
    EXPECT_LT (sameAsInput, 10) << "the chain does not seem to run";
}

TEST (ProcessorShell, ModeChangeTakesEffectOnTheFrameAfterItIsSeen)
{
    // The change is seen by the first frame after setValue. Where the counter
    // wraps, the recalculation before that very frame already reads the new
    // value, so the switch happens one frame earlier.
    struct Case
    {
        const char* name;
        float from, to;
        int lead, switchFrame;
    };
    // Worked: with lead 1000 the first frame after setValue is 1000 and the switch is at 1001;
    // with lead 65535 the recalculation before frame 65535 reads the new value, so the switch is
    // at 65535.
    const Case cases[] = {
        { "bypass to Gentle in an ordinary frame", 0.0f, gentle, 1000, 1001 },
        { "bypass to Gentle where the counter wraps", 0.0f, gentle, 65535, 65535 },
        { "Gentle to bypass in an ordinary frame", gentle, 0.0f, 1000, 1001 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int total = c.lead + 256;
        Stream stream (total);

        MurlaneAudioProcessor processor;
        processor.setRateAndBufferSizeDetails (48000.0, 4096);
        setMode (processor, c.from);
        stream.run (processor, 0, c.lead);
        setMode (processor, c.to);
        stream.run (processor, c.lead, total);

        // The Gentle stretch must be what a processor that was in Gentle all
        // along makes of it; the bypass stretch must be the input.
        const bool gentleFirst = c.from == gentle;
        // The Gentle stretch is [0, switchFrame) when leaving Gentle and [switchFrame, total) when
        // entering it.
        const int gentleStart = gentleFirst ? 0 : c.switchFrame;
        const int gentleEnd = gentleFirst ? c.switchFrame : total;

        Stream reference (total);
        reference.input.makeCopyOf (stream.input);
        reference.output.makeCopyOf (stream.input);
        MurlaneAudioProcessor gentleAllAlong;
        gentleAllAlong.setRateAndBufferSizeDetails (48000.0, 4096);
        setMode (gentleAllAlong, gentle);
        // The reference runs only over the Gentle stretch, from a fresh processor, so after a
        // switch from bypass the output must equal a fresh Gentle start at that frame.
        reference.run (gentleAllAlong, gentleStart, gentleEnd);

        int wrongFrames = 0, firstWrong = -1;

        for (int i = 0; i < total; ++i)
        {
            const bool inGentle = i >= gentleStart && i < gentleEnd;
            // Outside the Gentle stretch the output must be the input, bit for bit.
            const auto& expected = inGentle ? reference.output : stream.input;
            const bool right = sameBits (stream.output.getSample (0, i), expected.getSample (0, i))
                && sameBits (stream.output.getSample (1, i), expected.getSample (1, i));

            // firstWrong is set only on the first mismatch, when the post-incremented count was
            // still 0.
            if (! right && wrongFrames++ == 0)
                firstWrong = i;
        }

        EXPECT_EQ (wrongFrames, 0) << "first wrong frame " << firstWrong;
        EXPECT_EQ (processor.getModeIndexInForce(), c.to == gentle ? 1 : 0);
    }
}

TEST (ProcessorShell, ValueThatIsNotANumberKeepsTheModeInForce)
{
    // A host can push NaN through setValue. The processor must keep its mode,
    // through recalculations at counter wraps too, and produce the same
    // output as one that never saw the NaN.
    struct Case
    {
        const char* name;
        bool setFirst;
        float first;
        int lead;
        int expectedIndex;
    };
    // A fresh processor keeps the default Medium (2); one set to Powerful keeps 3.
    const Case cases[] = {
        { "fresh processor", false, 0.0f, 0, 2 },
        { "running in Powerful", true, powerful, 1000, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The 70000 frames after the NaN span at least one counter wrap of 65536 frames.
        const int total = c.lead + 70000;
        Stream stream (total), reference (total);

        MurlaneAudioProcessor processor, unaffected;

        for (auto* p : { &processor, &unaffected })
        {
            p->setRateAndBufferSizeDetails (44100.0, 4096);

            if (c.setFirst)
                setMode (*p, c.first);
        }

        stream.run (processor, 0, c.lead);
        setMode (processor, nan);
        // The parameter does store the NaN; it is the processor that must disregard it.
        ASSERT_TRUE (std::isnan (processor.getModeParameter().get()));
        stream.run (processor, c.lead, total);

        // The reference stream has the same length and seed and runs through a processor that
        // never saw the NaN.
        reference.run (unaffected, 0, total);

        EXPECT_EQ (processor.getModeIndexInForce(), c.expectedIndex);
        int wrong = 0;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < total; ++i)
            {
                const float y = stream.output.getSample (ch, i);
                // A sample counts as wrong if it is not finite or its bits differ from the
                // reference.
                wrong += (std::isfinite (y) && sameBits (y, reference.output.getSample (ch, i))) ? 0 : 1;
            }

        EXPECT_EQ (wrong, 0);

        // A number again is a change again.
        setMode (processor, gentle);
        // Two frames: the first sees the change, the second runs in the new mode.
        unittest::processSilence (processor, 2, 2);
        EXPECT_EQ (processor.getModeIndexInForce(), 1);
    }
}

} // namespace
