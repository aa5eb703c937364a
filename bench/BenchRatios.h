// Benchmarks side by side with a peer (OpenCV, single-threaded): a console
// reporter that keeps each benchmark's time per iteration, and a main body
// that runs them and prints, for each pair, ours / the peer's.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

namespace ZelBench {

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

// The body of a benchmark program's main: OpenCV on one thread, every
// benchmark run, then "ours / peer" for each pair that ran, under heading.
inline int RunAndPrintRatios(int argc, char** argv, const Pairs& pairs, const char* heading) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%s\n", heading);
    for (const auto& p : pairs) {
        auto a = reporter.times.find(p.first), b = reporter.times.find(p.second);
        if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) continue;
        std::printf("  %-26s / %-26s %8.2f\n", p.first, p.second, a->second / b->second);
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace ZelBench
