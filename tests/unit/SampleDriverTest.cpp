// Behaviour of the sample driver in AudioProcessorTavrik: input limits, the
// frame counter and scheduled recalculation, channel handling, the denormal
// mode for the block, and the oversampling branch around the frame loop.
#include "support/BusLayouts.h"
#include "support/SameBits.h"
#include "support/TestProcessorBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#if JUCE_INTEL
#include <xmmintrin.h>
#endif

namespace
{

using juce::AudioChannelSet;
using juce::StereoSample;
using murlane::test::sameBits;

// NaN and the infinities feed the limiter cases below: left is held to -30..20 and right to
// -20..20, and NaN lands on the lower bound of each range, so a NaN frame reaches the hook as
// (-30, -20).
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Output of the probe's per-sample hook: exact powers of two, so every
// expected output is exact, and left and right are told apart.
constexpr float leftGain = 0.5f;
// Left and right use different gains, so an output written from the wrong member shows up as a
// wrong value.
constexpr float rightGain = 0.25f;

/** A processor whose hooks record what they see. */
class DriverProbe final : public murlane::test::TestProcessorBase
{
public:
    const juce::String getName() const override { return "DriverProbe"; }

    // Records framesProcessed at the time of the call, so each entry is the index of the frame
    // this recalculation came before. Raising needsRecalculation here checks that a flag set
    // inside recalculate itself is honoured on the next frame rather than cleared by it.
    void recalculate() override
    {
        recalculatedBefore.push_back (framesProcessed);
        log ('R');
        noteFloatingPointMode();

        if (raiseInRecalculateBefore == framesProcessed)
            needsRecalculation = true;
    }

    // Stores the input the driver passes in, which has already been limited. It may raise the
    // flag, counts the frame, and returns the input scaled by the two gains, which the driver
    // writes back into the buffer.
    StereoSample processStereoSample (StereoSample input) override
    {
        if (recordInputs)
            inputs.push_back (input);

        log ('P');
        noteFloatingPointMode();

        // The flag is raised before the counter moves on, so a raise at frame 10 is expected to
        // give a recalculation before frame 11.
        if (raiseInProcessAt == framesProcessed)
            needsRecalculation = true;

        // The increment comes after the checks, so inside the hook framesProcessed is the index of
        // the current frame.
        ++framesProcessed;
        return { input.left * leftGain, input.right * rightGain };
    }

    // Logs the frame count the driver announces for the block. At factor 2 this is twice the
    // host's sample count.
    void beginBlock (juce::AudioBuffer<float>& buffer, int processingFrameCount) override
    {
        beginBlockCounts.push_back (processingFrameCount);
        log ('B');
        noteFloatingPointMode();

        // What the hook sees of channel 1 before any frame is processed.
        channel1PeakAtBeginBlock = buffer.getNumChannels() > 1 && buffer.getNumSamples() > 0
            ? buffer.getMagnitude (1, 0, buffer.getNumSamples())
            : 0.0f;
    }

    // Sets the base class's oversamplingFactor; the tests show nothing is built until the next
    // block runs.
    void setFactor (int factor) { oversamplingFactor = factor; }
    // Null at factor 1 from the start. After a block at a higher factor it points at the
    // oversampler that block built.
    juce::dsp::Oversampling<float>* getOversampler() const { return oversampler.get(); }

    // Runs a block through processBlock with an empty MIDI buffer.
    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processBlock (buffer, midi);
    }

    // Tests that run hundreds of thousands of frames set this false, so neither inputs nor events
    // grows with every frame.
    bool recordInputs = true;
    std::vector<StereoSample> inputs;
    std::vector<juce::int64> recalculatedBefore; // frame index the recalculation preceded
    std::vector<int> beginBlockCounts;
    std::string events;
    juce::int64 framesProcessed = 0;
    // -1 means never, because framesProcessed starts at 0 and only grows.
    juce::int64 raiseInProcessAt = -1;
    juce::int64 raiseInRecalculateBefore = -1;
    // -1 until beginBlock runs, so "never ran" can be told apart from "saw a silent channel".
    float channel1PeakAtBeginBlock = -1.0f;
    // Starts true and is ANDed at every hook, so a single hook that runs without both bits set
    // leaves it false for good.
    bool hooksAlwaysSawFlushToZero = true;

private:
    void log (char event)
    {
        if (recordInputs)
            events += event;
    }

