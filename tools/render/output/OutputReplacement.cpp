/*
 * Writes an output through a temporary file beside its target and renames it over the target only
 * on commit, so a failed or interrupted render leaves the old file as it was. begin resolves the
 * target, remembers an existing file's mode and owner, and creates the temporary file under a
 * signal-removal slot. release, reopen and restart close the file, open it again and empty it
 * between passes. commit applies the mode and owner, syncs, closes and renames; otherwise the
 * destructor removes the temporary file.
 */
#include "OutputReplacement.h"
#include "SignalCleanup.h"
#include "TemporaryFolder.h"
#include "tools/render/common/RenderMessages.h"
#include "tools/render/common/ResolvedPath.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace murlane::render
{

namespace
{

    // Names tried for the temporary file before giving up (each is random).
    constexpr int maxTemporaryNameTries = 100;

} // namespace

juce::Result OutputReplacement::begin (const FilePath& output, std::unique_ptr<OutputReplacement>& result, const juce::String& what)
{
    std::unique_ptr<OutputReplacement> replacement (new OutputReplacement());
    replacement->shownName = output.shown();
    replacement->what = what;

    ResolvedPath resolved;

    // Links are followed, so the temporary file goes beside the file a link leads to, and the
    // rename replaces that file rather than the link.
    if (const auto resolvedOk = resolvePath (output.bytes(), resolved); resolvedOk.failed())
        return replacement->failure (resolvedOk.getErrorMessage());

    const auto& status = resolved.status;
    replacement->targetPath = resolved.target;

    if (resolved.exists && S_ISDIR (status.st_mode))
        return replacement->failure ("it is a directory");

    if (resolved.exists && ! S_ISREG (status.st_mode))
        return replacement->failure ("it is not a regular file");

    if (resolved.exists)
    {
        replacement->keepMode = true;
        // The low twelve bits hold the permissions plus the set-user-ID, set-group-ID and sticky
        // bits, which commit applies again.
        replacement->mode = status.st_mode & 07777;
        replacement->owner = status.st_uid;
        replacement->group = status.st_gid;
    }

    const auto folder = folderOf (replacement->targetPath);

    if (const auto claimed = claimTemporaryFolder (folder); claimed.failed())
        return replacement->failure (claimed.getErrorMessage());

    for (int tries = 0; tries < maxTemporaryNameTries && replacement->descriptor < 0; ++tries)
    {
        // Armed before the file exists, so that no signal can leave it behind.
        replacement->temporaryPath = newTemporaryPath (folder);
        replacement->signalSlot = armRemovalOnSignal (replacement->temporaryPath);
        // O_EXCL makes an existing name fail with EEXIST, which leads to another random name; any
        // other error gives up at once.
        replacement->descriptor = ::open (replacement->temporaryPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const int error = errno;

        if (replacement->descriptor >= 0)
            break;

        disarmRemovalOnSignal (replacement->signalSlot);
        replacement->signalSlot = -1;

        if (error != EEXIST)
        {
            // Cleared so the destructor never unlinks a path this object did not create.
            replacement->temporaryPath.clear();
            return replacement->failure (std::strerror (error));
        }
    }

    if (replacement->descriptor < 0)
    {
        // Every try met an existing file, and that file is not this object's, so the path is
        // cleared here too.
        replacement->temporaryPath.clear();
        return replacement->failure ("no free name for a temporary file in " + quoted (shownText (folder)));
    }

    result = std::move (replacement);
    return juce::Result::ok();
}

OutputReplacement::~OutputReplacement()
{
    if (descriptor >= 0)
        ::close (descriptor);

    if (! committed && ! temporaryPath.empty())
        ::unlink (temporaryPath.c_str());

    disarmRemovalOnSignal (signalSlot);
}

juce::Result OutputReplacement::reopen()
{
    // Opens by path without O_CREAT, so this fails if the temporary file is gone.
    if (descriptor < 0)
        descriptor = ::open (temporaryPath.c_str(), O_RDWR | O_CLOEXEC);

    return descriptor >= 0 ? juce::Result::ok() : failure (std::strerror (errno));
}

juce::Result OutputReplacement::restart()
{
    if (const auto reopened = reopen(); reopened.failed())
        return reopened;

    // Empties the file and rewinds it, so a new pass writes from the start.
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

        // Set after chown, which may clear the set-user-ID and set-group-ID bits.
        if (::fchmod (descriptor, mode) != 0)
            return failure (std::strerror (errno));
    }

    // Synced before the rename, so the target's name never points at data not yet on disk.
    if (::fsync (descriptor) != 0)
        return failure (std::strerror (errno));

    const int closed = ::close (descriptor);
    // Cleared before the result is checked, so the destructor never closes the descriptor again.
    descriptor = -1;

    if (closed != 0)
        return failure (std::strerror (errno));

    // If the rename fails, committed stays false and the destructor removes the temporary file.
    if (std::rename (temporaryPath.c_str(), targetPath.c_str()) != 0)
        return failure (std::strerror (errno));

    committed = true;
    disarmRemovalOnSignal (signalSlot);
    signalSlot = -1;
    return juce::Result::ok();
}

juce::Result OutputReplacement::failure (const juce::String& reason) const
{
    // Every message names what is being written and its shown name, then gives the reason.
    return juce::Result::fail ("cannot write " + what + " " + quoted (shownName) + ": " + reason);
}

} // namespace murlane::render
