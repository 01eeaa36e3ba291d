/*
 * Forwards every run to the display reporter while keeping each benchmark's counter, multiplied by
 * 1e9 (seconds per frame into ns), as an aggregate median or as per-repetition values; failed runs
 * only set the failure flag.
 */
#include "CollectingReporter.h"

#include <algorithm>

void CollectingReporter::ReportRuns (const std::vector<Run>& runs)
{
    for (const auto& run : runs)
    {
        const auto name = run.run_name.str();

        if (run.error_occurred)
        {
            failed = true;
            continue;
        }

        const auto found = run.counters.find (counter);

        if (found == run.counters.end())
            continue;

        const double ns = found->second.value * 1.0e9;

        if (run.run_type == Run::RT_Iteration)
            perRun[name].push_back (ns);
        else if (run.aggregate_name == "median")
            medians[name] = ns;
    }

    display.ReportRuns (runs);
}

double CollectingReporter::nsPerFrame (const std::string& name) const
{
    if (const auto m = medians.find (name); m != medians.end())
        return m->second;

    const auto runs = perRun.find (name);

    if (runs == perRun.end() || runs->second.empty())
        return -1.0;

    auto values = runs->second;
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    // Without an aggregate, the median of the repetitions is taken; for example, 4, 1, 3, 2 sorts
    // to 1, 2, 3, 4, giving 0.5 * (2 + 3) = 2.5.
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}
