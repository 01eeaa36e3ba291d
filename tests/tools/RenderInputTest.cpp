// The renderer's reading: damaged and lying files (generated here, a few
// hundred bytes each) and the formats it reads. The rule under test: no
// sample is invented and none dropped. A file is rendered exactly as far as
// it really goes (a note on stderr when that differs from its header), or it
// fails with one line and no output; memory and time stay small whatever a
// header claims.

#include "support/SameBits.h"
#include "tools/RenderToolSupport.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>
#include <sndfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{

using namespace murlane::test;
using RenderInput = RenderFolderTest;
using Bytes = std::string;

constexpr int testRate = 48000;

// What the renderer may use at most for any of these files (a few times its
// own size: a header read as a length would need gigabytes).
constexpr long maxMemoryKilobytes = 200 * 1024;

//==============================================================================
// Byte builders for RIFF and AIFF files.
void putLittle (Bytes& bytes, std::uint64_t value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        bytes += (char) (value >> (8 * i));
}

void putBig (Bytes& bytes, std::uint64_t value, int numBytes)
{
    for (int i = numBytes; --i >= 0;)
        bytes += (char) (value >> (8 * i));
}

/** A chunk whose size field says claimedSize, whatever the body holds. */
Bytes chunk (const char* id, const Bytes& body, std::uint64_t claimedSize)
{
    Bytes bytes (id, 4);
    putLittle (bytes, claimedSize, 4);
    return bytes + body + (body.size() % 2 != 0 ? Bytes (1, '\0') : Bytes());
}

Bytes chunk (const char* id, const Bytes& body)
{
    return chunk (id, body, body.size());
}

Bytes formatBody (int tag, int channels, int rate, int bits, int blockAlign)
{
    Bytes body;
    putLittle (body, (std::uint64_t) tag, 2);
    putLittle (body, (std::uint64_t) channels, 2);
    putLittle (body, (std::uint64_t) rate, 4);
    putLittle (body, (std::uint64_t) rate * (std::uint64_t) blockAlign, 4);
    putLittle (body, (std::uint64_t) blockAlign, 2);
    putLittle (body, (std::uint64_t) bits, 2);
    return body;
}

Bytes pcmFormat (int bits = 16, int blockAlign = 2, int channels = 1, int rate = testRate)
{
    return chunk ("fmt ", formatBody (1, channels, rate, bits, blockAlign));
}

/** The mono signal as 16-bit samples. */
Bytes pcm16 (const juce::AudioBuffer<float>& signal)
{
    Bytes bytes;

    for (int i = 0; i < signal.getNumSamples(); ++i)
        putLittle (bytes, (std::uint64_t) (std::int64_t) std::lround (signal.getSample (0, i) * 32768.0f), 2);

    return bytes;
}

Bytes riff (const Bytes& chunks, const char* magic = "RIFF")
{
    Bytes bytes (magic, 4);
    putLittle (bytes, chunks.size() + 4, 4);
    return bytes + "WAVE" + chunks;
}

Bytes aiff (const juce::AudioBuffer<float>& signal, std::uint32_t claimedFrames)
{
    Bytes common;
    putBig (common, 1, 2);
    putBig (common, claimedFrames, 4);
    putBig (common, 16, 2);
    common += Bytes ("\x40\x0e\xbb\x80\0\0\0\0\0\0", 10); // 48000 as an 80-bit float

    Bytes sound;
    putBig (sound, 0, 8); // offset and block size

    for (int i = 0; i < signal.getNumSamples(); ++i)
        putBig (sound, (std::uint64_t) (std::int64_t) std::lround (signal.getSample (0, i) * 32768.0f), 2);

    Bytes body = "AIFF";
    body += "COMM";
    putBig (body, common.size(), 4);
    body += common + "SSND";
    putBig (body, sound.size(), 4);
    body += sound;

    Bytes bytes = "FORM";
    putBig (bytes, body.size(), 4);
    return bytes + body;
}

void setLittle (Bytes& bytes, size_t offset, std::uint64_t value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        bytes[offset + (size_t) i] = (char) (value >> (8 * i));
}

