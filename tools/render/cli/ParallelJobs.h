#pragma once

// Work shared out over several threads: each of a number of items is taken
// by the next thread free. As many threads are started as the system allows
// (it may refuse, e.g. under a process limit); the calling thread works too.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>

namespace murlane::render
{

class ParallelJobs
{
public:
    /** wanted: threads at most, the calling one included. */
    explicit ParallelJobs (int wanted);

    /** Runs work (i) once for each i from 0 to count - 1, and returns when all are done. */
    void run (size_t count, const std::function<void (size_t)>& work);

    /** The threads that ran at most in one run(), and those wanted for it. */
    int running() const noexcept { return mostRunning; }
    int wanted() const noexcept { return mostWanted; }

    /** Why the system refused a thread (empty when it never did). */
    const juce::String& refusal() const noexcept { return refusalReason; }

private:
    const int threadsWanted;
    int mostRunning = 0, mostWanted = 0;
    juce::String refusalReason;
};

} // namespace murlane::render
