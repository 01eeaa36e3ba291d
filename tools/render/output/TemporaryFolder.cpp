/*
 * Keeps this run's claim on each temporary folder and clears what runs that are gone left there.
 * claimTemporaryFolder works under the mutex of the process-wide Claims. It takes the run's lock
 * file once per canonical folder through takeLock, then lets removeLeftovers list the folder,
 * group names by owner tag and hand each foreign tag to removeIfGone, which tries a read lock on
 * that tag's lock file. newTemporaryPath builds names that tagOf parses back to ownTag, so a run
 * never sweeps its own files. The list that keepFromRemoval stores only spares files in sweeps
 * made after it is set.
 */
#include "TemporaryFolder.h"
#include "SignalCleanup.h"
#include "tools/render/common/ResolvedPath.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace murlane::render
{

namespace
{

    const std::string namePrefix = ".murlane-render-";
    // Which suffix a name ends with decides whether tagOf treats it as a lock file or as a
    // temporary.
    const std::string temporarySuffix = ".tmp", lockSuffix = ".lock";

    constexpr size_t temporaryDigits = 12; // random digits of each temporary file's name
    constexpr size_t tagDigits = 8;        // random digits of the owner tag
    constexpr size_t maxHostNameLength = 64;

    // Tries at taking the run's own lock file while a cleaner of another run
    // holds it for a moment (it found the file before it was locked).
    constexpr int maxLockTries = 50;
    constexpr auto lockRetryPause = std::chrono::milliseconds (10);

    std::string randomDigits (size_t count)
    {
        // Thread-local and seeded from random_device mixed with the process id, so threads and
        // processes draw different sequences without sharing state.
        thread_local std::mt19937_64 random { std::random_device {}() ^ (std::uint64_t)::getpid() };
        static const char digits[] = "0123456789abcdef";
        std::string text;

        // Each digit comes from the low four bits of one 64-bit draw.
        for (size_t i = 0; i < count; ++i)
            text += digits[random() % 16];

        return text;
    }

    bool allHexDigits (const std::string& text)
    {
        // An empty text is rejected, so a name with nothing after its last dash never counts as
        // digits.
        return ! text.empty() && text.find_first_not_of ("0123456789abcdef") == std::string::npos;
    }

    /** The host's name, with what a file name should not hold replaced. */
    std::string hostName()
    {
        char name[256] = {};

        // One byte is kept back from the zeroed buffer, so the name stays terminated even when
        // gethostname truncates it; a failure or an empty name gives "host".
        if (::gethostname (name, sizeof (name) - 1) != 0 || name[0] == '\0')
            return "host";

        // The name is cut to at most 64 characters.
        std::string text (name, std::min (std::strlen (name), maxHostNameLength));

        // Dashes survive, so a host part may hold dashes; parseTag handles this by splitting at
        // the last dash.
        for (auto& c : text)
            if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_'))
                c = '_';

        return text;
    }

    const std::string& ownTag()
    {
        // Built once per process, so every lock file and temporary of the run carries the same
        // tag.
        static const std::string tag = hostName() + "-" + std::to_string ((long) ::getpid()) + "-" + randomDigits (tagDigits);
        return tag;
    }

    struct Owner
    {
        std::string host;
        long pid = 0;
    };

    /** "HOST-PID-DIGITS" apart, or nothing for a name that is no tag. */
    std::optional<Owner> parseTag (const std::string& tag)
    {
        // The shortest tag is one host character, a dash, one pid digit, a dash and 8 hex digits,
        // which is 12 characters, hence tagDigits + 4.
        if (tag.size() < tagDigits + 4 || tag[tag.size() - tagDigits - 1] != '-' || ! allHexDigits (tag.substr (tag.size() - tagDigits)))
            return std::nullopt;

        const auto rest = tag.substr (0, tag.size() - tagDigits - 1);
        const auto dash = rest.find_last_of ('-');

        // This rejects an empty host, an empty or non-numeric pid and a pid of more than 9 digits,
        // so stol always fits. For example "a-b-123-0123abcd" gives host "a-b" and pid 123.
        if (dash == std::string::npos || dash == 0 || dash + 1 >= rest.size() || dash + 1 + 9 < rest.size()
            || rest.find_first_not_of ("0123456789", dash + 1) != std::string::npos)
            return std::nullopt;

        return Owner { rest.substr (0, dash), std::stol (rest.substr (dash + 1)) };
    }

    bool endsWith (const std::string& text, const std::string& end)
    {
        return text.size() >= end.size() && text.compare (text.size() - end.size(), end.size(), end) == 0;
    }

    /** The owner tag of a temporary file's or a lock file's name, or nothing. */
    std::optional<std::string> tagOf (const std::string& name, bool& isLock)
    {
        if (name.rfind (namePrefix, 0) != 0)
            return std::nullopt;

        // The lock suffix is tested first; any other name must end in the temporary suffix.
        isLock = endsWith (name, lockSuffix);
        const auto& suffix = isLock ? lockSuffix : temporarySuffix;

        if (! isLock && ! endsWith (name, temporarySuffix))
            return std::nullopt;

        auto middle = name.substr (namePrefix.size(), name.size() - namePrefix.size() - suffix.size());

        if (! isLock)
        {
            // A temporary needs a dash followed by 12 hex digits, with something before them.
            if (middle.size() <= temporaryDigits + 1 || middle[middle.size() - temporaryDigits - 1] != '-'
                || ! allHexDigits (middle.substr (middle.size() - temporaryDigits)))
                return std::nullopt;

            // Strips "-DIGITS", leaving the bare tag.
            middle.resize (middle.size() - temporaryDigits - 1);
        }

        // Only names whose middle parses as a tag count, so files without a tag are never touched.
        if (! parseTag (middle).has_value())
            return std::nullopt;

        return middle;
    }

    std::string lockPathFor (const std::string& folder, const std::string& tag)
    {
        return folder + "/" + namePrefix + tag + lockSuffix;
    }

    /** 0, or the system's reason the lock was not taken. */
    int lockWhole (int descriptor, short type)
    {
        // A zeroed flock has start 0 and length 0, which covers the whole file however long it
        // grows.
        struct flock lock
        {
        };
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        // F_OFD_SETLK does not wait: a conflicting lock gives an error such as EAGAIN at once. The
        // lock belongs to the open file description, not to the process.
        return ::fcntl (descriptor, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
    }

    /** The file system takes no locks (an NFS mount without its lock service, say). */
    bool locksUnsupported (int error)
    {
        return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS;
    }

    /** The descriptor is open on the file that the path names now. */
    bool stillNamed (int descriptor, const std::string& path)
    {
        struct stat opened
        {
        }, named {};
        // lstat does not follow a symlink. The check fails when the path is gone or now names
        // another inode.
        return ::fstat (descriptor, &opened) == 0 && ::lstat (path.c_str(), &named) == 0 && opened.st_dev == named.st_dev
            && opened.st_ino == named.st_ino;
    }

    struct Claim
    {
        // Holds the run's write lock for as long as it stays open.
        int descriptor = -1;
        std::string lockPath;
        int signalSlot = -1;
    };

    /** The folders this run writes temporaries into; its lock files go when it ends. */
    struct Claims
    {
        std::mutex lock;
        std::map<std::string, Claim> byFolder;
        std::vector<std::pair<dev_t, ino_t>> kept;

        // Each lock file is unlinked while its lock is still held; closing comes last and releases
        // the lock. A cleaner that locks the file afterwards finds stillNamed false and removes
        // nothing.
        ~Claims()
        {
            for (auto& [folder, claim] : byFolder)
            {
                ::unlink (claim.lockPath.c_str());
                disarmRemovalOnSignal (claim.signalSlot);
                ::close (claim.descriptor);
            }
        }
    };

    Claims& claims()
    {
        static Claims all;
        return all;
    }

    juce::Result takeLock (const std::string& folder, Claim& claim)
    {
        claim.lockPath = lockPathFor (folder, ownTag());
        claim.signalSlot = armRemovalOnSignal (claim.lockPath);

        juce::String reason ("its lock file in the folder stays locked");

        // A retry happens when the lock is refused or the file was unlinked by a cleaner between
        // open and lock. At most 50 tries with 10 ms pauses take about half a second.
        for (int tries = 0; tries < maxLockTries; ++tries)
        {
            // O_NOFOLLOW refuses a symlink in the lock file's place.
            const int descriptor = ::open (claim.lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);

            if (descriptor < 0)
            {
                // An open failure ends the attempt at once with the system's reason.
                reason = std::strerror (errno);
                break;
            }

            // Held, and still the file of that name (a cleaner removes a lock
            // file only while it holds its lock).
            if (const int error = lockWhole (descriptor, F_WRLCK); (error == 0 || locksUnsupported (error)) && stillNamed (descriptor, claim.lockPath))
            {
                claim.descriptor = descriptor;
                return juce::Result::ok();
            }

            ::close (descriptor);
            std::this_thread::sleep_for (lockRetryPause);
        }

        // Signal removal was armed before the first open, so it is disarmed on every failed path.
        disarmRemovalOnSignal (claim.signalSlot);
        return juce::Result::fail (reason);
    }

    bool isKept (const struct stat& status, const std::vector<std::pair<dev_t, ino_t>>& kept)
    {
        return std::find (kept.begin(), kept.end(), std::pair { status.st_dev, status.st_ino }) != kept.end();
    }

    void removeTemporaries (const std::string& folder, const std::vector<std::string>& names, const std::vector<std::pair<dev_t, ino_t>>& kept)
    {
        for (const auto& name : names)
        {
            const auto path = folder + "/" + name;
            struct stat status
            {
            };

            // Only regular files that are not among the run's inputs are unlinked; a file that
            // vanished in the meantime is skipped.
            if (::lstat (path.c_str(), &status) == 0 && S_ISREG (status.st_mode) && ! isKept (status, kept))
                ::unlink (path.c_str());
        }
    }

    /** Removes the temporaries of the tag and its lock file when their run is gone. */
    void removeIfGone (const std::string& folder, const std::string& tag, const std::vector<std::string>& temporaries,
                       const std::vector<std::pair<dev_t, ino_t>>& kept)
    {
        const auto lockPath = lockPathFor (folder, tag);
        // A read-only descriptor is enough for the F_RDLCK taken below.
        const int descriptor = ::open (lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);

        if (descriptor < 0)
        {
            // A run makes its lock file before its first temporary, and the
            // file goes only with the run: without it, the run is gone.
            if (errno == ENOENT)
                removeTemporaries (folder, temporaries, kept);

            // Any other open failure, such as permission, leaves the tag's files in place.
            return;
        }

        bool gone = false;

        // The read lock is granted only when no live run holds its write lock. stillNamed then
        // rules out a file already unlinked or replaced.
        if (const int error = lockWhole (descriptor, F_RDLCK); error == 0)
        {
            gone = stillNamed (descriptor, lockPath);
        }
        else if (locksUnsupported (error))
        {
            static const auto thisHost = hostName();
            const auto owner = parseTag (tag);
            // owner always has a value, since tagOf accepted the tag only after parseTag did.
            // EPERM from kill means the process exists, so only ESRCH counts as gone.
            gone = owner->host == thisHost && ::kill ((pid_t) owner->pid, 0) != 0 && errno == ESRCH;
        }

        if (gone)
        {
            // Temporaries go first; the lock file is unlinked while still locked, and then the
            // lock is released by close.
            removeTemporaries (folder, temporaries, kept);
            ::unlink (lockPath.c_str());
        }

        ::close (descriptor);
    }

    void removeLeftovers (const std::string& folder, const std::vector<std::pair<dev_t, ino_t>>& kept)
    {
        std::map<std::string, std::vector<std::string>> temporariesByTag;
        DIR* listing = ::opendir (folder.c_str());

        // An unreadable folder removes nothing and reports no error.
        if (listing == nullptr)
            return;

        while (const auto* entry = ::readdir (listing))
        {
            const std::string name (entry->d_name);
            bool isLock = false;

            if (const auto tag = tagOf (name, isLock); tag.has_value() && *tag != ownTag())
            {
                // A lock file alone still creates an empty entry, so a stale lock file without
                // temporaries is examined and removed too.
                auto& names = temporariesByTag[*tag];

                if (! isLock)
                    names.push_back (name);
            }
        }

        ::closedir (listing);

        // Removal runs after the listing is closed, so unlinking does not disturb readdir.
        for (const auto& [tag, temporaries] : temporariesByTag)
            removeIfGone (folder, tag, temporaries, kept);
    }

} // namespace

juce::Result claimTemporaryFolder (const std::string& folder)
{
    auto& all = claims();
    const std::lock_guard<std::mutex> guard (all.lock);
    // Claims are keyed by canonicalFolder's result, while the lock file and the listing use the
    // path as given.
    const auto key = canonicalFolder (folder);

    // A folder already claimed returns at once, so the sweep runs once per folder.
    if (all.byFolder.count (key) > 0)
        return juce::Result::ok();

    Claim claim;

    // On failure nothing is recorded, and a later call tries again.
    if (const auto taken = takeLock (folder, claim); taken.failed())
        return taken;

    // The sweep runs only once this run's own lock is held.
    removeLeftovers (folder, all.kept);
    all.byFolder.emplace (key, claim);
    return juce::Result::ok();
}

std::string newTemporaryPath (const std::string& folder)
{
    // The result has the form ".murlane-render-TAG-" plus 12 hex digits plus ".tmp", which tagOf
    // reads back as this run's tag.
    return folder + "/" + namePrefix + ownTag() + "-" + randomDigits (temporaryDigits) + temporarySuffix;
}

void keepFromRemoval (std::vector<std::pair<dev_t, ino_t>> files)
{
    auto& all = claims();
    const std::lock_guard<std::mutex> guard (all.lock);
    // The list replaces any earlier one; it is not appended to.
    all.kept = std::move (files);
}

} // namespace murlane::render
