// Runs the benchmarks of a program and prints, after the run, the ratio of
// times of each pair (ours / the peer's), so a figure is read from one run.
#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    explicit RatioReporter(OutputOptions options = OO_Defaults) : ConsoleReporter(options) {}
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

// Whether the console output gets colour codes, as the library decides for
// its own reporter (which a reporter of ours replaces, flags and all): the
// last --benchmark_color=<value>, else BENCHMARK_COLOR, else "auto"; "auto"
// colours a terminal only, and "false", "no", "off", "0", "f" and "n" (in
// any case) turn colour off.
inline bool ColourWanted(int argc, char** argv) {
    const char* env = std::getenv("BENCHMARK_COLOR");
    std::string value = env ? env : "auto";
    const std::string flag = "--benchmark_color=";
    for (int i = 1; i < argc; ++i)
        if (argv[i] && std::strncmp(argv[i], flag.c_str(), flag.size()) == 0) value = argv[i] + flag.size();
    std::string lower;
    for (char c : value) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "auto") {
        const char* term = std::getenv("TERM");
        return isatty(fileno(stdout)) && term && *term && std::strcmp(term, "dumb") != 0;
    }
    if (lower.size() == 1)
        return std::isalnum(static_cast<unsigned char>(lower[0])) && std::strchr("0fn", lower[0]) == nullptr;
    return lower != "false" && lower != "no" && lower != "off";
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Runs what the command line selects and prints the ratio of every pair
// whose two sides ran, under the heading title.
inline int RunWithRatios(int argc, char** argv, const Pairs& pairs, const char* title) {
    // Before Initialize, which takes the library's flags out of argv.
    RatioReporter reporter(ColourWanted(argc, argv) ? RatioReporter::OO_ColorTabular : RatioReporter::OO_Tabular);
    benchmark::Initialize(&argc, argv);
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
