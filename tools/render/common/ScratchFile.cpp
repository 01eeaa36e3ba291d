/*
 * Makes an unnamed read-write file in TMPDIR, or in /tmp, and copies whole files between
 * descriptors. create tries O_TMPFILE and otherwise makes a named file with mkostemp and unlinks
 * it at once. The ScratchFile owns the descriptor and closes it when destroyed. copy empties the
 * destination and copies from offset 0 with pread and pwrite, so neither descriptor's offset
 * moves.
 */
#include "ScratchFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace murlane::render
{

juce::Result ScratchFile::create (std::unique_ptr<ScratchFile>& result)
{
    const char* fromEnvironment = std::getenv ("TMPDIR");
    // An empty TMPDIR counts as unset.
    const std::string folder = fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : "/tmp";

    // O_TMPFILE makes a file with no name, mode 0600, that goes with its last descriptor.
    int descriptor = ::open (folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);

    if (descriptor < 0)
    {
        // A file system without O_TMPFILE: a name of its own, gone at once.
        std::string name = folder + "/murlane-render-XXXXXX";
        // mkostemp fills in the XXXXXX of the name in place, hence a writable string.
        descriptor = ::mkostemp (name.data(), O_CLOEXEC);

        if (descriptor >= 0)
            ::unlink (name.c_str());
    }

    // errno is the one left by the last attempt.
    if (descriptor < 0)
        return juce::Result::fail ("cannot make a private file in " + juce::String (folder) + ": " + juce::String (std::strerror (errno)));

    result.reset (new ScratchFile (descriptor));
    return juce::Result::ok();
}

juce::Result ScratchFile::copy (int from, int to)
{
    // Emptied first, so a shorter source leaves nothing of what the destination held.
    if (::ftruncate (to, 0) != 0)
        return juce::Result::fail (std::strerror (errno));

    std::vector<char> buffer (1 << 16);

    for (off_t offset = 0;;)
    {
        const auto got = ::pread (from, buffer.data(), buffer.size(), offset);

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            return juce::Result::fail (std::strerror (errno));

        if (got == 0)
            return juce::Result::ok();

        // A write may be partial; the rest goes at offset + done.
        for (ssize_t done = 0; done < got;)
        {
            const auto wrote = ::pwrite (to, buffer.data() + done, (size_t) (got - done), offset + done);

            if (wrote < 0 && errno == EINTR)
                continue;

            if (wrote < 0)
                return juce::Result::fail (std::strerror (errno));

            done += wrote;
        }

        offset += got;
    }
}

ScratchFile::~ScratchFile()
{
    ::close (descriptor);
}

} // namespace murlane::render
