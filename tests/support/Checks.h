#pragma once

// How the checks shared by the Linux tests and the Windows host-test program
// report: each check is a claim with a name; a failed one says what was
// expected and what came. The Linux tests report through GoogleTest
// (support/GTestChecks.h), the Windows program prints a line per check
// (tests/windows/host/PrintedChecks.h). No JUCE and no test framework here.

#include <cstddef>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>

namespace murlane::test
{

/** A row of a table of checks: the claim, what came, what was expected. */
template <typename Value>
struct Case
{
    std::string what;
    Value actual, expected;
};

using IntCase = Case<long long>;
using TextCase = Case<std::string>;

class Checks
{
public:
    virtual ~Checks() = default;

    /** One claim; returns whether it held. */
    bool expect (bool passed, const std::string& what, const std::string& detail = {})
    {
        report (passed, what, detail);
        return passed;
    }

    template <typename Actual, typename Expected>
    bool expectEqual (const Actual& actual, const Expected& expected, const std::string& what)
    {
        if (actual == expected)
            return expect (true, what);

        return expect (false, what, "expected \"" + shown (expected) + "\", got \"" + shown (actual) + "\"");
    }

    /** Every row of a table. */
    template <typename Value, std::size_t numCases>
    void expectCases (const Case<Value> (&cases)[numCases])
    {
        for (const auto& c : cases)
            expectEqual (c.actual, c.expected, c.what);
    }

    /** Something observed that no check judges (a version, a count). */
    virtual void note (const std::string& text) = 0;

protected:
    virtual void report (bool passed, const std::string& what, const std::string& detail) = 0;

private:
    template <typename Value>
    static std::string shown (const Value& value)
    {
        std::ostringstream text;

        if constexpr (std::is_floating_point_v<Value>)
            text << std::setprecision (std::numeric_limits<Value>::max_digits10);

        text << value;
        return text.str();
    }
};

} // namespace murlane::test
