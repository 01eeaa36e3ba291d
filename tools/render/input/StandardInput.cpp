/*
 * Copies all of the standard input once into a scratch file, so the input named "-" can be opened
 * and seeked like a file on disk. keepStandardInput must succeed before openInputStream is asked
 * for "-". Both take the same mutex over the kept scratch file, and each open of "-" gets a
 * duplicate descriptor of that file.
 */
#include "StandardInput.h"
#include "tools/render/common/ScratchFile.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace murlane::render
{

namespace
{

    std::mutex keeping;
    std::unique_ptr<ScratchFile> kept;

    juce::Result copyStandardInput (int destination)
    {
        std::vector<char> buffer (1 << 16);

        for (;;)
        {
            const auto got = ::read (STDIN_FILENO, buffer.data(), buffer.size());

            // A read cut off by a signal is retried rather than treated as a failure.
            if (got < 0 && errno == EINTR)
                continue;

            if (got < 0)
                return juce::Result::fail (std::strerror (errno));

            if (got == 0)
                return juce::Result::ok();

            // write may store only part of the block, so writing resumes where it stopped until
            // the whole block is kept.
            for (ssize_t done = 0; done < got;)
            {
                const auto wrote = ::write (destination, buffer.data() + done, (size_t) (got - done));

                if (wrote < 0 && errno == EINTR)
                    continue;

                if (wrote < 0)
                    return juce::Result::fail ("cannot keep it in a private file: " + juce::String (std::strerror (errno)));

                done += wrote;
            }
        }
    }

} // namespace

bool isStandardInput (const FilePath& file)
{
    return file.bytes() == "-";
}

juce::Result keepStandardInput()
{
    const std::lock_guard<std::mutex> lock (keeping);

    // A later call returns at once, so the standard input is read only once.
    if (kept != nullptr)
        return juce::Result::ok();

    const auto cannotRead = [] (const juce::String& reason) {
        return juce::Result::fail ("cannot read the standard input: " + reason);
    };

    // A terminal would wait for typed input, so it is refused at once.
    if (::isatty (STDIN_FILENO))
        return cannotRead ("it is a terminal (pipe a recording in, e.g. 'cat take.m4a | murlane-render - out.wav')");

    std::unique_ptr<ScratchFile> file;

    if (const auto created = ScratchFile::create (file); created.failed())
        return cannotRead (created.getErrorMessage());

    if (const auto copied = copyStandardInput (file->getFileDescriptor()); copied.failed())
        return cannotRead (copied.getErrorMessage());

    kept = std::move (file);
    return juce::Result::ok();
}

juce::Result openInputStream (const FilePath& file, std::unique_ptr<FileDescriptorStream>& stream)
{
    if (! isStandardInput (file))
        return FileDescriptorStream::open (file, stream);

    const std::lock_guard<std::mutex> lock (keeping);

    if (kept == nullptr)
        return juce::Result::fail ("the standard input was not read");

    // The duplicate is closed on exec, and closing it leaves the kept file's descriptor open.
    return FileDescriptorStream::adopt (::fcntl (kept->getFileDescriptor(), F_DUPFD_CLOEXEC, 0), stream);
}

} // namespace murlane::render