//==============================================================================
// FLAC's STREAMINFO: after "fLaC" and the block header, 10 bytes of block and
// frame sizes, then 64 bits of rate (20), channels - 1 (3), bits - 1 (5) and
// the total sample count (36).
constexpr size_t streamInfoPackedOffset = 8 + 10;

void editStreamInfo (Bytes& flac, std::uint64_t mask, std::uint64_t value)
{
    std::uint64_t packed = 0;

    for (size_t i = 0; i < 8; ++i)
        packed = (packed << 8) | (std::uint8_t) flac[streamInfoPackedOffset + i];

    packed = (packed & ~mask) | (value & mask);

    for (size_t i = 0; i < 8; ++i)
        flac[streamInfoPackedOffset + i] = (char) (packed >> (8 * (7 - i)));
}

void setFlacTotal (Bytes& flac, std::uint64_t total)
{
    editStreamInfo (flac, (std::uint64_t (1) << 36) - 1, total);
}

void setFlacChannels (Bytes& flac, int channels)
{
    editStreamInfo (flac, std::uint64_t (7) << 41, std::uint64_t (channels - 1) << 41);
}

Bytes loadBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return Bytes (static_cast<const char*> (block.getData()), block.getSize());
}

void saveBytes (const juce::File& file, const Bytes& bytes)
{
    file.deleteFile();
    ASSERT_TRUE (bytes.empty() ? file.create().wasOk() : file.replaceWithData (bytes.data(), bytes.size()));
}

//==============================================================================
struct HostileCase
{
    const char* what; // what the header says and what the file holds
    Bytes bytes;
    const char* extension;

    enum Outcome
    {
        renders,       // exactly `frames` frames of the reference
        rendersPrefix, // fewer frames than the reference holds, all of them the reference's
        fails
    } outcome;

    int frames;
    const char* mentions; // in the note or the error; "" for a quiet render
    const juce::AudioBuffer<float>* reference;
};

