/*
 * Decodes a FLAC stream, native or inside Ogg, through libFLAC's stream decoder, with this object
 * as the client data of every callback. open reads the metadata first, so metadataCallback has set
 * the format before any audio is asked for. read hands out the buffered frame and then calls
 * decodeNextFrame, which steps the decoder until takeFrame fills the pending buffers. Decoder
 * errors only record firstError through noteError; a frame after an error becomes a failure, and
 * an error at the end becomes a note. All byte access goes through the stream, clamped to
 * streamEnd.
 */
#include "FlacInput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace murlane::render
{

namespace
{

    // ID3v1 tags have a fixed size of 128 bytes and start with "TAG".
    constexpr int id3v1TagSize = 128;
    // The sample sizes accepted from STREAMINFO; anything outside makes open fail and name the
    // format.
    constexpr unsigned minBitsPerSample = 4, maxBitsPerSample = 32;

    // Calls of the decoder that neither give a frame nor read a byte before
    // it is taken to be stuck (it normally needs one).
    constexpr int maxCallsWithoutProgress = 64;

    // Phrases worded to follow "it ends in" or "the decoder met"; any other status becomes
    // "damaged data".
    juce::String describe (FLAC__StreamDecoderErrorStatus status)
    {
        switch (status)
        {
            case FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC: return "bytes that are no FLAC frame";
            case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER: return "a damaged frame header";
            case FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH: return "a frame that fails its checksum";
            case FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM: return "a frame that cannot be parsed";
            default: return "damaged data";
        }
    }

} // namespace

FlacInput::FlacInput (std::unique_ptr<juce::InputStream> streamToUse)
    : stream (std::move (streamToUse))
{
}

FlacInput::~FlacInput()
{
    // The decoder is null only when FLAC__stream_decoder_new failed; otherwise it is finished
    // before it is deleted, also when open failed after init.
    if (decoder != nullptr)
    {
        FLAC__stream_decoder_finish (decoder);
        FLAC__stream_decoder_delete (decoder);
    }
}

juce::Result FlacInput::open (std::unique_ptr<juce::InputStream> stream, Container container,
                              std::unique_ptr<AudioFileInput>& result)
{
    // Held by unique_ptr so that every failure below destroys it, decoder included; moving the
    // pointer into result keeps the object at the same address, which the decoder holds as its
    // client data.
    std::unique_ptr<FlacInput> input (new FlacInput (std::move (stream)));

    // An ID3v1 tag at the very end is no part of the stream. libFLAC skips an
    // ID3v2 tag at the start by itself, but reads this one as damaged frames.
    const auto length = input->stream->getTotalLength();
    // Example: a 10,000-byte file whose byte 9,872 starts "TAG" gets a streamEnd of 9,872.
    char tag[3] = {};
    const bool hasId3v1 = length > id3v1TagSize && input->stream->setPosition (length - id3v1TagSize)
        && input->stream->read (tag, 3) == 3 && std::memcmp (tag, "TAG", 3) == 0;
    input->streamEnd = hasId3v1 ? length - id3v1TagSize : length;
    // readCallback reads from the stream's current position, so the stream must be back at the
    // start before the decoder is set up.
    input->stream->setPosition (0);

    input->decoder = FLAC__stream_decoder_new();

    if (input->decoder == nullptr)
        return juce::Result::fail ("out of memory for the FLAC decoder");

    const auto status = container == Container::ogg
        ? FLAC__stream_decoder_init_ogg_stream (input->decoder, readCallback, seekCallback, tellCallback,
                                                lengthCallback, eofCallback, writeCallback,
                                                metadataCallback, errorCallback, input.get())
        : FLAC__stream_decoder_init_stream (input->decoder, readCallback, seekCallback, tellCallback,
                                            lengthCallback, eofCallback, writeCallback,
                                            metadataCallback, errorCallback, input.get());

    if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return juce::Result::fail (juce::String ("the FLAC decoder cannot start: ")
                                   + FLAC__StreamDecoderInitStatusString[status]);

    // Runs metadataCallback for each block before the first audio frame; haveStreamInfo stays
    // false if no STREAMINFO came.
    if (! FLAC__stream_decoder_process_until_end_of_metadata (input->decoder) || ! input->haveStreamInfo)
        return juce::Result::fail ("it has no readable FLAC stream information");

    // metadataCallback does not stop the decoder on invalid STREAMINFO; it only sets failure, so
    // failure is checked here.
    if (input->failure.isNotEmpty())
        return juce::Result::fail (input->failure);

    result = std::move (input);
    return juce::Result::ok();
}

// framesRead ends below numFrames only at the end of the stream; an ok result with fewer frames is
// how the end shows.
juce::Result FlacInput::read (float* const* channels, int numFrames, int& framesRead)
{
    framesRead = 0;

    while (framesRead < numFrames)
    {
        // Example: with 4,096 frames pending and 1,000 asked for, 1,000 are copied, and the next
        // call starts at pendingStart 1,000 with 3,096 left.
        if (pendingCount > 0)
        {
            const int n = std::min (pendingCount, numFrames - framesRead);

            for (int c = 0; c < numChannels; ++c)
                std::copy_n (pending[(size_t) c].data() + pendingStart, n, channels[c] + framesRead);

            pendingStart += n;
            pendingCount -= n;
            framesRead += n;
            continue;
        }

        // Checked only once pending is empty, so the last frame is handed out in full before the
        // end shows.
        if (ended)
            break;

        if (const auto decoded = decodeNextFrame(); decoded.failed())
            return decoded;
    }

    return juce::Result::ok();
}

// process_single may read metadata or skip bytes without giving a frame, so progress means a frame
// in pending or a moved stream position; read calls this only with pending empty.
juce::Result FlacInput::decodeNextFrame()
{
    for (int calls = 0; calls < maxCallsWithoutProgress; ++calls)
    {
        const auto positionBefore = stream->getPosition();
        const bool processed = FLAC__stream_decoder_process_single (decoder) != 0;

        // takeFrame aborts the decoder after setting failure; checking failure first reports its
        // reason rather than the aborted state's name.
        if (failure.isNotEmpty())
            return juce::Result::fail (failure);

        const auto state = FLAC__stream_decoder_get_state (decoder);

        if (state == FLAC__STREAM_DECODER_END_OF_STREAM)
        {
            ended = true;

            // An error with no frame after it: the frames decoded so far stand, and a note says
            // how many.
            if (firstError.isNotEmpty())
                addNote ("it ends in " + firstError + " (it was cut short, or has bytes appended); the "
                         + juce::String (framesDecoded) + " frames before are rendered");

            return juce::Result::ok();
        }

        // In libFLAC's state enum, the states after END_OF_STREAM are its error states.
        if (! processed || state > FLAC__STREAM_DECODER_END_OF_STREAM)
            return juce::Result::fail (juce::String ("the FLAC decoder stopped after frame ") + juce::String (framesDecoded)
                                       + ": " + FLAC__StreamDecoderStateString[state]);

        if (pendingCount > 0 || stream->getPosition() != positionBefore)
            return juce::Result::ok();
    }

    return juce::Result::fail ("the FLAC decoder makes no progress after frame " + juce::String (framesDecoded));
}

FLAC__StreamDecoderWriteStatus FlacInput::takeFrame (const FLAC__Frame& frame, const FLAC__int32* const* samples)
{
    const auto& header = frame.header;
    const auto where = " starting at frame " + juce::String (framesDecoded);

    // Checked in order: any earlier decoder error; channels, bits or rate that differ from
    // STREAMINFO; a sample-numbered frame that does not start at framesDecoded (12,288 after 8,192
    // decoded means 4,096 missing). Frame-numbered frames skip the last check.
    if (firstError.isNotEmpty())
        failure = "it is damaged: the decoder met " + firstError + " and would fill the gap with invented samples";
    else if ((int) header.channels != numChannels || header.bits_per_sample != bitsPerSample
             || (double) header.sample_rate != sampleRate)
        failure = "it is damaged: the frame" + where + " has " + juce::String (header.channels) + " channels of "
            + juce::String (header.bits_per_sample) + " bits at " + juce::String (header.sample_rate)
            + " Hz, but the stream has " + juce::String (numChannels) + " of " + juce::String (bitsPerSample) + " at "
            + juce::String (sampleRate) + " Hz";
    else if (header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
             && (juce::int64) header.number.sample_number != framesDecoded)
        failure = "it is damaged: frames are missing" + where + " (the next frame starts at "
            + juce::String ((juce::int64) header.number.sample_number) + ")";

    // Aborting makes process_single return false; decodeNextFrame reads failure before it looks at
    // the state.
    if (failure.isNotEmpty())
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;

    const auto blockSize = (int) header.blocksize;

    for (int c = 0; c < numChannels; ++c)
    {
        auto& destination = pending[(size_t) c];
        // pending got one buffer per channel in metadataCallback; each is resized to this block's
        // size, which may vary between frames.
        destination.resize ((size_t) blockSize);

        // Example: at 16 bits sampleScale is 2^-15, so 16,384 becomes 0.5 and -32,768 becomes
        // -1.0.
        for (int i = 0; i < blockSize; ++i)
            destination[(size_t) i] = (float) samples[c][i] * sampleScale;
    }

    // A frame is decoded only after the previous one was handed out, so handing out restarts at 0.
    pendingStart = 0;
    pendingCount = blockSize;
    framesDecoded += blockSize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void FlacInput::noteError (FLAC__StreamDecoderErrorStatus status)
{
    // Only the first error is kept, with the number of frames decoded before it.
    if (firstError.isEmpty())
        firstError = describe (status) + " after frame " + juce::String (framesDecoded);
}

//==============================================================================
FLAC__StreamDecoderReadStatus FlacInput::readCallback (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* self)
{
    // Reads are clamped to streamEnd, so a trailing ID3v1 tag never reaches the decoder; a request
    // for 0 bytes, or nothing left, answers end of stream.
    auto& input = *static_cast<FlacInput*> (self);
    const auto remaining = input.streamEnd - input.stream->getPosition();

    if (remaining <= 0 || *bytes == 0)
    {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    const auto got = input.stream->read (buffer, (size_t) std::min<juce::int64> ((juce::int64) *bytes, remaining));

    // A negative count is the stream failing to read, so the decoder is aborted rather than told
    // the stream ended.
    if (got < 0)
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;

    *bytes = (size_t) got;
    return got == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus FlacInput::seekCallback (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* self)
{
    auto& input = *static_cast<FlacInput*> (self);
    // Offsets past streamEnd are refused; streamEnd itself is allowed and is where eofCallback
    // answers true.
    return offset <= (FLAC__uint64) input.streamEnd && input.stream->setPosition ((juce::int64) offset)
        ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
        : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

FLAC__StreamDecoderTellStatus FlacInput::tellCallback (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* self)
{
    *offset = (FLAC__uint64) static_cast<FlacInput*> (self)->stream->getPosition();
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus FlacInput::lengthCallback (const FLAC__StreamDecoder*, FLAC__uint64* length, void* self)
{
    *length = (FLAC__uint64) static_cast<FlacInput*> (self)->streamEnd;
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool FlacInput::eofCallback (const FLAC__StreamDecoder*, void* self)
{
    auto& input = *static_cast<FlacInput*> (self);
    return input.stream->getPosition() >= input.streamEnd;
}

FLAC__StreamDecoderWriteStatus FlacInput::writeCallback (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                         const FLAC__int32* const buffer[], void* self)
{
    return static_cast<FlacInput*> (self)->takeFrame (*frame, buffer);
}

void FlacInput::metadataCallback (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self)
{
    auto& input = *static_cast<FlacInput*> (self);

    // Only the first STREAMINFO counts; other blocks and any repeated STREAMINFO are ignored.
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO || input.haveStreamInfo)
        return;

    const auto& info = metadata->data.stream_info;
    input.haveStreamInfo = true;

    // Zero channels or rate, or bits outside 4 to 32, set failure instead of the format, and open
    // then reports it.
    if (info.sample_rate == 0 || info.bits_per_sample < minBitsPerSample || info.bits_per_sample > maxBitsPerSample
        || info.channels == 0)
    {
        input.failure = "its FLAC stream information is not valid (" + juce::String (info.channels) + " channels of "
            + juce::String (info.bits_per_sample) + " bits at " + juce::String (info.sample_rate) + " Hz)";
        return;
    }

    input.numChannels = (int) info.channels;
    input.sampleRate = (double) info.sample_rate;
    input.bitsPerSample = info.bits_per_sample;
    // 2^-(bits-1) maps full-scale integers to the range -1.0 up to just below 1.0; at 24 bits the
    // scale is 2^-23.
    input.sampleScale = std::ldexp (1.0f, -(int) (info.bits_per_sample - 1));
    input.pending.resize (info.channels);

    // A total of 0 means "not known".
    if (info.total_samples > 0)
    {
        // Both stay unset when the total is not known.
        input.claimedFrames = (juce::int64) info.total_samples;
        input.expectedFrames = (juce::int64) info.total_samples;
    }
}

void FlacInput::errorCallback (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* self)
{
    static_cast<FlacInput*> (self)->noteError (status);
}

} // namespace murlane::render
