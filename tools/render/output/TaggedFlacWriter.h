#pragma once

// A FLAC output with tags: libsndfile writes the FLAC (as for an untagged
// one) into a private file, and libFLAC's metadata interface then writes it
// to the output with the tags added: Vorbis comments (TITLE, ARTIST, ALBUM,
// ALBUMARTIST, DATE, GENRE, TRACKNUMBER, COMMENT, LANGUAGE, CHAPTERnnn and
// CHAPTERnnnNAME) next to the software tag, and the cover as a PICTURE block
// (libsndfile writes none of these but the first few).

#include "AudioFileWriter.h"
#include "SndfileWriter.h"
#include "tools/render/common/MediaTags.h"
#include "tools/render/common/ScratchFile.h"

#include <memory>

namespace murlane::render
{

class TaggedFlacWriter final : public AudioFileWriter
{
public:
    static juce::Result create (int fileDescriptor, const OutputFormat& format, double sampleRate, int numChannels,
                                std::optional<juce::int64> expectedFrames, const MediaTags& tags,
                                std::unique_ptr<AudioFileWriter>& result, const std::string& softwareTag = {});

    juce::Result write (const juce::AudioBuffer<float>& samples, int numFrames) override;
    juce::Result finish() override;

private:
    TaggedFlacWriter (int outputDescriptor, const MediaTags& tags);
    juce::Result writeTagged();

    const int outputDescriptor;
    const MediaTags tags;
    std::unique_ptr<ScratchFile> untagged;
    std::unique_ptr<SndfileWriter> flac;
};

} // namespace murlane::render
