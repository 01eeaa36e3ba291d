#pragma once

// How many files a batch renders at once by default: one per processor core
// this process may use. That is the cores of its affinity mask (taskset, or a
// scheduler that pins its tasks), and no more than a Slurm task was given
// (SLURM_CPUS_PER_TASK, set by sbatch and srun --cpus-per-task, which Slurm
// does not always enforce with an affinity mask), never the machine's count.

namespace murlane::render
{

/** The processor cores this process may run on, at least 1. */
int countAvailableCores();

/** The cores a Slurm task was given (the value of SLURM_CPUS_PER_TASK), or 0
    when there is none or it is no whole number from 1 up. */
int slurmCoresPerTask (const char* environmentValue);

} // namespace murlane::render
