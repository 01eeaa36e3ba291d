#pragma once

// The writer of an output format (see OutputFormat.h): SndfileWriter for WAV
// and for FLAC without tags, TaggedFlacWriter for FLAC with tags,
// FfmpegEncoder for the lossy formats.

#include "AudioFileWriter.h"
#include "OutputFormat.h"
#include "tools/render/common/MediaTags.h"

#include <memory>
#include <optional>
#include <string>

namespace murlane::render
{

/** Starts the output on the descriptor (open for reading and writing, which
    stays the caller's to close). tags: what the format holds of them (see
    TagCapacity.h). softwareTag: the output's software tag (empty: the
    program's name and version). The reason on failure. */
juce::Result createAudioFileWriter (int fileDescriptor, const OutputFormat& format, double sampleRate, int numChannels,
                                    std::optional<juce::int64> expectedFrames, const MediaTags& tags,
                                    std::unique_ptr<AudioFileWriter>& result, const std::string& softwareTag = {});

} // namespace murlane::render