    void noteFloatingPointMode()
    {
#if JUCE_INTEL
        constexpr unsigned int ftzAndDaz = 0x8040;
        // Both bits of the mask must be set in MXCSR. On non-Intel builds nothing is read and the
        // flag stays true.
        hooksAlwaysSawFlushToZero = hooksAlwaysSawFlushToZero && (_mm_getcsr() & ftzAndDaz) == ftzAndDaz;
#endif
    }
};

// Every channel is filled explicitly, so each sample starts with a known value (0 by default).
juce::AudioBuffer<float> makeBuffer (int channels, int frames, float fill = 0.0f)
{
    juce::AudioBuffer<float> buffer (channels, frames);

    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), fill, frames);

    return buffer;
}

//==============================================================================
TEST (SampleDriver, LimitsInputSamplesBeforeTheHookSeesThem)
{
    struct Case
    {
        float left, right, expectedLeft, expectedRight;
    };
    // Each case is one frame: (input left, input right, expected limited left, expected limited
    // right). For example, -25 stays -25 on the left but becomes -20 on the right, and -0.0 must
    // keep its sign.
    const Case cases[] = {
        { 25.0f, 25.0f, 20.0f, 20.0f },
        { -25.0f, -25.0f, -25.0f, -20.0f },
        { -35.0f, -35.0f, -30.0f, -20.0f },
        { nan, nan, -30.0f, -20.0f },
        { inf, inf, 20.0f, 20.0f },
        { -inf, -inf, -30.0f, -20.0f },
        { 20.0f, -20.0f, 20.0f, -20.0f },
        { -30.0f, -19.5f, -30.0f, -19.5f },
        { 0.3f, -0.0f, 0.3f, -0.0f },
    };
    const int n = (int) std::size (cases);

    DriverProbe probe;
    auto buffer = makeBuffer (2, n);

    for (int i = 0; i < n; ++i)
    {
        buffer.setSample (0, i, cases[i].left);
        buffer.setSample (1, i, cases[i].right);
    }

    probe.process (buffer);
    ASSERT_EQ ((int) probe.inputs.size(), n);

    for (int i = 0; i < n; ++i)
    {
        SCOPED_TRACE ("case " + std::to_string (i));
        // sameBits is used instead of EXPECT_EQ because EXPECT_EQ cannot tell -0.0 from 0.0 and
        // never matches NaN.
        EXPECT_TRUE (sameBits (probe.inputs[(size_t) i].left, cases[i].expectedLeft)) << probe.inputs[(size_t) i].left;
        EXPECT_TRUE (sameBits (probe.inputs[(size_t) i].right, cases[i].expectedRight)) << probe.inputs[(size_t) i].right;
        // The buffer is overwritten in place with the hook's return value: the limited input times
        // the channel's gain.
        EXPECT_TRUE (sameBits (buffer.getSample (0, i), cases[i].expectedLeft * leftGain));
        EXPECT_TRUE (sameBits (buffer.getSample (1, i), cases[i].expectedRight * rightGain));
    }
}

TEST (SampleDriver, RecalculatesFirstAndAtEveryCounterWrapAcrossBlocks)
{
    DriverProbe probe;
    probe.recordInputs = false;

    // Odd block sizes, so the wraps fall inside blocks, and a prepare in the
    // middle: it raises the flag but leaves the counter running.
    //
    // The prepare here is the base class's own (DriverProbe keeps it), which
    // raises needsRecalculation and stores the block size for the
    // oversampler. The voice processor replaces it with one that does
    // nothing, so that a new host rate waits for the next counter wrap;
    // ProcessorShell.NewHostRateReachesTheChainAtTheNextCounterWrap pins that.
    // Both are meant: the base serves processors that oversample.
    constexpr int blockSize = 1001;
    // 201608 frames in blocks of 1001 takes 202 blocks, so the loop runs into a fourth counter
    // period.
    constexpr juce::int64 totalFrames = 3 * 65536 + 5000;
    // 70 × 1001 = 70070 is a block boundary, since done advances in steps of blockSize, so the
    // equality check below matches exactly.
    constexpr juce::int64 prepareAfter = 70 * blockSize;

    auto buffer = makeBuffer (2, blockSize, 0.125f);

    for (juce::int64 done = 0; done < totalFrames; done += blockSize)
    {
        if (done == prepareAfter)
            probe.prepareToPlay (44100.0, 256);

        probe.process (buffer);
    }

    // The construction recalculation comes before frame 0. The counter wraps first before frame
    // 65535 and then every 65536 frames (131071, 196607). The prepare adds one extra recalculation
    // before 70070 without shifting the later wraps.
    const std::vector<juce::int64> expected { 0, 65535, prepareAfter, 131071, 196607 };
    EXPECT_EQ (probe.recalculatedBefore, expected);
}

