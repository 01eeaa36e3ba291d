/*
 * Counts the cores this process may use: its affinity mask's count, or the machine's when the mask
 * cannot be read, capped by a Slurm task's share and never below 1.
 */
#include "AvailableCores.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <sched.h>

namespace murlane::render
{

int slurmCoresPerTask (const char* value)
{
    // Only digits, at most six of them, so atoi cannot overflow; "0" passes and gives 0, which
    // counts as no value.
    if (value == nullptr || *value == '\0' || std::strlen (value) > 6 || std::strspn (value, "0123456789") != std::strlen (value))
        return 0;

    return std::atoi (value);
}

int countAvailableCores()
{
    cpu_set_t cores;
    int count = (int) std::thread::hardware_concurrency();

    if (sched_getaffinity (0, sizeof (cores), &cores) == 0)
        count = CPU_COUNT (&cores);

    if (const int slurm = slurmCoresPerTask (std::getenv ("SLURM_CPUS_PER_TASK")); slurm > 0)
        count = std::min (count, slurm);

    return std::max (1, count);
}

} // namespace murlane::render
