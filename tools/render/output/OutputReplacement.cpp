#include "OutputReplacement.h"
#include "tools/render/common/RenderMessages.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace murlane::render
{

namespace
{

    // Symbolic links followed from the output name to the file it means (as the kernel's limit).
    constexpr int maxSymbolicLinkHops = 40;

    // Names tried for the temporary file before giving up (each is random).
    constexpr int maxTemporaryNameTries = 100;

    constexpr int temporaryNameRandomDigits = 12;

    //==============================================================================
    // Temporary files to remove when a signal ends the program. Each render in
    // progress (or waiting for its commit, see release()) holds one slot: a
    // copy of its path made before it is armed, so the handler only reads.
    constexpr int maxTemporaries = 8192;

    std::atomic<char*> signalSlots[maxTemporaries];

    extern "C" void removeTemporariesAndExit (int signalNumber)
    {
        for (auto& slot : signalSlots)
            if (const char* path = slot.load())
                ::unlink (path);

        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
    }

    int armSignalSlot (const std::string& path)
    {
        static std::once_flag handlersInstalled;
        std::call_once (handlersInstalled, [] {
            for (auto signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGABRT })
                std::signal (signalNumber, removeTemporariesAndExit);

            // A file-size limit (ulimit -f) makes a write fail with EFBIG, as
            // a full disk does, instead of ending the program.
            std::signal (SIGXFSZ, SIG_IGN);
        });

        auto* copy = ::strdup (path.c_str());

        if (copy == nullptr)
            return -1;

        for (int i = 0; i < maxTemporaries; ++i)
        {
            char* expected = nullptr;

            if (signalSlots[i].compare_exchange_strong (expected, copy))
                return i;
        }

        std::free (copy);
        return -1;
    }

    void disarmSignalSlot (int slot)
    {
        if (slot >= 0)
            std::free (signalSlots[slot].exchange (nullptr));
    }

    //==============================================================================
    std::string folderOf (const std::string& path)
    {
        const auto slash = path.find_last_of ('/');
        return slash == std::string::npos ? std::string (".") : slash == 0 ? std::string ("/")
                                                                           : path.substr (0, slash);
    }

    /** Follows symbolic links from the path to the file it names (which need not exist). */
    bool resolveTarget (std::string path, std::string& target, struct stat& status, bool& exists, juce::String& error)
    {
        for (int hops = 0; hops <= maxSymbolicLinkHops; ++hops)
        {
            if (::lstat (path.c_str(), &status) != 0)
            {
                if (errno != ENOENT)
                {
                    error = std::strerror (errno);
                    return false;
                }

                exists = false;
                target = path;
                return true;
            }

            if (! S_ISLNK (status.st_mode))
            {
                exists = true;
                target = path;
                return true;
            }

            std::vector<char> link (PATH_MAX + 1);
            const auto length = ::readlink (path.c_str(), link.data(), PATH_MAX);

            if (length < 0)
            {
                error = std::strerror (errno);
                return false;
            }

            std::string next (link.data(), (size_t) length);
            path = next.empty() || next[0] == '/' ? next : folderOf (path) + "/" + next;
        }

        error = std::strerror (ELOOP);
        return false;
    }

    std::string randomDigits()
    {
        thread_local std::mt19937_64 random { std::random_device {}() ^ (std::uint64_t)::getpid() };
        static const char digits[] = "0123456789abcdef";
        std::string text;

        for (int i = 0; i < temporaryNameRandomDigits; ++i)
            text += digits[random() % 16];

        return text;
    }

} // namespace

juce::Result OutputReplacement::begin (const FilePath& output, std::unique_ptr<OutputReplacement>& result)
{
    std::unique_ptr<OutputReplacement> replacement (new OutputReplacement());
    replacement->shownName = output.shown();

    struct stat status
    {
    };
    bool exists = false;
    juce::String error;

    if (! resolveTarget (output.bytes(), replacement->targetPath, status, exists, error))
        return replacement->failure (error);

    if (exists && S_ISDIR (status.st_mode))
        return replacement->failure ("it is a directory");

    if (exists && ! S_ISREG (status.st_mode))
        return replacement->failure ("it is not a regular file");

    if (exists)
    {
        replacement->keepMode = true;
        replacement->mode = status.st_mode & 07777;
        replacement->owner = status.st_uid;
        replacement->group = status.st_gid;
    }

    const auto folder = folderOf (replacement->targetPath);

    for (int tries = 0; tries < maxTemporaryNameTries && replacement->descriptor < 0; ++tries)
    {
        replacement->temporaryPath = folder + "/.murlane-render-" + randomDigits() + ".tmp";
        replacement->descriptor = ::open (replacement->temporaryPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (replacement->descriptor < 0 && errno != EEXIST)
            return replacement->failure (std::strerror (errno));
    }

    if (replacement->descriptor < 0)
        return replacement->failure ("no free name for a temporary file in " + quoted (shownText (folder)));

    replacement->signalSlot = armSignalSlot (replacement->temporaryPath);
    result = std::move (replacement);
    return juce::Result::ok();
}

OutputReplacement::~OutputReplacement()
{
    if (descriptor >= 0)
        ::close (descriptor);

    if (! committed && ! temporaryPath.empty())
        ::unlink (temporaryPath.c_str());

    disarmSignalSlot (signalSlot);
}

juce::Result OutputReplacement::reopen()
{
    if (descriptor < 0)
        descriptor = ::open (temporaryPath.c_str(), O_RDWR | O_CLOEXEC);

    return descriptor >= 0 ? juce::Result::ok() : failure (std::strerror (errno));
}

juce::Result OutputReplacement::restart()
{
    if (const auto reopened = reopen(); reopened.failed())
        return reopened;

    if (::ftruncate (descriptor, 0) != 0 || ::lseek (descriptor, 0, SEEK_SET) != 0)
        return failure (std::strerror (errno));

    return juce::Result::ok();
}

void OutputReplacement::release()
{
    if (descriptor >= 0)
        ::close (descriptor);

    descriptor = -1;
}

juce::Result OutputReplacement::commit()
{
    if (const auto reopened = reopen(); reopened.failed())
        return reopened;

    if (keepMode)
    {
        // The owner can only be given away by a privileged user; the group
        // to any group of the user's. Whatever cannot be kept stays ours.
        if (::fchown (descriptor, owner, group) != 0)
            (void) ::fchown (descriptor, (uid_t) -1, group);

        if (::fchmod (descriptor, mode) != 0)
            return failure (std::strerror (errno));
    }

    if (::fsync (descriptor) != 0)
        return failure (std::strerror (errno));

    const int closed = ::close (descriptor);
    descriptor = -1;

    if (closed != 0)
        return failure (std::strerror (errno));

    if (std::rename (temporaryPath.c_str(), targetPath.c_str()) != 0)
        return failure (std::strerror (errno));

    committed = true;
    disarmSignalSlot (signalSlot);
    signalSlot = -1;
    return juce::Result::ok();
}

juce::Result OutputReplacement::failure (const juce::String& reason) const
{
    return cannotWriteOutput (shownName, reason);
}

} // namespace murlane::render
