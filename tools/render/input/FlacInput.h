#pragma once

// Reading FLAC with libFLAC's stream decoder, frame by frame up to the real
// end of the stream: STREAMINFO's total is only a claim (libsndfile stops at
// it, dropping real audio when it is too small).
//
// libFLAC answers damage inside the stream by filling the lost stretch with
// silence; the renderer never renders invented samples, so once the decoder
// has reported an error, a further frame fails the file. An error with no
// frame after it is the end of a file that was cut short (or carries bytes
// appended after its last frame): what came before is rendered, with a note.

#include "AudioFileInput.h"

#include <FLAC/stream_decoder.h>

#include <memory>
#include <vector>

namespace murlane::render
{

class FlacInput final : public AudioFileInput
{
public:
    enum class Container
    {
        native,
        ogg
    };

    static juce::Result open (std::unique_ptr<juce::InputStream> stream, Container container,
                              std::unique_ptr<AudioFileInput>& result);

    ~FlacInput() override;

    juce::Result read (float* const* channels, int numFrames, int& framesRead) override;

private:
    explicit FlacInput (std::unique_ptr<juce::InputStream> stream);

    juce::Result decodeNextFrame();
    FLAC__StreamDecoderWriteStatus takeFrame (const FLAC__Frame& frame, const FLAC__int32* const* samples);
    void noteError (FLAC__StreamDecoderErrorStatus status);

    static FLAC__StreamDecoderReadStatus readCallback (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* self);
    static FLAC__StreamDecoderSeekStatus seekCallback (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* self);
    static FLAC__StreamDecoderTellStatus tellCallback (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* self);
    static FLAC__StreamDecoderLengthStatus lengthCallback (const FLAC__StreamDecoder*, FLAC__uint64* length, void* self);
    static FLAC__bool eofCallback (const FLAC__StreamDecoder*, void* self);
    static FLAC__StreamDecoderWriteStatus writeCallback (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                         const FLAC__int32* const buffer[], void* self);
    static void metadataCallback (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self);
    static void errorCallback (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* self);

    std::unique_ptr<juce::InputStream> stream;
    juce::int64 streamEnd = 0; // where the FLAC data ends (before a trailing ID3v1 tag)
    FLAC__StreamDecoder* decoder = nullptr;

    bool haveStreamInfo = false;
    unsigned bitsPerSample = 0;
    float sampleScale = 0.0f;

    // The decoded frame not yet handed out, one buffer per channel.
    std::vector<std::vector<float>> pending;
    int pendingStart = 0, pendingCount = 0;

    juce::int64 framesDecoded = 0;
    bool ended = false;
    juce::String firstError; // the decoder's first complaint, with where it came
    juce::String failure;    // why decoding must stop
};

} // namespace murlane::render
