#pragma once

// Files to remove when a signal ends the program: the temporary files of the
// renders in progress and this process's lock files (see TemporaryFolder.h).
// Every signal whose default action ends the process and that can be caught
// (interrupt, quit, hang-up, termination, a broken pipe, an abort, a fault,
// timers, the user signals, the real-time ones) removes them, then ends the
// program as the signal would have. A signal the program was started with
// ignored (nohup's hang-up, say) stays ignored. A file-size limit (ulimit -f)
// does not end the program: the write fails (EFBIG), as on a full disk.
// Nothing can run on SIGKILL or a power loss: what they leave behind is
// removed by the next run that writes to the same folder.

#include <string>

namespace murlane::render
{

/** Arms the removal of a file (by its path, which may not exist yet) and
    installs the handlers the first time; the slot to disarm, or -1 when no
    slot is free. */
int armRemovalOnSignal (const std::string& path);

/** The file is no longer to be removed (committed, or removed already). */
void disarmRemovalOnSignal (int slot);

} // namespace murlane::render
