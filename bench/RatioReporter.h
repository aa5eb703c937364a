// Runs the benchmarks of a program and, after them, prints the time ratio
// (ours / the peer's) of each named pair, so a bench/<Name>_bench.cpp that
// puts our code beside OpenCV's reads its ratios off one table.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace BenchRatios {

// Keeps each run's time per iteration beside the console output.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the median stands for the benchmark.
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

using Pairs = std::vector<std::pair<const char*, const char*>>;

// The body of a benchmark program's main: runs what the command line
// selects, then prints "title" and the ratio of every pair that ran.
inline int RunAndPrintRatios(int argc, char** argv, const char* title, const Pairs& pairs) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratio of times (%s):\n", title);
    for (const auto& p : pairs) {
        auto a = reporter.times.find(p.first), b = reporter.times.find(p.second);
        if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) continue;
        std::printf("  %-26s / %-26s %8.2f\n", p.first, p.second, a->second / b->second);
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace BenchRatios
