/*
 * Runs Xvfb as a child process on a display number derived from the process ID, trying up to
 * twenty consecutive numbers until one answers; Xvfb reports that it is ready by writing its
 * number on a pipe, and stop() terminates and reaps the child.
 */
#include "support/PrivateXvfb.h"

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace murlane::test
{

PrivateXvfb::PrivateXvfb (const std::string& screen)
{
    // Numbers run from 3000 to 22999; process ID 12345 tries 15345 first.
    const int first = 3000 + (int) (getpid() % 20000);

    for (int number = first; number < first + 20 && display.empty(); ++number)
        tryStart (number, screen);
}

PrivateXvfb::~PrivateXvfb()
{
    stop();
}

void PrivateXvfb::stop()
{
    if (process <= 0)
        return;

    kill (process, SIGTERM);
    waitpid (process, nullptr, 0);
    process = 0;
}

void PrivateXvfb::tryStart (int number, const std::string& screen)
{
    int ready[2];

    if (pipe (ready) != 0)
        return;

    process = fork();

    if (process == 0)
    {
        close (ready[0]);
        const auto name = ":" + std::to_string (number);
        const auto fd = std::to_string (ready[1]);
        execlp ("Xvfb", "Xvfb", name.c_str(), "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", screen.c_str(), (char*) nullptr);
        _exit (127);
    }

    // Closing the parent's write end lets read() see end of file if Xvfb exits or exec fails,
    // instead of blocking.
    close (ready[1]);
    std::string line;
    char c;

    while (process > 0 && read (ready[0], &c, 1) == 1 && c != '\n')
        line += c;

    close (ready[0]);

    if (line == std::to_string (number))
        display = ":" + line;
    else if (process > 0)
        stop(); // the display is taken, or there is no Xvfb
}

} // namespace murlane::test
