/*
 * Hands item indices to up to the wanted number of threads, the caller among them, through one
 * shared atomic counter, and records the most threads run and wanted and why the system refused a
 * thread.
 */
#include "ParallelJobs.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace murlane::render
{

ParallelJobs::ParallelJobs (int wanted) : threadsWanted (std::max (1, wanted))
{
}

void ParallelJobs::run (size_t count, const std::function<void (size_t)>& work)
{
    std::atomic<size_t> next { 0 };
    const auto worker = [&] {
        // next++ gives each index to exactly one thread; every thread stops once the counter
        // reaches count.
        for (size_t index; (index = next++) < count;)
            work (index);
    };

    // Never more threads than items: count 3 with 8 wanted starts 2 extra threads; count 0 still
    // gives 1, and the caller's worker returns at once.
    const auto wanted = std::max<size_t> (1, std::min<size_t> ((size_t) threadsWanted, count));
    std::vector<std::thread> threads;

    for (size_t t = 1; t < wanted; ++t)
    {
        try
        {
            threads.emplace_back (worker);
        }
        catch (const std::system_error& error)
        {
            // Stops starting threads at the first refusal; the threads already started and the
            // caller still finish every item.
            refusalReason = error.code().message();
            break;
        }
    }

    mostRunning = std::max (mostRunning, (int) threads.size() + 1);
    mostWanted = std::max (mostWanted, (int) wanted);
    worker();

    for (auto& thread : threads)
        thread.join();
}

} // namespace murlane::render
