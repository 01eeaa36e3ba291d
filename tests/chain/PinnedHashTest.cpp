// The processor's output for fixed test signals, pinned by hash: every mode
// at 44.1, 48 and 96 kHz, with a mode change in the middle. The same table is
// checked by the Windows build's test program, so a difference in any output
// bit between platforms shows up here or there.

#include "plugin/MurlaneAudioProcessor.h"
#include "support/FixedSignals.h"
#include "support/OutputHash.h"
#include "support/PinnedRenderHashes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

std::uint64_t renderCase (const murlane::pinned::ProcessorCase& c)
{
    using namespace murlane;

    std::vector<float> left, right;
    fixedsignals::Programme::make (c.rate, left, right);

    MurlaneAudioProcessor processor;
    processor.setRateAndBufferSizeDetails ((double) c.rate, pinned::blockSize);
    processor.prepareToPlay ((double) c.rate, pinned::blockSize);
    auto& parameter = processor.getModeParameter();
    parameter.setValueNotifyingHost (pinned::modes[c.firstMode].value);

    outputhash::OutputHash hash;
    juce::AudioBuffer<float> buffer (2, pinned::blockSize);
    juce::MidiBuffer midi;
    int block = 0;

    for (size_t start = 0; start < left.size(); start += pinned::blockSize, ++block)
    {
        if (block == pinned::changeBlock)
            parameter.setValueNotifyingHost (pinned::modes[c.secondMode].value);

        const int n = (int) std::min<size_t> (pinned::blockSize, left.size() - start);
        buffer.setSize (2, n, false, false, true);
        buffer.copyFrom (0, 0, left.data() + start, n);
        buffer.copyFrom (1, 0, right.data() + start, n);
        processor.processBlock (buffer, midi);
        hash.addInterleaved (buffer.getReadPointer (0), buffer.getReadPointer (1), (size_t) n);
    }

    return hash.value;
}

TEST (PinnedOutput, EveryModeAtThreeRatesWithAModeChange)
{
    std::string rows;
    char row[96];

    for (const auto& c : murlane::pinned::processorCases)
    {
        const auto actual = renderCase (c);
        EXPECT_EQ (actual, c.hash) << c.rate << " Hz, " << murlane::pinned::modes[c.firstMode].name << " then "
                                   << murlane::pinned::modes[c.secondMode].name;
        std::snprintf (row, sizeof row, "    { %u, %d, %d, 0x%016llxull },\n", c.rate, c.firstMode, c.secondMode, (unsigned long long) actual);
        rows += row;
    }

    if (HasFailure())
        std::printf ("The computed hashes:\n%s", rows.c_str());
}

} // namespace
