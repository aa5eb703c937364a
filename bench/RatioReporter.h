// Benchmarks side by side with OpenCV: a console reporter that keeps each
// benchmark's time per iteration, and a main body that runs them with
// OpenCV single-threaded and prints the time ratio (ours / OpenCV's) of each
// pair after the run.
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
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                times[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !medians.count(name))
                times[name] = run.GetAdjustedRealTime();
            if (run.run_type == Run::RT_Aggregate) medians.insert(name);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::set<std::string> medians;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

inline int RunWithRatios(int argc, char** argv, const char* title, const Pairs& pairs) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratio of times (ours / OpenCV single-threaded), %s:\n", title);
    for (const auto& p : pairs) {
        auto a = reporter.times.find(p.first), b = reporter.times.find(p.second);
        if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) continue;
        std::printf("  %-30s / %-30s %8.2f\n", p.first.c_str(), p.second.c_str(), a->second / b->second);
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace ZelBench
