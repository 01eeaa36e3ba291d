/*
 * Decodes a file with libsndfile through virtual I/O callbacks over a juce stream. The stream is
 * cut to the header walk's region when one was chosen, and the walk's byte patches are laid over
 * whatever libsndfile reads. open builds the input, opens it under the sndfileOpening mutex, and
 * fills in the rate, channels, frame counts and notes. read then pulls interleaved floats and
 * splits them into the caller's channel buffers. The callbacks get the SndfileInput itself as
 * their user pointer, so its stream and patches must outlive the SNDFILE, which the destructor
 * closes.
 */
#include "SndfileInput.h"
#include "HeaderBytes.h"
#include "tools/render/common/RenderMessages.h"
#include "tools/render/common/SndfileOpening.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace murlane::render
{

namespace
{

    /** Bytes a sample of the format's encoding takes, or 0 when not fixed. */
    int bytesPerSample (int format)
    {
        // Only encodings with a fixed sample size are listed; every other subtype gives 0, which
        // makes noteIncompleteFrame skip its check.
        switch (format & SF_FORMAT_SUBMASK)
        {
            case SF_FORMAT_PCM_S8:
            case SF_FORMAT_PCM_U8:
            case SF_FORMAT_ALAW:
            case SF_FORMAT_ULAW: return 1;
            case SF_FORMAT_PCM_16: return 2;
            case SF_FORMAT_PCM_24: return 3;
            case SF_FORMAT_PCM_32:
            case SF_FORMAT_FLOAT: return 4;
            case SF_FORMAT_DOUBLE: return 8;
            default: return 0;
        }
    }

} // namespace

SndfileInput::SndfileInput (std::unique_ptr<juce::InputStream> streamToUse, std::vector<BytePatch> patchesToUse)
    : stream (std::move (streamToUse)), patches (std::move (patchesToUse))
{
}

SndfileInput::~SndfileInput()
{
    if (file != nullptr)
        sf_close (file);
}

juce::Result SndfileInput::open (std::unique_ptr<juce::InputStream> stream, const ContainerHeader& header,
                                 std::unique_ptr<AudioFileInput>& result, bool* unrecognised)
{
    // Only the region the header walk chose, when it chose one.
    if (header.region.has_value())
        stream = std::make_unique<juce::SubregionStream> (stream.release(), header.region->start, header.region->length, true);

    std::unique_ptr<SndfileInput> input (new SndfileInput (std::move (stream), header.patches));
    // libsndfile starts reading at position 0 of the stream, which is the region's first byte when
    // the stream was cut.
    input->stream->setPosition (0);

    SF_VIRTUAL_IO io { getLength, seek, readBytes, writeBytes, tell };
    SF_INFO info {};
    // The lock is still held when sf_error(nullptr) below reads this open's error.
    const std::lock_guard<std::mutex> lock (sndfileOpening());
    input->file = sf_open_virtual (&io, SFM_READ, &info, input.get());

    if (unrecognised != nullptr)
        *unrecognised = input->file == nullptr && sf_error (nullptr) == SF_ERR_UNRECOGNISED_FORMAT;

    if (input->file == nullptr)
        return juce::Result::fail (sf_error (nullptr) == SF_ERR_UNRECOGNISED_FORMAT
                                       ? juce::String ("it is not an audio file in a format that can be read")
                                       : sndfileReason (sf_strerror (nullptr)));

    if (info.samplerate <= 0)
        return juce::Result::fail ("its sample rate is not valid");

    input->numChannels = info.channels;
    input->sampleRate = info.samplerate;
    input->notes = header.notes;

    // libsndfile's own count is the real length for uncompressed audio (it
    // measures the data), and a claim for the rest (e.g. an MP3's length
    // tag); the header's claim, where it was read, comes first.
    const bool countKnown = info.frames >= 0 && info.frames < SF_COUNT_MAX;

    if (countKnown)
        input->expectedFrames = (juce::int64) info.frames;

    if (header.claimedFrames.has_value())
        input->claimedFrames = header.claimedFrames;
    else if (countKnown && info.frames > 0)
        input->claimedFrames = (juce::int64) info.frames;

    // Only IRCAM gets the left-over-bytes check, and only once the frame count is known.
    if (countKnown && (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_IRCAM)
        input->noteIncompleteFrame (info);

    result = std::move (input);
    return juce::Result::ok();
}

void SndfileInput::noteIncompleteFrame (const SF_INFO& info)
{
    // An IRCAM header is 1024 bytes and gives no length, so a file cut short
    // shows only as bytes left over after the last whole frame.
    constexpr juce::int64 ircamHeaderSize = 1024;
    // For example, 16-bit stereo takes 2 × 2 = 4 bytes a frame, and a file of 1024 + 4001 bytes
    // leaves 1 byte over.
    const auto bytesPerFrame = (juce::int64) bytesPerSample (info.format) * info.channels;

    if (bytesPerFrame < 1 || stream->getTotalLength() < ircamHeaderSize)
        return;

    if (const auto leftOver = (stream->getTotalLength() - ircamHeaderSize) % bytesPerFrame; leftOver != 0)
        addNote ("it ends inside a frame (" + plural (leftOver, "byte") + " after the last whole one: it was cut "
                 + "short); the " + juce::String ((juce::int64) info.frames) + " whole frames before are rendered");
}

juce::Result SndfileInput::read (float* const* channels, int numFrames, int& framesRead)
{
    // The interleaved scratch grows to frames × channels and is kept across calls.
    const auto samplesWanted = (size_t) numFrames * (size_t) numChannels;

    if (interleaved.size() < samplesWanted)
        interleaved.resize (samplesWanted);

    framesRead = 0;

    // sf_readf_float may return fewer frames than asked, so the loop repeats until the request is
    // met or a call returns none.
    while (framesRead < numFrames)
    {
        const auto got = sf_readf_float (file, interleaved.data() + (size_t) framesRead * (size_t) numChannels,
                                         numFrames - framesRead);

        if (got <= 0)
            break;

        framesRead += (int) got;
    }

    // A short read fails only when libsndfile reports an error; otherwise it is the end of the
    // audio, and framesRead says how much arrived.
    if (framesRead < numFrames && sf_error (file) != SF_ERR_NO_ERROR)
        return juce::Result::fail ("cannot decode it after frame " + juce::String (framesDelivered + framesRead) + ": "
                                   + sndfileReason (sf_strerror (file)));

    // Sample i of channel c sits at index i × numChannels + c; for example, frame 3 of channel 1
    // in stereo is index 7.
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < framesRead; ++i)
            channels[c][i] = interleaved[(size_t) i * (size_t) numChannels + (size_t) c];

    // Together with the frames of the current call, this gives the absolute frame named in a
    // decoding failure.
    framesDelivered += framesRead;
    return juce::Result::ok();
}

//==============================================================================
// libsndfile's view of the file: the stream's bytes, with the patches laid over them.
sf_count_t SndfileInput::getLength (void* self)
{
    return static_cast<SndfileInput*> (self)->stream->getTotalLength();
}

sf_count_t SndfileInput::seek (sf_count_t offset, int whence, void* self)
{
    auto& stream = *static_cast<SndfileInput*> (self)->stream;
    // SEEK_CUR starts from the current position and SEEK_END from the total length; SEEK_SET and
    // any other whence start from 0.
    const auto base = whence == SEEK_CUR ? stream.getPosition() : whence == SEEK_END ? stream.getTotalLength()
                                                                                     : 0;
    const auto target = base + offset;

    // A target before 0, or one the stream refuses, returns -1 to libsndfile.
    if (target < 0 || ! stream.setPosition (target))
        return -1;

    return stream.getPosition();
}

sf_count_t SndfileInput::readBytes (void* destination, sf_count_t count, void* self)
{
    auto& input = *static_cast<SndfileInput*> (self);
    const auto start = input.stream->getPosition();
    // A negative count reads nothing.
    const auto got = input.stream->read (destination, (size_t) std::max<sf_count_t> (0, count));

    if (got <= 0)
        return 0;

    for (const auto& patch : input.patches)
    {
        const auto patchEnd = patch.offset + (juce::int64) patch.bytes.size();
        // Each patch is overlapped with this read. For example, a read of bytes 0 to 99 and a
        // 4-byte patch at offset 40 copy patch bytes 0 to 3 over destination bytes 40 to 43.
        const auto from = std::max (start, patch.offset), to = std::min (start + got, patchEnd);

        if (from < to)
            std::memcpy (static_cast<char*> (destination) + (from - start), patch.bytes.data() + (from - patch.offset),
                         (size_t) (to - from));
    }

    return got;
}

sf_count_t SndfileInput::writeBytes (const void*, sf_count_t, void*)
{
    // The file is opened for reading only, so a write reports 0 bytes written.
    return 0;
}

sf_count_t SndfileInput::tell (void* self)
{
    return static_cast<SndfileInput*> (self)->stream->getPosition();
}

} // namespace murlane::render
