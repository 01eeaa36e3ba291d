#pragma once

// The shared checks (support/Checks.h) reported through GoogleTest: a failed
// check is a non-fatal failure of the running test, named after the check.

#include "support/Checks.h"

#include <gtest/gtest.h>

#include <iostream>

namespace murlane::test
{

class GTestChecks final : public Checks
{
public:
    void note (const std::string& text) override { std::cout << "[ observed ] " << text << std::endl; }

protected:
    void report (bool passed, const std::string& what, const std::string& detail) override
    {
        if (! passed)
            ADD_FAILURE() << what << (detail.empty() ? "" : ": ") << detail;
    }
};

} // namespace murlane::test
