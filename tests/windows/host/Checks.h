#pragma once

// The Windows host-test program's way of reporting: one line per check
// ("[ ok ]" or "[FAIL]" with what was expected and what came), and a closing
// line "N passed, M failed". The program exits non-zero when a check failed.

#include <cstdio>
#include <sstream>
#include <string>

namespace winhost
{

class Checks
{
public:
    bool expect (bool passed, const std::string& what, const std::string& detail = {})
    {
        ++(passed ? numPassed : numFailed);
        std::printf ("%s %s%s%s\n", passed ? "[ ok ]" : "[FAIL]", what.c_str(), detail.empty() ? "" : ": ",
                     detail.c_str());
        std::fflush (stdout);
        return passed;
    }

    template <typename Actual, typename Expected>
    bool expectEqual (const Actual& actual, const Expected& expected, const std::string& what)
    {
        if (actual == expected)
            return expect (true, what);

        std::ostringstream detail;
        detail << "expected \"" << expected << "\", got \"" << actual << "\"";
        return expect (false, what, detail.str());
    }

    /** Prints the closing line; the program's exit code. */
    int finish() const
    {
        std::printf ("%d passed, %d failed\n", numPassed, numFailed);
        return numFailed == 0 && numPassed > 0 ? 0 : 1;
    }

private:
    int numPassed = 0, numFailed = 0;
};

} // namespace winhost
