#pragma once

// Reading an audio file with libsndfile, through a stream of our own so that
// a header repaired in memory (see ContainerHeader) is what it decodes.

#include "AudioFileInput.h"
#include "ContainerHeader.h"

#include <sndfile.h>

#include <memory>
#include <vector>

namespace murlane::render
{

class SndfileInput final : public AudioFileInput
{
public:
    /** Opens the stream; on failure the message is libsndfile's reason, and
        unrecognised (when given) says whether libsndfile knew no format in it. */
    static juce::Result open (std::unique_ptr<juce::InputStream> stream, const ContainerHeader& header,
                              std::unique_ptr<AudioFileInput>& result, bool* unrecognised = nullptr);

    ~SndfileInput() override;

    juce::Result read (float* const* channels, int numFrames, int& framesRead) override;

private:
    SndfileInput (std::unique_ptr<juce::InputStream> stream, std::vector<BytePatch> patches);
    void noteIncompleteFrame (const SF_INFO& info);

    static sf_count_t getLength (void* self);
    static sf_count_t seek (sf_count_t offset, int whence, void* self);
    static sf_count_t readBytes (void* destination, sf_count_t count, void* self);
    static sf_count_t writeBytes (const void* source, sf_count_t count, void* self);
    static sf_count_t tell (void* self);

    std::unique_ptr<juce::InputStream> stream;
    std::vector<BytePatch> patches;
    SNDFILE* file = nullptr;
    std::vector<float> interleaved;
    juce::int64 framesDelivered = 0;
};

} // namespace murlane::render