TEST_F (RenderInput, DamagedFilesAreRenderedAsFarAsTheyGoOrRefused)
{
    const auto mono = quantiseTo16Bits (makeTestSignal (1, 1000, testRate));
    const auto stereo = quantiseTo16Bits (makeTestSignal (2, 48000, testRate));
    const auto audio = pcm16 (mono);
    const auto data = chunk ("data", audio);

    // A clean FLAC (4096-frame blocks) and a clean Ogg Opus file to damage.
    writeWithSndfile (file ("clean.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, stereo, testRate);
    writeWithSndfile (file ("clean.opus"), SF_FORMAT_OGG | SF_FORMAT_OPUS, stereo, testRate);
    const auto flac = loadBytes (file ("clean.flac"));
    const auto opus = loadBytes (file ("clean.opus"));

    auto flacWithTotal = [&flac] (std::uint64_t total) { auto bytes = flac; setFlacTotal (bytes, total); return bytes; };
    auto flacWithChannels = [&flac] (int channels) { auto bytes = flac; setFlacChannels (bytes, channels); return bytes; };
    auto flipped = [] (Bytes bytes) { bytes[bytes.size() / 2] ^= (char) 0xff; return bytes; };

    Bytes unfinished = riff (pcmFormat() + chunk ("data", audio, 0));
    setLittle (unfinished, 4, 0, 4); // nor a RIFF size

    Bytes rf64 = "RF64";
    putLittle (rf64, 0xffffffff, 4);
    Bytes ds64;
    putLittle (ds64, std::uint64_t (1) << 40, 8); // RIFF size
    putLittle (ds64, std::uint64_t (1) << 40, 8); // data size: 1 TiB
    putLittle (ds64, std::uint64_t (1) << 39, 8); // sample count
    putLittle (ds64, 0, 4);
    rf64 += "WAVE" + chunk ("ds64", ds64) + pcmFormat() + chunk ("data", audio, 0xffffffff);

    Bytes id3v1 (128, '\0');
    id3v1.replace (0, 3, "TAG");

    Bytes flacTwoChannelsInOne = flacWithChannels (1);

    // Float samples no audio holds (a damaged file): one beyond +60 dBFS, one NaN.
    auto implausible = mono;
    implausible.setSample (0, 100, 1.0e29f);
    implausible.setSample (0, 200, std::numeric_limits<float>::quiet_NaN());
    Bytes floats;

    for (int i = 0; i < implausible.getNumSamples(); ++i)
    {
        std::uint32_t bits = 0;
        const float sample = implausible.getSample (0, i);
        std::memcpy (&bits, &sample, 4);
        putLittle (floats, bits, 4);
    }

    const std::vector<HostileCase> cases {
        { "WAV whose last LIST/adtl chunk runs past the end", riff (pcmFormat() + data + chunk ("LIST", "adtl", 100000)), ".wav", HostileCase::renders, 1000, "", &mono },
        { "WAV with a cue chunk claiming 2 GB after the data", riff (pcmFormat() + data + chunk ("cue ", Bytes (28, '\x7f'), 0x7ffffff0)), ".wav", HostileCase::renders, 1000, "", &mono },
        { "WAV with a smpl chunk claiming 2 GB before the data", riff (pcmFormat() + chunk ("smpl", Bytes (36, '\x7f'), 0x7ffffff0) + data), ".wav", HostileCase::fails, 0, "data", nullptr },
        { "RF64 whose ds64 claims 1 TiB of data", rf64, ".wav", HostileCase::renders, 1000, "549755813888", &mono },
        { "WAV with data size 0xFFFFFFFF (streamed)", riff (pcmFormat() + chunk ("data", audio, 0xffffffff)), ".wav", HostileCase::renders, 1000, "", &mono },
        { "WAV claiming 40 MB of data, 100 frames there", riff (pcmFormat() + chunk ("data", audio.substr (0, 200), 40000000)), ".wav", HostileCase::renders, 100, "claims 20000000 frames, but it holds 100", &mono },
        { "WAV cut short at 1000 bytes", riff (pcmFormat() + data).substr (0, 1000), ".wav", HostileCase::renders, 478, "claims 1000 frames, but it holds 478", &mono },
        { "WAV of a recording never finished (sizes 0, audio after)", unfinished, ".wav", HostileCase::renders, 1000, "no audio length", &mono },
        { "WAV with data size 0 and a LIST chunk after (really empty)", riff (pcmFormat() + chunk ("data", "") + chunk ("LIST", "INFO")), ".wav", HostileCase::renders, 0, "", &mono },
        { "WAV whose data size counts 250 of 1000 frames (stale header)", riff (pcmFormat() + chunk ("data", audio, 500)), ".wav", HostileCase::renders, 250, "1500 bytes after the audio data belong to no chunk", &mono },
        { "WAV of 12-bit samples in 2-byte frames", riff (pcmFormat (12, 2) + data), ".wav", HostileCase::renders, 1000, "", &mono },
        { "WAV of 12-bit samples in 3-byte frames", riff (pcmFormat (12, 3) + chunk ("data", Bytes (3000, '\x11'))), ".wav", HostileCase::fails, 0, "contradicts itself", nullptr },
        { "WAV of 16-bit samples with a block align of 4", riff (pcmFormat (16, 4) + data), ".wav", HostileCase::fails, 0, "block align says 4", nullptr },
        { "WAV whose fmt chunk claims 0xFFFFFFF0 bytes", riff (chunk ("fmt ", formatBody (1, 1, testRate, 16, 2), 0xfffffff0) + data), ".wav", HostileCase::fails, 0, "fmt", nullptr },
        { "WAV with the data chunk before the fmt chunk", riff (data + pcmFormat()), ".wav", HostileCase::fails, 0, "data", nullptr },
        { "WAV of 40-bit integer samples", riff (pcmFormat (40, 5) + data), ".wav", HostileCase::fails, 0, "40-bit integers", nullptr },
        { "WAV of 16-bit floating-point samples", riff (chunk ("fmt ", formatBody (3, 1, testRate, 16, 2)) + data), ".wav", HostileCase::fails, 0, "16-bit floating point", nullptr },
        { "WAV with 2000 channels", riff (pcmFormat (16, 4000, 2000) + data), ".wav", HostileCase::fails, 0, "2000 channels", nullptr },
        { "WAV with a sample rate of 0", riff (pcmFormat (16, 2, 1, 0) + data), ".wav", HostileCase::fails, 0, "sample rate", nullptr },
        { "float WAV with a sample at +580 dBFS and a NaN", riff (chunk ("fmt ", formatBody (3, 1, testRate, 32, 4)) + chunk ("data", floats)), ".wav", HostileCase::renders, 1000, "1 sample beyond +60 dBFS (up to +580.0 dBFS) and 1 sample that is not a number", &implausible },
        { "empty file", "", ".wav", HostileCase::fails, 0, "not an audio file", nullptr },
        { "AIFF whose COMM claims 100000 frames, 1000 there", aiff (mono, 100000), ".aiff", HostileCase::renders, 1000, "claims 100000 frames, but it holds 1000", &mono },
        { "FLAC whose STREAMINFO total is half the real length", flacWithTotal (24000), ".flac", HostileCase::renders, 48000, "claims 24000 frames, but it holds 48000", &stereo },
        { "FLAC whose STREAMINFO total is 100 times the real length", flacWithTotal (4800000), ".flac", HostileCase::renders, 48000, "claims 4800000 frames, but it holds 48000", &stereo },
        { "FLAC cut to a third", flac.substr (0, flac.size() / 3), ".flac", HostileCase::rendersPrefix, 0, "cut short", &stereo },
        { "FLAC with a damaged byte in the middle", flipped (flac), ".flac", HostileCase::fails, 0, "damaged", nullptr },
        { "FLAC with an ID3v1 tag after the last frame", flac + id3v1, ".flac", HostileCase::renders, 48000, "", &stereo },
        { "FLAC whose STREAMINFO says 1 channel, frames hold 2", flacTwoChannelsInOne, ".flac", HostileCase::fails, 0, "damaged", nullptr },
        { "Ogg Opus cut short", opus.substr (0, opus.size() / 2), ".opus", HostileCase::rendersPrefix, 0, "cut short", nullptr },
        { "Ogg Opus with a damaged byte in the middle", flipped (opus), ".opus", HostileCase::fails, 0, "checksum", nullptr },
    };

    long peakMemory = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto input = file (juce::String ("input") + c.extension);
        const auto output = file ("out.wav");
        saveBytes (input, c.bytes);
        output.deleteFile();

        const auto result = runRenderer ({ input.getFullPathName(), output.getFullPathName() }, 20.0);
        peakMemory = std::max (peakMemory, result.peakMemoryKilobytes);
        const auto message = result.err.trimEnd();
        EXPECT_TRUE (message.containsIgnoreCase (c.mentions)) << message;

        if (c.outcome == HostileCase::fails)
        {
            EXPECT_EQ (result.exitCode, 1) << message;
            EXPECT_TRUE (message.startsWith ("murlane-render: cannot read input")
                         || message.startsWith ("murlane-render: input"))
                << message;
            EXPECT_EQ (message.indexOfChar ('\n'), -1) << "one line";
            EXPECT_FALSE (output.exists());
            continue;
        }

        ASSERT_EQ (result.exitCode, 0) << message;

        if (juce::String (c.mentions).isEmpty())
            EXPECT_TRUE (message.isEmpty()) << message;

        const auto rendered = readAudio (output);
        ASSERT_TRUE (rendered.has_value());
        const int frames = rendered->samples.getNumSamples();

        // The reference of an Ogg file is what the same file decodes to.
        const auto decoded = c.reference == nullptr ? readWithSndfile (input) : std::nullopt;
        const auto& reference = c.reference != nullptr ? *c.reference : *decoded;

        if (c.outcome == HostileCase::renders)
            EXPECT_EQ (frames, c.frames);
        else
            EXPECT_TRUE (frames > 0 && frames < stereo.getNumSamples()) << frames;

        ASSERT_LE (frames, reference.getNumSamples());
        const auto expected = processDirectly (firstFrames (reference, frames), testRate, mediumValue);
        EXPECT_TRUE (sameBits (expected.samples, rendered->samples));
    }

    EXPECT_LT (peakMemory, maxMemoryKilobytes);

    for (const auto& name : filesInDirectory())
        EXPECT_FALSE (name.startsWithChar ('.')) << name << ": a temporary left behind";
}

//==============================================================================
// Files whose header does not give their length as it is: a CAF written to a
// pipe (its data size left at a placeholder, or -1 for "up to the end"; the
// header written again where the audio starts and at its end, as libsndfile
// writes CAF and Wave64 to a pipe) and files of the other formats cut short.
// Each is rendered to its real end, exactly as the take written to a file
// (no header read as audio), with a note.
TEST_F (RenderInput, HeadersThatDoNotGiveTheRealLengthAreNoted)
{
    const auto signal = quantiseTo16Bits (makeTestSignal (1, 2000, testRate));
    const auto bytesOf = [this, &signal] (const char* name, int format) {
        writeWithSndfile (file (name), format | SF_FORMAT_PCM_16, signal, testRate);
        return loadBytes (file (name));
    };

    const auto caf = bytesOf ("clean.caf", SF_FORMAT_CAF);

    auto cafWithDataSize = [&caf] (std::int64_t size) {
        auto bytes = caf;
        const auto data = bytes.find ("data");

        for (size_t i = 0; i < 8; ++i)
            bytes[data + 4 + i] = (char) ((std::uint64_t) size >> (8 * (7 - i)));

        return bytes;
    };

    const auto cutShort = [] (const Bytes& bytes) { return bytes.substr (0, bytes.size() - 501); };

    // libsndfile writing to a pipe, as sox does for CAF and Wave64: the
    // header at the start, again where the audio starts, and at the end.
    writeWithSndfile (file ("take16.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, signal, testRate);
    writeWithSndfile (file ("take32.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, signal, testRate);
    const auto piped = [this] (const char* take, const char* type) {
        const auto result = runProgram ({ "sh", "-c", "sox \"$0\" -t \"$1\" - | cat > \"$2\"", path (take).toStdString(), type,
                                          path ("piped").toStdString() });
        EXPECT_EQ (result.exitCode, 0) << result.err;
        return loadBytes (file ("piped"));
    };
    const auto pipedCaf = piped ("take16.wav", "caf");
    const auto withoutLastHeader = [] (const Bytes& bytes, size_t headerSize) { return bytes.substr (0, bytes.size() - headerSize); };

    struct Case
    {
        const char* what;
        Bytes bytes;
        const char* extension;
        const char* mentions;
    };

    const std::vector<Case> cases {
        { "CAF whose data size is -1", cafWithDataSize (-1), ".caf", "a data size of -1" },
        { "CAF whose data size is 0", cafWithDataSize (0), ".caf", "a data size of 0" },
        { "CAF whose data size counts only the edit count", cafWithDataSize (4), ".caf", "a data size of 4" },
        { "CAF of 16-bit samples written to a pipe", pipedCaf, ".caf", "its header is written three times" },
        { "CAF of float samples written to a pipe", piped ("take32.wav", "caf"), ".caf", "its header is written three times" },
        { "CAF written to a pipe, ended before its last header", withoutLastHeader (pipedCaf, pipedCaf.find ("caff", 4)), ".caf", "its header is written twice" },
        { "Wave64 written to a pipe", piped ("take16.wav", "w64"), ".w64", "its header is written three times" },
        { "CAF cut short", cutShort (caf), ".caf", "claims 2000 frames" },
        { "AU cut short", cutShort (bytesOf ("clean.au", SF_FORMAT_AU)), ".au", "claims 2000 frames" },
        { "VOC cut short", cutShort (bytesOf ("clean.voc", SF_FORMAT_VOC)), ".voc", "claims 2000 frames" },
        { "IRCAM cut short", cutShort (bytesOf ("clean.sf", SF_FORMAT_IRCAM)), ".sf", "ends inside a frame" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto input = file (juce::String ("input") + c.extension);
        saveBytes (input, c.bytes);

        const auto result = runRenderer ({ input.getFullPathName(), path ("out.wav") });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        EXPECT_TRUE (result.err.contains (c.mentions)) << result.err;
        EXPECT_EQ (result.err.trimEnd().indexOfChar ('\n'), -1) << "one note: " << result.err;

        // As many frames as the file holds (all of them, or those before the cut).
        const auto rendered = readAudio (file ("out.wav"));
        ASSERT_TRUE (rendered.has_value());
        const int frames = rendered->samples.getNumSamples();
        EXPECT_TRUE (juce::String (c.what).contains ("cut short") ? frames > 1000 && frames < 2000 : frames == 2000) << frames;
        EXPECT_TRUE (sameBits (processDirectly (firstFrames (signal, frames), testRate, mediumValue).samples, rendered->samples));
    }
}

//==============================================================================
/** Where each Ogg page of the file starts. */
std::vector<size_t> oggPageOffsets (const Bytes& ogg)
{
    std::vector<size_t> offsets;

    for (size_t offset = 0; offset + 27 <= ogg.size();)
    {
        offsets.push_back (offset);
        const auto numSegments = (size_t) (std::uint8_t) ogg[offset + 26];
        size_t bodySize = 0;

        for (size_t i = 0; i < numSegments; ++i)
            bodySize += (std::uint8_t) ogg[offset + 27 + i];

        offset += 27 + numSegments + bodySize;
    }

    return offsets;
}

// Damage between whole pages is refused, naming the byte where it is.
TEST_F (RenderInput, OggDamageBetweenPagesIsRefusedWithWhereItIs)
{
    writeWithSndfile (file ("clean.opus"), SF_FORMAT_OGG | SF_FORMAT_OPUS, makeTestSignal (2, 96000, testRate), testRate);
    const auto opus = loadBytes (file ("clean.opus"));
    const auto pages = oggPageOffsets (opus);
    ASSERT_GE (pages.size(), 5u);
    const auto at = juce::String ((juce::int64) pages[3]);

    const std::vector<std::pair<Bytes, juce::String>> cases {
        { opus.substr (0, pages[3]) + opus.substr (pages[4]), "the Ogg page at byte " + at + " is number 4 where 3 was due" },
        { opus.substr (0, pages[3]) + "JUNKJUNK" + opus.substr (pages[3]), "byte " + at + " should start an Ogg page" },
    };

    for (const auto& [bytes, mentions] : cases)
    {
        SCOPED_TRACE (mentions);
        saveBytes (file ("damaged.opus"), bytes);
        const auto result = runRenderer ({ path ("damaged.opus"), path ("out.wav") });
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_TRUE (result.err.contains (mentions)) << result.err;
        EXPECT_FALSE (file ("out.wav").exists());
    }
}

//==============================================================================
// Ogg FLAC is written with libFLAC's own encoder (libsndfile does not write
// it), with an APPLICATION metadata block of applicationBytes bytes (0: none).
void writeOggFlac (const juce::File& file, const juce::AudioBuffer<float>& signal16, int rate, unsigned applicationBytes = 0)
{
    auto* encoder = FLAC__stream_encoder_new();
    ASSERT_NE (encoder, nullptr);
    FLAC__stream_encoder_set_channels (encoder, (unsigned) signal16.getNumChannels());
    FLAC__stream_encoder_set_bits_per_sample (encoder, 16);
    FLAC__stream_encoder_set_sample_rate (encoder, (unsigned) rate);
    FLAC__stream_encoder_set_ogg_serial_number (encoder, 1);

    auto* application = FLAC__metadata_object_new (FLAC__METADATA_TYPE_APPLICATION);
    std::vector<FLAC__byte> applicationData (applicationBytes);
    FLAC__metadata_object_application_set_data (application, applicationData.data(), applicationBytes, true);

    if (applicationBytes > 0)
        FLAC__stream_encoder_set_metadata (encoder, &application, 1);

    ASSERT_EQ (FLAC__stream_encoder_init_ogg_file (encoder, file.getFullPathName().toRawUTF8(), nullptr, nullptr),
               FLAC__STREAM_ENCODER_INIT_STATUS_OK);

    std::vector<FLAC__int32> interleaved;

    for (int i = 0; i < signal16.getNumSamples(); ++i)
        for (int c = 0; c < signal16.getNumChannels(); ++c)
            interleaved.push_back ((FLAC__int32) std::lround (signal16.getSample (c, i) * 32768.0f));

    EXPECT_TRUE (FLAC__stream_encoder_process_interleaved (encoder, interleaved.data(), (unsigned) signal16.getNumSamples()));
    EXPECT_TRUE (FLAC__stream_encoder_finish (encoder));
    FLAC__stream_encoder_delete (encoder);
    FLAC__metadata_object_delete (application);
}

/** Ogg's CRC-32 of a page (polynomial 0x04c11db7, most significant bit first). */
std::uint32_t oggChecksum (const Bytes& page)
{
    std::uint32_t crc = 0;

    for (const auto byte : page)
    {
        crc ^= (std::uint32_t) (std::uint8_t) byte << 24;

        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }

    return crc;
}

// An Ogg FLAC file that libFLAC's native reader, given it by name, takes for
// a native FLAC with a valid STREAMINFO: it finds the "fLaC" inside the first
// page and the STREAMINFO after it, reads the second page's "OggS" as the
// header of a metadata block of an unknown type, 0x676753 bytes long ("ggS"),
// skips those, and reads the bytes there as the next block header. In files
// of some megabytes those bytes are whatever the audio holds; here they are
// put in an APPLICATION block's data: a last block, of padding, 0 bytes long.
// The file is valid Ogg FLAC all the same (the data of an APPLICATION block
// is the application's own).
void writeOggFlacThatLooksNative (const juce::File& file, const juce::AudioBuffer<float>& signal16, int rate)
{
    constexpr size_t lengthOfOggSAsBlock = 0x676753;
    writeOggFlac (file, signal16, rate, (unsigned) lengthOfOggSAsBlock + 100000);

    auto bytes = loadBytes (file);
    const auto pages = oggPageOffsets (bytes);
    ASSERT_GT (pages.size(), 2u);
    const auto blockHeader = pages[1] + 4 + lengthOfOggSAsBlock;

    // The page holding the four bytes there, all in its body.
    const auto next = std::upper_bound (pages.begin(), pages.end(), blockHeader);
    const auto page = next[-1];
    const auto pageEnd = next == pages.end() ? bytes.size() : *next;
    const auto bodyStart = page + 27 + (size_t) (std::uint8_t) bytes[page + 26];
    ASSERT_TRUE (blockHeader >= bodyStart && blockHeader + 4 <= pageEnd);

    bytes.replace (blockHeader, 4, Bytes ("\x81\0\0\0", 4));
    setLittle (bytes, page + 22, 0, 4);
    setLittle (bytes, page + 22, oggChecksum (bytes.substr (page, pageEnd - page)), 4);
    saveBytes (file, bytes);
}

// Every format is read with all its frames; lossless ones give back exactly
// the samples written, lossy ones what their decoder gives.
TEST_F (RenderInput, ReadsTheFormatsOfLibsndfileAndFlac)
{
    struct Case
    {
        const char* name;
        int format; // libsndfile's; 0: Ogg FLAC, -1: Ogg FLAC that looks native (see writeOggFlacThatLooksNative)
        int channels;
        int rate;
        bool lossless;
    };

    const std::vector<Case> cases {
        { "test.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 22050, false }, // 8 bits: coarser than the 16-bit reference
        { "test.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, true },
        { "test.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 48000, true },
        { "test.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2, 96000, true },
        { "test.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 2, 48000, true },
        { "test.wav", SF_FORMAT_RF64 | SF_FORMAT_FLOAT, 2, 48000, true },
        { "test.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 2, 48000, true },
        { "test.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 44100, true },
        { "test.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24, 1, 48000, true },
        { "test.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 1, 8000, true },
        { "test.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, true },
        { "test.oga", 0, 2, 48000, true },
        { "test.oga", -1, 2, 48000, true },
        { "test.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, false },
        { "test.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 1, 48000, false },
        { "test.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 48000, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " format 0x" + juce::String::toHexString (c.format));
        const auto signal = quantiseTo16Bits (makeTestSignal (c.channels, 20000, c.rate));
        const auto input = file (c.name);
        input.deleteFile();

        if (c.format == 0)
            writeOggFlac (input, signal, c.rate);
        else if (c.format == -1)
            writeOggFlacThatLooksNative (input, signal, c.rate);
        else
            writeWithSndfile (input, c.format, signal, c.rate);

        const auto result = runRenderer ({ input.getFullPathName(), path ("out.wav") });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        EXPECT_TRUE (result.err.isEmpty()) << result.err;

        const auto rendered = readAudio (file ("out.wav"));
        ASSERT_TRUE (rendered.has_value());
        EXPECT_EQ (rendered->sampleRate, c.rate);

        const auto decoded = readWithSndfile (input);
        const auto& reference = c.lossless ? signal : *decoded;
        EXPECT_TRUE (sameBits (processDirectly (reference, c.rate, mediumValue).samples, rendered->samples));
    }
}

} // namespace
