/*
 * Writes WAV, RF64 or FLAC with libsndfile onto a caller's descriptor, and recognizes files it
 * wrote by their software string. create picks the libsndfile format and sets the software tag and
 * the WAV text tags before any samples. write interleaves each block, turning integer depths into
 * full-range words (dithered at 16 bits), and keeps a byte count so a plain WAV stops before it
 * outgrows its limit. finish updates the header and closes the libsndfile handle, not the
 * descriptor. Each opening runs under the shared sndfileOpening() lock.
 */
#include "SndfileWriter.h"
#include "tools/render/common/RenderMessages.h"
#include "tools/render/common/SndfileOpening.h"

#include <cmath>

namespace murlane::render
{

namespace
{

    // The most sample bytes a WAV holds: its sizes are 32-bit, and the header
    // takes its share of them.
    constexpr juce::int64 wavDataLimit = 0xFFFFFFFFLL - 1024;

    // Pairs a MediaTags key with the libsndfile string id it is written under.
    struct WavString
    {
        const char* key;
        int libsndfileString;
    };

    // What libsndfile writes into a WAV's LIST/INFO chunk (INAM, IART, IPRD,
    // ICRD, IGNR, ITRK, ICMT).
    constexpr WavString wavStrings[] = {
        { "title", SF_STR_TITLE },
        { "artist", SF_STR_ARTIST },
        { "album", SF_STR_ALBUM },
        { "date", SF_STR_DATE },
        { "genre", SF_STR_GENRE },
        { "track", SF_STR_TRACKNUMBER },
        { "comment", SF_STR_COMMENT },
    };

    // Any depth other than int16 or int24 counts as 32 bits, which is the float case.
    int bitsOf (SampleDepth depth)
    {
        return depth == SampleDepth::int16 ? 16 : depth == SampleDepth::int24 ? 24
                                                                              : 32;
    }

