#pragma once
// The console reporter of the benchmark programs that print, after their runs, each figure
// as a ratio to a floor measured in the same run. It remembers each benchmark's time per
// iteration: the median of the repetitions when there are several, else the one run.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    enum class Clock { Real, Cpu };
    // Cpu where other work on the machine would stretch wall time unevenly.
    explicit RatioReporter(Clock clock = Clock::Real) : m_clock(clock) {}

    // Per benchmark name, in the benchmarks' time unit.
    std::map<std::string, double> ms;

    // The time of `name`, also when repetitions report it as "name/repeats:N"; 0 when it
    // did not run.
    double time(const std::string &name) const {
        for (const auto &[key, t] : ms)
            if (key == name || key.rfind(name + "/repeats:", 0) == 0)
                return t;
        return 0;
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // Aggregates follow the repetitions they sum up, so a median replaces them.
        for (const Run &r : runs) {
            if (r.run_type == Run::RT_Iteration ||
                (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median"))
                ms[r.run_name.str()] =
                    m_clock == Clock::Cpu ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
        }
    }

    // The figure of a benchmark by its name (repeated runs are reported as "name/repeats:N");
    // 0 when it did not run.
    double Median(const std::string &name) const
    {
        for (const auto &[key, value] : ms)
            if (key == name || key.rfind(name + "/", 0) == 0)
                return value;
        return 0.0;
    }

private:
    Clock m_clock;
};
