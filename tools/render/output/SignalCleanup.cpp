#include "SignalCleanup.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace murlane::render
{

namespace
{

    // Each render in progress (or waiting for its commit) holds a slot: a
    // copy of its path made before it is armed, so the handler only reads.
    constexpr int maxSlots = 8192;

    std::atomic<char*> slots[maxSlots];

    // Set by the handler before it reads a slot: a path disarmed from then on
    // is not freed, since the handler may be reading it on another thread.
    std::atomic<bool> ending { false };

    /** The signals whose default action ends the process (SIGKILL and SIGSTOP
        cannot be caught; SIGXFSZ is ignored, see the header). */
    std::vector<int> endingSignals()
    {
        std::vector<int> numbers { SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
                                   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGSYS };
#ifdef SIGSTKFLT
        numbers.push_back (SIGSTKFLT);
#endif
#ifdef SIGPWR
        numbers.push_back (SIGPWR);
#endif
        for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
            numbers.push_back (number);

        return numbers;
    }

    extern "C" void removeFilesAndEnd (int signalNumber)
    {
        ending.store (true);

        for (auto& slot : slots)
            if (const char* path = slot.load())
                ::unlink (path);

        // Ended as the signal ends it: the default action runs once the
        // handler returns (a fault happens again and ends it there).
        ::signal (signalNumber, SIG_DFL);
        ::raise (signalNumber);
    }

    void installHandlers()
    {
        for (const auto number : endingSignals())
        {
            struct sigaction current
            {
            };

            // A signal ignored when the program started (nohup, a shell's
            // background job) stays ignored; one someone else handles stays theirs.
            if (::sigaction (number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
                continue;

            struct sigaction action
            {
            };
            action.sa_handler = removeFilesAndEnd;
            sigemptyset (&action.sa_mask);
            ::sigaction (number, &action, nullptr);
        }

        // A file-size limit makes a write fail with EFBIG, as a full disk does.
        ::signal (SIGXFSZ, SIG_IGN);
    }

} // namespace

int armRemovalOnSignal (const std::string& path)
{
    static std::once_flag installed;
    std::call_once (installed, installHandlers);

    auto* copy = ::strdup (path.c_str());

    if (copy == nullptr)
        return -1;

    for (int i = 0; i < maxSlots; ++i)
    {
        char* expected = nullptr;

        if (slots[i].compare_exchange_strong (expected, copy))
            return i;
    }

    std::free (copy);
    return -1;
}

void disarmRemovalOnSignal (int slot)
{
    if (slot < 0 || slot >= maxSlots)
        return;

    auto* path = slots[slot].exchange (nullptr);

    if (! ending.load())
        std::free (path);
}

} // namespace murlane::render
