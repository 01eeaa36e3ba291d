/*
 * Reads a regular file through its descriptor with positioned reads, keeping its own position so
 * that setPosition only stores a number. The length comes from fstat when the descriptor is
 * adopted. From then on the stream owns the descriptor and closes it when destroyed.
 */
#include "FileDescriptorStream.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace murlane::render
{

FileDescriptorStream::FileDescriptorStream (int descriptorToUse, juce::int64 lengthOfFile)
    : descriptor (descriptorToUse), length (lengthOfFile)
{
}

FileDescriptorStream::~FileDescriptorStream()
{
    ::close (descriptor);
}

juce::Result FileDescriptorStream::open (const FilePath& path, std::unique_ptr<FileDescriptorStream>& result)
{
    // O_NONBLOCK: a pipe put in a regular file's place must not block the opening.
    const int descriptor = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);

    if (descriptor < 0)
        return juce::Result::fail (std::strerror (errno));

    // adopt checks that the file is regular and takes its length.
    return adopt (descriptor, result);
}

juce::Result FileDescriptorStream::adopt (int descriptor, std::unique_ptr<FileDescriptorStream>& result)
{
    if (descriptor < 0)
        return juce::Result::fail (std::strerror (EBADF));

    struct stat status
    {
    };

    // Anything that is not a regular file, such as a pipe or a device, is refused, since its
    // length could not be known.
    const bool statusKnown = ::fstat (descriptor, &status) == 0;

    if (! statusKnown || ! S_ISREG (status.st_mode))
    {
        // The reason is taken before close, which may change errno; the descriptor is closed on
        // failure too, so adopt owns it either way.
        const auto reason = juce::String (statusKnown ? "it is not a regular file" : std::strerror (errno));
        ::close (descriptor);
        return juce::Result::fail (reason);
    }

    result.reset (new FileDescriptorStream (descriptor, (juce::int64) status.st_size));
    return juce::Result::ok();
}

int FileDescriptorStream::read (void* destination, int maxBytes)
{
    int total = 0;

    while (total < maxBytes)
    {
        // pread leaves the descriptor's own offset alone, so only position moves.
        const auto got = ::pread (descriptor, static_cast<char*> (destination) + total, (size_t) (maxBytes - total),
                                  (off_t) position);

        // An interrupted read is retried.
        if (got < 0 && errno == EINTR)
            continue;

        // An error after some bytes returns those bytes; only an error before any gives -1.
        if (got < 0)
            return total > 0 ? total : -1;

        // 0 is the end of the file.
        if (got == 0)
            break;

        total += (int) got;
        position += got;
    }

    return total;
}

bool FileDescriptorStream::setPosition (juce::int64 newPosition)
{
    // Positions past the end are allowed; a read there returns 0.
    if (newPosition < 0)
        return false;

    position = newPosition;
    return true;
}

} // namespace murlane::render
