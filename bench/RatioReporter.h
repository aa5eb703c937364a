// Runs the benchmarks of a program and prints, after the run, the ratio of
// times of each pair (ours / the peer's), so a figure is read from one run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ZelBench {

// Keeps each run's time per iteration beside the console output; with
// repetitions the median stands for the benchmark.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                times[run.run_name.str()] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !medians.count(run.run_name.str()))
                times[run.run_name.str()] = run.GetAdjustedRealTime();
            if (run.run_type == Run::RT_Aggregate) medians.insert(run.run_name.str());
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::set<std::string> medians;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Runs what the command line selects and prints the ratio of every pair
// whose two sides ran, under the heading title.
inline int RunWithRatios(int argc, char** argv, const Pairs& pairs, const char* title) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratio of times (%s):\n", title);
    for (const auto& p : pairs) {
        auto a = reporter.times.find(p.first), b = reporter.times.find(p.second);
        if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) continue;
        std::printf("  %-36s / %-36s %8.2f\n", p.first.c_str(), p.second.c_str(), a->second / b->second);
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace ZelBench
