// The ratio reporter's console output: colour codes only where colour is
// wanted, and the ratio of each pair after the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RatioReporter.h"

namespace {

void BM_Tiny(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(++n);
}
BENCHMARK(BM_Tiny);

// The whole console output of a run with the given flags.
std::string RunWith(std::vector<std::string> flags) {
    std::vector<std::string> args = {"RatioReporter_test", "--benchmark_min_time=0.001"};
    args.insert(args.end(), flags.begin(), flags.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    ZelBench::RunWithRatios(static_cast<int>(args.size()), argv.data(), {{"BM_Tiny", "BM_Tiny"}}, "title");
    return testing::internal::GetCapturedStdout();
}

TEST(RatioReporter, PrintsColourCodesOnlyWhenColourIsWanted) {
    const struct {
        std::vector<std::string> flags;
        bool colour;
    } cases[] = {
        {{"--benchmark_color=false"}, false},
        {{"--benchmark_color=true", "--benchmark_color=off"}, false},  // the last one counts
        {{}, false},                                                     // auto, and the output is no terminal
        {{"--benchmark_color=true"}, true},
    };
    for (const auto& c : cases) {
        const std::string out = RunWith(c.flags);
        SCOPED_TRACE(out);
        EXPECT_EQ(out.find('\x1b') != std::string::npos, c.colour);
        EXPECT_NE(out.find("BM_Tiny"), std::string::npos);
        EXPECT_NE(out.find("ratio of times (title):"), std::string::npos);
        EXPECT_NE(out.find("1.00"), std::string::npos);
    }
}

TEST(RatioReporter, ColourFlagValuesReadAsTheLibraryReadsThem) {
    const struct {
        const char* flag;
        bool colour;
    } cases[] = {
        {"--benchmark_color=false", false}, {"--benchmark_color=NO", false}, {"--benchmark_color=0", false},
        {"--benchmark_color=f", false},     {"--benchmark_color=Off", false}, {"--benchmark_color=true", true},
        {"--benchmark_color=yes", true},    {"--benchmark_color=1", true},
    };
    for (const auto& c : cases) {
        std::string arg = c.flag;
        char* argv[] = {const_cast<char*>("test"), arg.data(), nullptr};
        EXPECT_EQ(ZelBench::ColourWanted(2, argv), c.colour) << c.flag;
    }
}

}  // namespace
