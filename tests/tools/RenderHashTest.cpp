// The offline renderer's output for a fixed input file in every mode, pinned
// by hash (tests/support/PinnedRenderHashes.h): the same bits from every
// build on every platform. The WAV files are written and read here byte by
// byte, so that nothing but the renderer stands between the fixed input and
// the hashed output.

#include "support/FixedSignals.h"
#include "support/OutputHash.h"
#include "support/PinnedRenderHashes.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Appends the low `bytes` bytes of value, least significant first: value 0x1234 with bytes 2
// pushes 0x34, then 0x12. Any bytes above `bytes` are dropped.
void putLe (std::vector<char>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back (static_cast<char> ((value >> (8 * i)) & 0xffu));
}

// Reads `bytes` bytes at p as a little-endian number, the inverse of putLe. Each byte goes through
// unsigned char so that a byte such as 0xff is not sign-extended into the upper bits before the
// shift.
std::uint32_t getLe (const char* p, int bytes)
{
    std::uint32_t value = 0;

    for (int i = 0; i < bytes; ++i)
        value |= static_cast<std::uint32_t> (static_cast<unsigned char> (p[i])) << (8 * i);

    return value;
}

/** A stereo 32-bit float WAV file (format tag 3) of interleaved frames. */
bool writeFloatWav (const juce::File& file, std::uint32_t rate, const std::vector<float>& left, const std::vector<float>& right)
{
    std::vector<char> bytes;
    // Frames × 2 channels × 4 bytes, so 1000 frames give 8000 bytes. right is read at the same
    // indices as left, so it must be at least as long.
    const auto dataBytes = static_cast<std::uint32_t> (left.size() * 2 * 4);
    bytes.insert (bytes.end(), { 'R', 'I', 'F', 'F' });
    // The RIFF size counts everything after this field: "WAVE" (4), the fmt header (8) and body
    // (16), the data header (8) and the samples. For 8000 data bytes that is 8036.
    putLe (bytes, 4 + 8 + 16 + 8 + dataBytes, 4);
    bytes.insert (bytes.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    putLe (bytes, 16, 4);
    putLe (bytes, 3, 2); // IEEE float
    putLe (bytes, 2, 2);
    putLe (bytes, rate, 4);
    // Byte rate is rate × block align, and block align is 8 (2 channels × 4 bytes). The next two
    // fields are that block align and 32 bits per sample.
    putLe (bytes, rate * 8, 4);
    putLe (bytes, 8, 2);
    putLe (bytes, 32, 2);
    bytes.insert (bytes.end(), { 'd', 'a', 't', 'a' });
    putLe (bytes, dataBytes, 4);

    for (size_t i = 0; i < left.size(); ++i)
    {
        for (float sample : { left[i], right[i] })
        {
            std::uint32_t bits;
            // Copies the float's bit pattern as it is, so NaNs and signed zeros reach the file
            // unchanged.
            std::memcpy (&bits, &sample, 4);
            putLe (bytes, bits, 4);
        }
    }

    return file.replaceWithData (bytes.data(), bytes.size());
}

/** The sample bits of a 32-bit float WAV file (plain or extensible), in file order; empty on a bad file. */
std::vector<std::uint32_t> readFloatWavBits (const juce::File& file, int& channels)
{
    juce::MemoryBlock block;

    // Needs at least the 12-byte RIFF header (id, size, form type). On an early return, channels
    // is left as the caller set it.
    if (! file.loadFileAsData (block) || block.getSize() < 12 || std::memcmp (block.getData(), "RIFF", 4) != 0)
        return {};

    const char* data = static_cast<const char*> (block.getData());
    const size_t size = block.getSize();
    bool isFloat = false;
    std::vector<std::uint32_t> samples;

    // Walks the chunks from offset 12. Each has an 8-byte header: its id, then a little-endian
    // size.
    for (size_t at = 12; at + 8 <= size;)
    {
        const std::uint32_t chunkSize = getLe (data + at + 4, 4);
        const char* body = data + at + 8;

        // A chunk claiming more bytes than remain ends the walk. A cut data chunk therefore adds
        // no samples, and the caller's size check fails.
        if (at + 8 + chunkSize > size)
            break;

        if (std::memcmp (data + at, "fmt ", 4) == 0 && chunkSize >= 16)
        {
            const auto tag = getLe (body, 2);
            channels = static_cast<int> (getLe (body + 2, 2));
            // For an extensible format, the sub-format starts at body offset 24, and its first two
            // bytes are 3 for float. Bits per sample is at offset 14.
            const bool extensibleFloat = tag == 0xfffe && chunkSize >= 40 && getLe (body + 24, 2) == 3;
            isFloat = (tag == 3 || extensibleFloat) && getLe (body + 14, 2) == 32;
        }
        else if (std::memcmp (data + at, "data", 4) == 0 && isFloat)
        {
            // A trailing partial sample (a chunk size that is not a multiple of 4) is dropped.
            for (std::uint32_t i = 0; i + 4 <= chunkSize; i += 4)
                samples.push_back (getLe (body + i, 4));
        }

        // Chunks are padded to an even length, so a 3-byte chunk advances 8 + 3 + 1 = 12 bytes.
        at += 8 + chunkSize + (chunkSize & 1u);
    }

    return samples;
}

int runRenderer (const juce::StringArray& arguments)
{
    juce::StringArray command { MURLANE_RENDER_EXECUTABLE };
    command.addArray (arguments);
    juce::ChildProcess process;

    // Returns -1 if the process cannot start.
    if (! process.start (command, juce::ChildProcess::wantStdErr))
        return -1;

    process.readAllProcessOutput();
    // Waits up to 120000 ms after reading the output. A timeout also gives -1.
    return process.waitForProcessToFinish (120000) ? static_cast<int> (process.getExitCode()) : -1;
}

TEST (PinnedRenderOutput, FixedInputInEveryMode)
{
    using namespace murlane;

    const auto folder = juce::File::createTempFile ("murlane-pinned");
    ASSERT_TRUE (folder.createDirectory());
    const auto input = folder.getChildFile ("programme.wav");

    std::vector<float> left, right;
    fixedsignals::Programme::make (pinned::rendererRate, left, right);
    ASSERT_TRUE (writeFloatWav (input, pinned::rendererRate, left, right));

    std::string rows;

    // Each case renders the same input file in one mode, to its own output file.
    for (const auto& c : pinned::rendererCases)
    {
        const auto output = folder.getChildFile (juce::String ("out-") + pinned::modes[c.mode].name + ".wav");
        ASSERT_EQ (runRenderer ({ "--mode", pinned::modes[c.mode].name, input.getFullPathName(), output.getFullPathName() }), 0);

        int channels = 0;
        const auto bits = readFloatWavBits (output, channels);
        ASSERT_EQ (channels, 2);
        // Two samples per input frame: the output keeps the input's length and is stereo.
        ASSERT_EQ (bits.size(), left.size() * 2);

        outputhash::OutputHash hash;

        for (auto b : bits)
            hash.addBits (b);

        EXPECT_EQ (hash.value, c.hash) << pinned::modes[c.mode].name;
        char row[64];
        // Formats each row as a { mode, hash } initializer, the layout of the pinned case table.
        std::snprintf (row, sizeof row, "    { %d, 0x%016llxull },\n", c.mode, (unsigned long long) hash.value);
        rows += row;
    }

    // The computed hashes are printed only when a check above failed.
    if (HasFailure())
        std::printf ("The computed hashes:\n%s", rows.c_str());

    folder.deleteRecursively();
}

} // namespace