TEST (SampleDriver, FlagRaisedByAHookTakesEffectBeforeTheNextFrame)
{
    struct Case
    {
        const char* name;
        juce::int64 raiseInProcessAt, raiseInRecalculateBefore;
        std::vector<juce::int64> expected;
    };
    // Each case pairs a raise point with the expected recalculation frames. A raise at frame 63,
    // the last of the first 64-frame block, must carry over to frame 64, the first frame of the
    // second block.
    const Case cases[] = {
        { "processStereoSample at frame 10", 10, -1, { 0, 11 } },
        { "processStereoSample at last frame of block", 63, -1, { 0, 64 } },
        { "recalculate itself", -1, 0, { 0, 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DriverProbe probe;
        probe.raiseInProcessAt = c.raiseInProcessAt;
        probe.raiseInRecalculateBefore = c.raiseInRecalculateBefore;

        auto buffer = makeBuffer (2, 64);
        probe.process (buffer);
        // Two blocks are needed so the frame-63 case can show the flag surviving a block boundary.
        probe.process (buffer);

        EXPECT_EQ (probe.recalculatedBefore, c.expected);
    }
}

TEST (SampleDriver, MonoInputFeedsBothMembersAndFillsTheClearedSecondOutput)
{
    DriverProbe probe;
    ASSERT_TRUE (murlane::test::setLayout (probe, AudioChannelSet::mono(), AudioChannelSet::stereo()));

    const float input[] = { 0.5f, -25.0f, 25.0f, nan, -3.0f };
    const int n = (int) std::size (input);
    // 777 fills channel 1 so that the check at beginBlock proves the driver cleared it rather than
    // finding it empty.
    auto buffer = makeBuffer (2, n, 777.0f);

    for (int i = 0; i < n; ++i)
        buffer.setSample (0, i, input[i]);

    probe.process (buffer);

    // The probe measured channel 1's peak inside beginBlock, before any frame ran.
    EXPECT_EQ (probe.channel1PeakAtBeginBlock, 0.0f) << "channel 1 not cleared before beginBlock";
    ASSERT_EQ ((int) probe.inputs.size(), n);

    // With mono input the left range (-30..20) applies to both members: -25 passes unchanged
    // although the right range would give -20, and NaN becomes -30.
    const float limited[] = { 0.5f, -25.0f, 20.0f, -30.0f, -3.0f }; // left range for both members

    for (int i = 0; i < n; ++i)
    {
        SCOPED_TRACE ("frame " + std::to_string (i));
        EXPECT_EQ (probe.inputs[(size_t) i].left, limited[i]);
        EXPECT_EQ (probe.inputs[(size_t) i].right, limited[i]);
        EXPECT_EQ (buffer.getSample (0, i), limited[i] * leftGain);
        EXPECT_EQ (buffer.getSample (1, i), limited[i] * rightGain);
    }
}

TEST (SampleDriver, SingleOutputChannelDropsTheRightMember)
{
    DriverProbe probe;
    ASSERT_TRUE (murlane::test::setLayout (probe, AudioChannelSet::stereo(), AudioChannelSet::mono()));

    const float left[] = { 1.0f, 2.0f, 3.0f };
    const float right[] = { -30.0f, -10.0f, 5.0f };
    // Only the right range (-20..20) clips here, so -30 becomes -20.
    const float limitedRight[] = { -20.0f, -10.0f, 5.0f };

    auto buffer = makeBuffer (2, 3);

    for (int i = 0; i < 3; ++i)
    {
        buffer.setSample (0, i, left[i]);
        buffer.setSample (1, i, right[i]);
    }

    probe.process (buffer);

    ASSERT_EQ (probe.inputs.size(), 3u);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (probe.inputs[(size_t) i].right, limitedRight[i]);
        EXPECT_EQ (buffer.getSample (0, i), left[i] * leftGain);
        // Channel 1 still holds the raw input, -30 and so on, because with one output channel the
        // right member is dropped.
        EXPECT_EQ (buffer.getSample (1, i), right[i]) << "right output must not be written";
    }
}

TEST (SampleDriver, ZeroFrameBlockCallsBeginBlockButNoHook)
{
    DriverProbe probe;
    ASSERT_TRUE (murlane::test::setLayout (probe, AudioChannelSet::mono(), AudioChannelSet::stereo()));

    juce::AudioBuffer<float> empty (2, 0);
    probe.process (empty);

    // A zero-frame block still announces itself with a count of 0, but neither recalculate nor the
    // per-sample hook runs.
    EXPECT_EQ (probe.events, "B");
    EXPECT_EQ (probe.beginBlockCounts, std::vector<int> { 0 });

    // The first real frame is still preceded by the construction-time recalculation.
    auto buffer = makeBuffer (2, 2);
    probe.process (buffer);
    // The recalculation pending since construction is kept across the empty block and runs before
    // the first real frame: B (empty block), B, R, P, P.
    EXPECT_EQ (probe.events, "BBRPP");
}

TEST (SampleDriver, BeginBlockOncePerBlockBeforeAnyFrame)
{
    DriverProbe probe;

    for (int n : { 1, 7, 512 })
    {
        auto buffer = makeBuffer (2, n);
        // events is cleared for each size, but beginBlockCounts keeps growing, which is why three
        // entries are expected at the end.
        probe.events.clear();
        probe.process (buffer);

        EXPECT_EQ (probe.beginBlockCounts.back(), n);
        EXPECT_EQ (probe.events.front(), 'B');
        EXPECT_EQ (std::count (probe.events.begin(), probe.events.end(), 'B'), 1);
        EXPECT_EQ (std::count (probe.events.begin(), probe.events.end(), 'P'), n);
    }

    EXPECT_EQ (probe.beginBlockCounts.size(), 3u);
}

TEST (SampleDriver, FlushesDenormalsForTheWholeBlockAndRestoresTheCallersMode)
{
#if JUCE_INTEL
    constexpr unsigned int ftzAndDaz = 0x8040;
    const auto saved = _mm_getcsr();
    // Both bits are cleared in the caller's mode, so any flush-to-zero the hooks see must come
    // from the driver itself.
    const auto callersMode = saved & ~ftzAndDaz;
    _mm_setcsr (callersMode);

    DriverProbe probe;
    // 1.0e-39f is below the smallest normal float, so every input sample is a denormal.
    auto buffer = makeBuffer (2, 16, 1.0e-39f);
    probe.process (buffer);
    const auto after = _mm_getcsr();
    // The saved mode is restored before the assertions, so the rest of the test run uses the
    // original MXCSR.
    _mm_setcsr (saved);

    EXPECT_EQ (probe.events, "BRP" + std::string (15, 'P'));
    EXPECT_TRUE (probe.hooksAlwaysSawFlushToZero);
    // The block must hand back exactly the mode it was called with.
    EXPECT_EQ (after, callersMode);
#else
    GTEST_SKIP() << "MXCSR check needs an x86 processor";
#endif
}

//==============================================================================
TEST (SampleDriverOversampling, FactorOneBuildsNoOversamplerAndReportsNoLatency)
{
    DriverProbe probe;
    auto buffer = makeBuffer (2, 256, 0.25f);
    probe.process (buffer);

    EXPECT_EQ (probe.getOversampler(), nullptr);
    EXPECT_EQ (probe.getLatencySamples(), 0);
    EXPECT_EQ (probe.framesProcessed, 256);
}

TEST (SampleDriverOversampling, FactorTwoRunsTwiceAsManyFramesWithReportedLatency)
{
    DriverProbe probe;
    ASSERT_TRUE (murlane::test::setLayout (probe, AudioChannelSet::mono(), AudioChannelSet::mono()));
    probe.setFactor (2);
    // Changing the factor only records it; the first block builds the oversampler.
    EXPECT_EQ (probe.getOversampler(), nullptr) << "built by the first block, not before";

    constexpr int n = 100;
    auto mono = makeBuffer (1, n, 0.5f);
    probe.process (mono);

    auto* oversampler = probe.getOversampler();
    ASSERT_NE (oversampler, nullptr);
    EXPECT_EQ (oversampler->numChannels, 1u);
    EXPECT_GT (probe.getLatencySamples(), 0);
    EXPECT_EQ (probe.getLatencySamples(), (int) oversampler->getLatencyInSamples());
    EXPECT_EQ (probe.framesProcessed, 2 * n);
    // Only one beginBlock call happens, announcing 200 frames: 100 host samples at factor 2.
    EXPECT_EQ (probe.beginBlockCounts, std::vector<int> { 2 * n });

    // A later change of the channel count alone keeps the oversampler.
    ASSERT_TRUE (murlane::test::setLayout (probe, AudioChannelSet::stereo(), AudioChannelSet::stereo()));
    auto stereo = makeBuffer (2, n, 0.5f);
    probe.process (stereo);

    EXPECT_EQ (probe.getOversampler(), oversampler);
    // The oversampler built for one channel is kept after the layout changes to stereo.
    EXPECT_EQ (probe.getOversampler()->numChannels, 1u);
    EXPECT_EQ (probe.framesProcessed, 4 * n);

    // Back to factor 1: one pass-through stage, host-rate frames, no latency.
    probe.setFactor (1);
    // 100 more frames at the host rate, for a total of 400 + 100 = 500.
    probe.process (stereo);

    ASSERT_NE (probe.getOversampler(), nullptr);
    // Switching back to factor 1 builds a new pass-through stage, this time sized for the current
    // two channels.
    EXPECT_EQ (probe.getOversampler()->numChannels, 2u);
    EXPECT_EQ (probe.getLatencySamples(), 0);
    EXPECT_EQ (probe.framesProcessed, 5 * n);
    EXPECT_EQ (probe.beginBlockCounts.back(), n);
}

TEST (SampleDriverOversampling, HostBlockLongerThanTheCapIsProcessedInFull)
{
    // 2 × 524288 + 17 = 1048593 host samples; all of them must be counted and written, whatever
    // chunking the driver uses internally.
    constexpr int n = 2 * 524288 + 17;

    for (int factor : { 1, 2 })
    {
        SCOPED_TRACE ("factor " + std::to_string (factor));
        DriverProbe probe;
        probe.recordInputs = false;
        probe.setFactor (factor);

        // A ramp at factor 1, where the output is exact frame by frame; DC at
        // factor 2, where the filters of the oversampler leave it unchanged
        // once they have settled.
        juce::AudioBuffer<float> buffer (2, n);

        for (int i = 0; i < n; ++i)
        {
            // The ramp i % 4096 × 0.001 stays within 0..4.095, inside both limiter ranges, so the
            // limited input equals x.
            const float x = factor == 1 ? (float) (i % 4096) * 0.001f : 0.5f;
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }

        probe.process (buffer);

        EXPECT_EQ (probe.framesProcessed, (juce::int64) factor * n);

        juce::int64 beginBlockTotal = 0;

        for (int count : probe.beginBlockCounts)
        {
            // Each chunk the driver announces is at most maxProcessingFrames, and together they
            // must add up to factor × n.
            EXPECT_LE (count, juce::AudioProcessorTavrik::maxProcessingFrames);
            beginBlockTotal += count;
        }

        EXPECT_EQ (beginBlockTotal, (juce::int64) factor * n);

        int wrongFrames = 0;
        // At factor 2 the first 4 × latency + 64 samples are skipped while the filters settle. At
        // factor 1 every frame must match exactly.
        const int settled = factor == 1 ? 0 : 4 * probe.getLatencySamples() + 64;

        for (int i = settled; i < n; ++i)
        {
            const float x = factor == 1 ? (float) (i % 4096) * 0.001f : 0.5f;
            const float tolerance = factor == 1 ? 0.0f : 1.0e-3f;

            if (std::abs (buffer.getSample (0, i) - x * leftGain) > tolerance
                || std::abs (buffer.getSample (1, i) - x * rightGain) > tolerance)
                ++wrongFrames;
        }

        EXPECT_EQ (wrongFrames, 0);
    }
}

TEST (SampleDriverOversampling, BufferWithoutChannelsIsHarmless)
{
    for (int factor : { 1, 2 })
    {
        DriverProbe probe;
        probe.setFactor (factor);
        juce::AudioBuffer<float> noChannels (0, 64);
        // With no channels no hook runs, but beginBlock is still called once.
        probe.process (noChannels);

        EXPECT_EQ (probe.framesProcessed, 0);
        EXPECT_EQ (probe.beginBlockCounts.size(), 1u);
    }
}

} // namespace