    // A FLAC always gets the FLAC format. Any other container becomes RF64 unless create found
    // that the expected size fits a plain WAV.
    int libsndfileFormat (const OutputFormat& format, bool limitedToWav)
    {
        const int samples = format.depth == SampleDepth::int16 ? SF_FORMAT_PCM_16
            : format.depth == SampleDepth::int24               ? SF_FORMAT_PCM_24
                                                               : SF_FORMAT_FLOAT;

        if (format.container == Container::flac)
            return SF_FORMAT_FLAC | samples;

        return (limitedToWav ? SF_FORMAT_WAV : SF_FORMAT_RF64) | samples;
    }

} // namespace

bool SndfileWriter::wroteFile (const FilePath& path)
{
    SF_INFO info {};
    SNDFILE* file = nullptr;

    {
        // Only sf_open runs under the lock; reading the string and closing happen after it is
        // released.
        const std::lock_guard<std::mutex> lock (sndfileOpening());
        file = sf_open (path.c_str(), SFM_READ, &info);
    }

    if (file == nullptr)
        return false;

    const char* software = sf_get_string (file, SF_STR_SOFTWARE);
    // Same rule as the ffmpeg check: the program name and a space, so every version matches.
    const bool ours = software != nullptr && juce::String (software).startsWith (juce::String (programName) + " ");
    sf_close (file);
    return ours;
}

SndfileWriter::SndfileWriter (const OutputFormat& formatToUse, int numChannelsToUse)
    : format (formatToUse), numChannels (numChannelsToUse), bits (bitsOf (formatToUse.depth))
{
}

// A linear search over the seven keys. TagCapacity uses it to drop what a WAV cannot hold.
bool SndfileWriter::wavHolds (const std::string& key)
{
    for (const auto& string : wavStrings)
        if (key == string.key)
            return true;

    return false;
}

// Keys outside the table are skipped here. Those present are stored as libsndfile strings with
// their text unchanged.
void SndfileWriter::setWavTags (const MediaTags& tags)
{
    for (const auto& string : wavStrings)
        if (const auto found = tags.text.find (string.key); found != tags.text.end())
            sf_set_string (file, string.libsndfileString, found->second.c_str());
}

SndfileWriter::~SndfileWriter()
{
    if (file != nullptr)
        sf_close (file);
}

juce::Result SndfileWriter::create (int fileDescriptor, const OutputFormat& format, double sampleRate, int numChannels,
                                    std::optional<juce::int64> expectedFrames, const MediaTags& tags,
                                    std::unique_ptr<SndfileWriter>& result, const std::string& softwareTag)
{
    std::unique_ptr<SndfileWriter> output (new SndfileWriter (format, numChannels));
    // With expectedFrames unknown the output starts as RF64. When it is known, it is checked
    // against the limit: 28,800,000 frames (ten minutes at 48 kHz) × 2 channels × 4 bytes =
    // 230,400,000 bytes, far below the limit, so the file is written as a plain WAV.
    const bool wav = format.container == Container::wav;

    // RF64 only where it is needed: libsndfile gives it a peak chunk with a
    // time stamp, so the same render would not give the same file twice.
    output->limitedToWav = wav && expectedFrames.has_value()
        && *expectedFrames * numChannels * (output->bits / 8) <= wavDataLimit;

    SF_INFO info {};
    // libsndfile takes the rate as an int, so any fraction is dropped.
    info.samplerate = (int) sampleRate;
    info.channels = numChannels;
    info.format = libsndfileFormat (format, output->limitedToWav);

    const std::lock_guard<std::mutex> lock (sndfileOpening());
    // SF_FALSE keeps libsndfile from closing the descriptor, which stays the caller's.
    output->file = sf_open_fd (fileDescriptor, SFM_WRITE, &info, SF_FALSE);

    // On failure the half-built writer is destroyed and result is left untouched.
    if (output->file == nullptr)
        return juce::Result::fail ("cannot write " + juce::String (wav ? "a WAV" : "a FLAC") + " file with "
                                   + juce::String (numChannels) + " channel(s) at " + juce::String (sampleRate)
                                   + " Hz: " + sndfileReason (sf_strerror (nullptr)));

    // The software tag tells our outputs from other files (see wroteFile).
    sf_set_string (output->file, SF_STR_SOFTWARE, softwareTag.empty() ? versionText().toRawUTF8() : softwareTag.c_str());

    if (wav)
    {
        output->setWavTags (tags);

        // No peak chunk in a WAV (it would only repeat what the samples say);
        // an RF64 stays a WAV if it turns out small enough.
        sf_command (output->file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
        sf_command (output->file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    }

    result = std::move (output);
    return juce::Result::ok();
}

/** The sample as a full-range 32-bit word holding a value of the output's bits. */
int SndfileWriter::toWord (float sample)
{
    // At 24 bits: fullScale 8388608, range −8388608 to 8388607, and the shift factor is 256. A
    // sample of 0.5 becomes 4194304, then the word 1073741824. 1.0 clips to 8388607, and NaN
    // becomes 0.
    const double fullScale = (double) (1 << (bits - 1));
    const double lowest = -fullScale, highest = fullScale - 1.0;
    const int toFullRange = 1 << (32 - bits);

    double scaled = (double) sample * fullScale;

    // Dither is added before clipping, so a dithered sample still stays within range.
    if (bits == 16)
        scaled += dither.next();

    const double limited = std::isnan (scaled) ? 0.0 : juce::jlimit (lowest, highest, scaled);
    return (int) std::llround (limited) * toFullRange;
}

juce::Result SndfileWriter::write (const juce::AudioBuffer<float>& samples, int numFrames)
{
    const auto numSamples = (size_t) numFrames * (size_t) numChannels;
    sf_count_t written = 0;
    // The count grows before writing, so the block that would cross the limit is refused and never
    // written. For example, 2 channels at 4 bytes per sample add 8 bytes per frame.
    bytesWritten += (juce::int64) numSamples * (bits / 8);

    if (limitedToWav && bytesWritten > wavDataLimit)
        return juce::Result::fail ("the audio outgrows the 4 GB a WAV file holds (the input's header "
                                   "promised less); render it to a .flac name");

    if (format.depth == SampleDepth::float32)
    {
        // Both scratch buffers only grow and are reused from one block to the next.
        interleaved.resize (std::max (interleaved.size(), numSamples));

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numFrames; ++i)
                interleaved[(size_t) i * (size_t) numChannels + (size_t) c] = samples.getSample (c, i);

        written = sf_writef_float (file, interleaved.data(), numFrames);
    }
    else
    {
        words.resize (std::max (words.size(), numSamples));

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numFrames; ++i)
                words[(size_t) i * (size_t) numChannels + (size_t) c] = toWord (samples.getSample (c, i));

        written = sf_writef_int (file, words.data(), numFrames);
    }

    // A short write or a pending libsndfile error both fail with this file's libsndfile message.
    if (written != numFrames || sf_error (file) != SF_ERR_NO_ERROR)
        return failure();

    return juce::Result::ok();
}

juce::Result SndfileWriter::finish()
{
    // The header is rewritten with the final sizes before closing, and an error from that is
    // checked next.
    sf_command (file, SFC_UPDATE_HEADER_NOW, nullptr, 0);

    if (sf_error (file) != SF_ERR_NO_ERROR)
        return failure();

    const int closed = sf_close (file);
    // Cleared whether or not closing succeeded, so the destructor never closes the handle twice.
    file = nullptr;

    if (closed != SF_ERR_NO_ERROR)
        return juce::Result::fail (sndfileReason (sf_error_number (closed)));

    return juce::Result::ok();
}

juce::Result SndfileWriter::failure() const
{
    return juce::Result::fail (sndfileReason (sf_strerror (file)));
}

} // namespace murlane::render
