#include "SndfileWriter.h"
#include "tools/render/common/RenderMessages.h"
#include "tools/render/common/SndfileOpening.h"

#include <cmath>

namespace murlane::render
{

namespace
{

    constexpr int flacBitsPerSample = 24;
    constexpr juce::int64 bytesPerFloat = 4;

    // The most sample bytes a WAV holds: its sizes are 32-bit, and the header
    // takes its share of them.
    constexpr juce::int64 wavDataLimit = 0xFFFFFFFFLL - 1024;

    /** The sample as a full-range 32-bit word holding a 24-bit value. */
    int toFullRangeWord (float sample)
    {
        constexpr double fullScale = 1 << (flacBitsPerSample - 1);
        constexpr double lowest = -fullScale, highest = fullScale - 1.0;
        constexpr int toFullRange = 1 << (32 - flacBitsPerSample);

        const double scaled = (double) sample * fullScale;
        const double limited = std::isnan (scaled) ? 0.0 : juce::jlimit (lowest, highest, scaled);
        return (int) std::llround (limited) * toFullRange;
    }

} // namespace

juce::Result chooseOutputFormat (const FilePath& output, OutputFormat& format)
{
    const auto extension = output.extension();

    if (extension == ".wav")
    {
        format = OutputFormat::floatWav;
        return juce::Result::ok();
    }

    if (extension == ".flac")
    {
        format = OutputFormat::flac24;
        return juce::Result::ok();
    }

    return juce::Result::fail ("cannot tell the output format from " + quoted (shownText (output.fileName()))
                               + " (use a .wav or .flac file name)");
}

bool SndfileWriter::wroteFile (const FilePath& path)
{
    SF_INFO info {};
    SNDFILE* file = nullptr;

    {
        const std::lock_guard<std::mutex> lock (sndfileOpening());
        file = sf_open (path.c_str(), SFM_READ, &info);
    }

    if (file == nullptr)
        return false;

    const char* software = sf_get_string (file, SF_STR_SOFTWARE);
    const bool ours = software != nullptr && juce::String (software).startsWith (juce::String (programName) + " ");
    sf_close (file);
    return ours;
}

SndfileWriter::SndfileWriter (OutputFormat formatToUse, int numChannelsToUse)
    : format (formatToUse), numChannels (numChannelsToUse)
{
}

SndfileWriter::~SndfileWriter()
{
    if (file != nullptr)
        sf_close (file);
}

juce::Result SndfileWriter::create (int fileDescriptor, OutputFormat format, double sampleRate, int numChannels,
                                    std::optional<juce::int64> expectedFrames, std::unique_ptr<SndfileWriter>& result,
                                    const std::string& softwareTag)
{
    std::unique_ptr<SndfileWriter> output (new SndfileWriter (format, numChannels));

    // RF64 only where it is needed: libsndfile gives it a peak chunk with a
    // time stamp, so the same render would not give the same file twice.
    output->limitedToWav = format == OutputFormat::floatWav && expectedFrames.has_value()
        && *expectedFrames * numChannels * bytesPerFloat <= wavDataLimit;

    SF_INFO info {};
    info.samplerate = (int) sampleRate;
    info.channels = numChannels;
    info.format = format == OutputFormat::flac24 ? SF_FORMAT_FLAC | SF_FORMAT_PCM_24
        : output->limitedToWav                   ? SF_FORMAT_WAV | SF_FORMAT_FLOAT
                                                 : SF_FORMAT_RF64 | SF_FORMAT_FLOAT;

    const std::lock_guard<std::mutex> lock (sndfileOpening());
    output->file = sf_open_fd (fileDescriptor, SFM_WRITE, &info, SF_FALSE);

    if (output->file == nullptr)
        return juce::Result::fail ("cannot write " + juce::String (format == OutputFormat::floatWav ? "a WAV" : "a FLAC")
                                   + " file with " + juce::String (numChannels) + " channel(s) at "
                                   + juce::String (sampleRate) + " Hz: " + sndfileReason (sf_strerror (nullptr)));

    // The software tag tells our outputs from other files (see wroteFile).
    sf_set_string (output->file, SF_STR_SOFTWARE, softwareTag.empty() ? versionText().toRawUTF8() : softwareTag.c_str());

    if (format == OutputFormat::floatWav)
    {
        // No peak chunk in a WAV (it would only repeat what the samples say);
        // an RF64 stays a WAV if it turns out small enough.
        sf_command (output->file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
        sf_command (output->file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    }

    result = std::move (output);
    return juce::Result::ok();
}

juce::Result SndfileWriter::write (const juce::AudioBuffer<float>& samples, int numFrames)
{
    const auto numSamples = (size_t) numFrames * (size_t) numChannels;
    sf_count_t written = 0;

    if (format == OutputFormat::floatWav)
    {
        bytesWritten += (juce::int64) numSamples * bytesPerFloat;

        if (limitedToWav && bytesWritten > wavDataLimit)
            return juce::Result::fail ("the audio outgrows the 4 GB a WAV file holds (the input's header "
                                       "promised less); render it to a .flac name");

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
                words[(size_t) i * (size_t) numChannels + (size_t) c] = toFullRangeWord (samples.getSample (c, i));

        written = sf_writef_int (file, words.data(), numFrames);
    }

    if (written != numFrames || sf_error (file) != SF_ERR_NO_ERROR)
        return failure();

    return juce::Result::ok();
}

juce::Result SndfileWriter::finish()
{
    sf_command (file, SFC_UPDATE_HEADER_NOW, nullptr, 0);

    if (sf_error (file) != SF_ERR_NO_ERROR)
        return failure();

    const int closed = sf_close (file);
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
