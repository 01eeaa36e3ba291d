/*
 * Reads a WAV-family format chunk into fields in the file's byte order, then judges whether those
 * fields describe frames that can be decoded. check() tests the sample rate, the bit depth allowed
 * for each tag, and the block align against the bit depth, and returns the reason or empty. read()
 * comes before check(), and found marks that it ran.
 */
#include "WaveFormat.h"
#include "tools/render/common/RenderMessages.h"

namespace murlane::render
{

namespace
{

    constexpr int subFormatOffset = 24;

} // namespace

// Takes bytes up to offset 16 whatever size says; the sub-format at offset 24 is read only when
// size reaches 40.
void WaveFormat::read (const header::Byte* chunk, int size, bool bigEndianOrder)
{
    const auto field = [&] (int offset, int numBytes) { return (int) header::number (chunk + offset, numBytes, bigEndianOrder); };

    found = true;
    tag = field (0, 2);
    numChannels = field (2, 2);
    sampleRate = (std::uint32_t) header::number (chunk + 4, 4, bigEndianOrder);
    blockAlign = field (12, 2);
    bitsPerSample = field (14, 2);

    // The extensible format names its real one in the first two bytes of a GUID.
    if (tag == extensible && size >= extensibleChunkSize)
        tag = field (subFormatOffset, 2);
}

bool WaveFormat::hasFixedFrames() const
{
    return tag == pcm || tag == ieeeFloat || tag == aLaw || tag == muLaw;
}

juce::String WaveFormat::check() const
{
    if (sampleRate == 0)
        return "its sample rate is 0";

    if (! hasFixedFrames() || numChannels < 1)
        return {}; // compressed formats and empty channel counts are libsndfile's to judge

    const int bits = bitsPerSample;

    if (tag == pcm && (bits < 1 || bits > 32))
        return "its samples are " + juce::String (bits) + "-bit integers, which cannot be read (1 to 32 bits can)";

    if (tag == ieeeFloat && bits != 32 && bits != 64)
        return "its samples are " + juce::String (bits) + "-bit floating point, which cannot be read (32 or 64 bits can)";

    if ((tag == aLaw || tag == muLaw) && bits != 8)
        return "its A-law or mu-law samples are " + juce::String (bits) + " bits wide instead of 8";

    // Samples round up to whole bytes: 2 channels of 24-bit make 2 × 3 = 6 bytes a frame, and
    // 12-bit samples take 2 bytes each.
    const int bytesPerFrame = numChannels * ((bits + 7) / 8);

    if (blockAlign != bytesPerFrame)
        return "its header contradicts itself: " + plural (numChannels, "channel") + " of " + juce::String (bits)
            + "-bit samples take " + plural (bytesPerFrame, "byte") + " a frame, but its block align says "
            + juce::String (blockAlign);

    return {};
}

} // namespace murlane::render
