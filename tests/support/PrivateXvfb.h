// A private X server for a test: its display is one no other program would
// pick (the low numbers are where desktops, xvfb-run and clients without
// DISPLAY go), from a number taken from the process ID on, the first one
// free. Programs on it see no other test's windows and get all its input.
#pragma once

#include <string>

#include <sys/types.h>

namespace murlane::test
{

class PrivateXvfb
{
public:
    /** Starts the server with one screen of this size ("320x240x24"). */
    explicit PrivateXvfb (const std::string& screen = "320x240x24");
    ~PrivateXvfb();

    PrivateXvfb (const PrivateXvfb&) = delete;
    PrivateXvfb& operator= (const PrivateXvfb&) = delete;

    /** ":<number>", or empty when no server could start (no Xvfb). */
    const std::string& getDisplay() const noexcept { return display; }

    /** Ends the server and waits until it is gone. */
    void stop();

private:
    /** Starts the server on this display; it answers on a pipe once ready. */
    void tryStart (int number, const std::string& screen);

    pid_t process = -1;
    std::string display;
};

} // namespace murlane::test
