#pragma once

// A file opened for reading by its name's bytes (see FilePath), or an open
// descriptor, as the stream the decoders read.

#include "tools/render/common/FilePath.h"

#include <juce_core/juce_core.h>

namespace murlane::render
{

class FileDescriptorStream final : public juce::InputStream
{
public:
    /** Opens a regular file. On failure the message says why (the system's reason). */
    static juce::Result open (const FilePath& path, std::unique_ptr<FileDescriptorStream>& result);

    /** Reads an open regular file from its start, by offset (the descriptor
        is not moved), and closes the descriptor in the end, also on failure. */
    static juce::Result adopt (int descriptor, std::unique_ptr<FileDescriptorStream>& result);

    ~FileDescriptorStream() override;

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }

    /** The bytes read, 0 at the end, -1 when the system fails to read. */
    int read (void* destination, int maxBytes) override;

    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;

    FileDescriptorStream (const FileDescriptorStream&) = delete;
    FileDescriptorStream& operator= (const FileDescriptorStream&) = delete;

private:
    FileDescriptorStream (int descriptor, juce::int64 length);

    int descriptor;
    juce::int64 length;
    juce::int64 position = 0;
};

} // namespace murlane::render
