#pragma once

// How the renderer's files meet FFmpeg's libraries: libavformat reads and
// writes through I/O contexts of ours, never by a file name (names are bytes,
// see FilePath, and the output goes to its temporary file's descriptor). Also
// the text of an FFmpeg error, and the libraries' own log kept quiet (every
// message of the renderer is one line of its own).

#include <juce_core/juce_core.h>

extern "C"
{
#include <libavformat/avio.h>
}

#include <memory>

namespace murlane::render
{

/** Keeps FFmpeg's libraries from printing (once per process; any thread). */
void quietenFfmpeg();

/** An FFmpeg error code as a reason in our messages (no full stop). */
juce::String ffmpegReason (int errorCode);

struct AvioContextDeleter
{
    void operator() (AVIOContext* context) const;
};

using AvioContextPointer = std::unique_ptr<AVIOContext, AvioContextDeleter>;

/** Reads (and seeks in) the stream, which must outlive the context. */
AvioContextPointer makeStreamReader (juce::InputStream& stream);

/** Writes to the descriptor from its start (and seeks and reads in what was
    written), positioned by its own offset: the descriptor is not moved. */
AvioContextPointer makeDescriptorWriter (int fileDescriptor);

/** Reads the descriptor's file from its start, by its own offset. */
AvioContextPointer makeDescriptorReader (int fileDescriptor);

} // namespace murlane::render
