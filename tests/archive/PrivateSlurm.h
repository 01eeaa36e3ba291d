// A Slurm cluster of one machine for the test's own use: munged with its own
// key and socket, slurmctld and slurmd in the foreground on ports chosen at
// run time, every state, spool, log and PID file in a scratch folder (so two
// test runs on one machine never meet), SlurmUser root, proctrack/linuxproc,
// task/none, no accounting, one node of 4 CPUs. Slurm's commands run with
// SLURM_CONF pointing at its configuration. The daemons are stopped, and the
// folder removed, when the object goes.
#pragma once

#include "tools/RenderToolSupport.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace murlane::test
{

class PrivateSlurm
{
public:
    /** Makes the folder, the munge key and the configuration; starts nothing. */
    PrivateSlurm();
    ~PrivateSlurm();

    PrivateSlurm (const PrivateSlurm&) = delete;
    PrivateSlurm& operator= (const PrivateSlurm&) = delete;

    enum class Start
    {
        running,
        unavailable, // Slurm or munge is not installed, or the test does not run as root
        failed       // it is there but did not come up (reason: the daemons' last words)
    };

    /** Starts the daemons and waits (at most 30 s) for the node to be idle. */
    Start start (std::string& reason);

    /** Runs a command (sbatch, squeue, scancel...) with the cluster's
        configuration; environment entries "NAME=value" are added for it. */
    RunResult run (const std::vector<std::string>& command, const std::vector<std::string>& environment = {},
                   double timeoutSeconds = 60.0) const;

    /** A path in the scratch folder (jobs can reach it: it is on this machine). */
    std::string path (const std::string& name) const { return folder + "/" + name; }

    /** The daemons' logs, for a failure's message. */
    std::string logs() const;

private:
    pid_t spawn (const std::vector<std::string>& command, const std::string& logName);

    std::string folder;
    std::vector<pid_t> daemons; // in the order started
};

} // namespace murlane::test
