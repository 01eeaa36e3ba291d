#pragma once

// The temporary files of renders in progress, and those that a run which is
// gone left behind (SIGKILL, a power loss, a machine that crashed).
//
// Each run has an owner tag of its own: the host's name, the process id and
// random digits ("studio-4711-3fa09c1e"). Before its first temporary file in
// a folder, a run makes its lock file there, ".murlane-render-TAG.lock", and
// holds a lock on it (an open-file-description lock, which NFS carries to
// the other machines that share the folder) for as long as it lives; its
// temporaries are ".murlane-render-TAG-DIGITS.tmp". In the same step it
// removes the leftovers of runs that are gone: the temporaries of every tag
// whose lock file is missing or can be locked (its owner no longer holds
// it), and then that lock file. The lock, not the process id, decides: the
// kernel (or the NFS server, when a client's lease runs out) lets go of it
// only when its owner is gone, on any machine, and a process id may be
// reused. Where the file system takes no locks at all, a tag of this host
// whose process no longer exists counts as gone, and the tags of other hosts
// are left alone. Files the run reads are never removed, whatever their
// name; nor are temporaries of older versions, which have no tag.

#include <juce_core/juce_core.h>

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace murlane::render
{

/** Makes the (existing) folder ready for this run's temporary files: the
    first time, takes the run's lock there and removes what runs that are
    gone left behind. Any thread. */
juce::Result claimTemporaryFolder (const std::string& folder);

/** A path for a new temporary file in a claimed folder (random, so it may be
    tried again when taken). */
std::string newTemporaryPath (const std::string& folder);

/** Files (device and inode) never removed as leftovers: the run's inputs. */
void keepFromRemoval (std::vector<std::pair<dev_t, ino_t>> files);

} // namespace murlane::render
