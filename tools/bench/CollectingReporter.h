#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

/** Passes everything to the usual display reporter and keeps the times that
    each benchmark reports in its per-frame counter. */
class CollectingReporter : public benchmark::BenchmarkReporter
{
public:
    CollectingReporter (benchmark::BenchmarkReporter& displayToUse, std::string counterName)
        : display (displayToUse), counter (std::move (counterName))
    {
    }

    bool ReportContext (const Context& context) override { return display.ReportContext (context); }
    void ReportRuns (const std::vector<Run>& runs) override;
    void Finalize() override { display.Finalize(); }

    bool anyFailed() const noexcept { return failed; }

    /** Median ns per frame of a benchmark, or a negative value when it did not run. */
    double nsPerFrame (const std::string& name) const;

private:
    benchmark::BenchmarkReporter& display;
    std::string counter;
    std::map<std::string, double> medians;
    std::map<std::string, std::vector<double>> perRun;
    bool failed = false;
};
