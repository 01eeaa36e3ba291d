/*
 * Builds and takes apart the byte framings around the plug-in's state: a VST2 chunk bank, the
 * "VstW" header before it, and a VST3 preset file. It also reads the plug-in's own block and the
 * bypass flag back out of a framed component state. The read helpers index without checks, so
 * their callers first compare offsets with the size. The VST2 forms use big-endian fields; the
 * preset file uses little-endian ones.
 */
#include "support/Vst3StateForms.h"

#include <algorithm>
#include <cstddef>

namespace murlane::test
{

namespace
{
    std::uint32_t bigEndianAt (const Bytes& bytes, std::size_t offset)
    {
        return (std::uint32_t) bytes[offset] << 24 | (std::uint32_t) bytes[offset + 1] << 16
            | (std::uint32_t) bytes[offset + 2] << 8 | (std::uint32_t) bytes[offset + 3];
    }

    std::uint64_t littleEndian64At (const Bytes& bytes, std::size_t offset)
    {
        std::uint64_t value = 0;

        // Walking down from the highest byte makes the byte at offset the least significant, so
        // bytes 01 00 00 00 00 00 00 00 give 1.
        for (int i = 7; i >= 0; --i)
            value = value << 8 | bytes[offset + (std::size_t) i];

        return value;
    }

    void appendBigEndian (Bytes& bytes, std::uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back ((std::uint8_t) (value >> shift));
    }

    void appendLittleEndian (Bytes& bytes, std::uint64_t value, int numBytes)
    {
        for (int i = 0; i < numBytes; ++i)
            bytes.push_back ((std::uint8_t) (value >> (8 * i)));
    }

    void appendText (Bytes& bytes, const std::string& text) { bytes.insert (bytes.end(), text.begin(), text.end()); }

    constexpr std::uint32_t vstwMagic = 0x56737457; // "VstW"
}

Bytes pluginBlockIn (const Bytes& state)
{
    // "VstW", header size, version, bypass; then the bank.
    constexpr std::size_t vstwSize = 16, bankSizeField = vstwSize + 156, bankChunk = vstwSize + 160;
    // After the block: an 8-byte zero, the private data, its 8-byte size and this name.
    static const std::string privateDataName = "JUCEPrivateData";
    constexpr std::size_t sizeField = 8;

    // bankChunk is 176: 16 bytes of VstW header, then the bank's 160-byte header, whose last four
    // bytes (offset 172) hold the chunk size. Checking for at least 176 bytes first keeps every
    // fixed read below within the state.
    if (state.size() < bankChunk || bigEndianAt (state, 0) != vstwMagic
        || bigEndianAt (state, vstwSize) != 0x43636e4b /* CcnK */
        || bigEndianAt (state, vstwSize + 8) != 0x46424368 /* FBCh */)
        return {};

    const auto chunkSize = (std::size_t) bigEndianAt (state, bankSizeField);

    // The claimed size is compared with the bytes left after the header, so a chunk claiming more
    // than the state holds gives an empty result.
    if (chunkSize > state.size() - bankChunk)
        return {};

    Bytes chunk (state.begin() + (std::ptrdiff_t) bankChunk, state.begin() + (std::ptrdiff_t) (bankChunk + chunkSize));
    // nameAt is where a trailing 15-byte name would start; std::min keeps it at 0 for shorter
    // chunks instead of wrapping below zero.
    const auto nameAt = chunk.size() - std::min (chunk.size(), privateDataName.size());

    // The trailer needs the name, the 8-byte size before it and the 8-byte zero before the private
    // data, so a chunk needs at least 31 bytes to carry one.
    if (chunk.size() >= privateDataName.size() + 2 * sizeField
        && std::equal (privateDataName.begin(), privateDataName.end(), chunk.begin() + (std::ptrdiff_t) nameAt))
    {
        const auto privateSize = littleEndian64At (chunk, nameAt - sizeField);

        // The claimed size must fit before the zero and the size field. For a 100-byte chunk with
        // the name at 85, that allows at most 69 bytes, so a claim of 2^64-4096 yields empty.
        if (privateSize > nameAt - 2 * sizeField)
            return {};

        // Keeps only the bytes before the 8-byte zero that precedes the private data.
        chunk.resize (nameAt - 2 * sizeField - (std::size_t) privateSize);
    }

    return chunk;
}

bool bypassedIn (const Bytes& state)
{
    constexpr std::size_t bypassField = 12;
    // Byte 12 is the VstW header's bypass field; any nonzero value counts as bypassed. A state
    // that is too short or lacks the magic counts as not bypassed.
    return state.size() >= bypassField + 4 && bigEndianAt (state, 0) == vstwMagic && bigEndianAt (state, bypassField) != 0;
}

Bytes vst2ChunkBank (const Bytes& chunk, std::uint32_t uniqueId, std::uint32_t version)
{
    constexpr std::size_t headerSize = 160, reservedSize = 124;
    Bytes bank;
    appendText (bank, "CcnK");
    // Everything after this field: the 160-byte header minus "CcnK" and this field, plus the
    // chunk, so an empty chunk gives 152.
    appendBigEndian (bank, (std::uint32_t) (headerSize - 8 + chunk.size())); // the bytes after this field
    appendText (bank, "FBCh");
    appendBigEndian (bank, 2); // format version
    appendBigEndian (bank, uniqueId);
    appendBigEndian (bank, version);
    appendBigEndian (bank, 1); // programs
    appendBigEndian (bank, 0); // current program
    // The zero-filled reserved bytes bring the header to 156 bytes, so the chunk size lands at
    // 156..159, where pluginBlockIn reads it.
    bank.resize (bank.size() + reservedSize);
    appendBigEndian (bank, (std::uint32_t) chunk.size());
    bank.insert (bank.end(), chunk.begin(), chunk.end());
    return bank;
}

Bytes withVstwHeader (const Bytes& bank, bool bypassed)
{
    Bytes state;
    appendText (state, "VstW");
    appendBigEndian (state, 8); // the header's size after this field
    appendBigEndian (state, 1); // version
    appendBigEndian (state, bypassed ? 1 : 0);
    state.insert (state.end(), bank.begin(), bank.end());
    return state;
}

Bytes vst3PresetFile (const Bytes& componentState, const std::string& classIdHex)
{
    constexpr std::size_t headerSize = 48, classIdSize = 32;
    Bytes preset;
    appendText (preset, "VST3");
    appendLittleEndian (preset, 1, 4); // version
    auto classId = classIdHex;
    // A shorter ID is padded with '0' and a longer one is cut, keeping the header at 48 bytes:
    // magic 4, version 4, ID 32, list offset 8.
    classId.resize (classIdSize, '0');
    appendText (preset, classId);
    // The chunk list follows the state directly, so a 100-byte state puts "List" at 148.
    appendLittleEndian (preset, headerSize + componentState.size(), 8); // where the chunk list starts
    preset.insert (preset.end(), componentState.begin(), componentState.end());
    appendText (preset, "List");
    appendLittleEndian (preset, 1, 4); // entries
    appendText (preset, "Comp");
    // The single "Comp" entry points back at the state just after the 48-byte header and gives its
    // size.
    appendLittleEndian (preset, headerSize, 8);
    appendLittleEndian (preset, componentState.size(), 8);
    return preset;
}

} // namespace murlane::test
