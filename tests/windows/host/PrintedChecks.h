#pragma once

// The Windows host-test program's way of reporting the shared checks
// (support/Checks.h): one line per check ("[ ok ]" or "[FAIL]" with what was
// expected and what came), and a closing line "N passed, M failed". The
// program exits non-zero when a check failed.

#include "support/Checks.h"

#include <cstdio>

namespace winhost
{

class PrintedChecks final : public murlane::test::Checks
{
public:
    void note (const std::string& text) override
    {
        std::printf ("[note] %s\n", text.c_str());
        std::fflush (stdout);
    }

    /** Prints the closing line; the program's exit code. */
    int finish() const
    {
        std::printf ("%d passed, %d failed\n", numPassed, numFailed);
        return numFailed == 0 && numPassed > 0 ? 0 : 1;
    }

protected:
    void report (bool passed, const std::string& what, const std::string& detail) override
    {
        ++(passed ? numPassed : numFailed);
        std::printf ("%s %s%s%s\n", passed ? "[ ok ]" : "[FAIL]", what.c_str(), detail.empty() ? "" : ": ", detail.c_str());
        std::fflush (stdout);
    }

private:
    int numPassed = 0, numFailed = 0;
};

} // namespace winhost
