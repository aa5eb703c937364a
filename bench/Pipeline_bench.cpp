// Images per second through producer -> n pass-throughs -> consumer at CPU
// aggressiveness 100, against the throttle's ceiling (one cycle per 2 ms, so
// 500 images per second); the stop latency with a producer blocked on a full
// link; the CPU time of a running pipeline with nothing to do.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <thread>

#include "Debug.h"
#include "Pipeline.h"
#include "Port.h"
#include "testsupport/EngineTestKit.h"

namespace {

using EngineTest::BuildChain;
using EngineTest::Consumer;
using EngineTest::Producer;
using EngineTest::Scripted;

struct QuietTrace {
    QuietTrace() { Debug::EnableTrace(false); }
    ~QuietTrace() { Debug::EnableTrace(true); }
};

double ProcessCpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

void BM_ChainThroughput(benchmark::State& state) {
    QuietTrace quiet;
    Zel::SetCpuUsedAggressivenessFactor(100);
    const double ceiling = 1000.0 / (102 - 100);
    double imagesPerSecond = 0;
    for (auto _ : state) {
        Zel::Pipeline pipeline;
        Consumer* consumer = BuildChain(pipeline, static_cast<int>(state.range(0)));
        pipeline.Run();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // fill the chain
        const int before = consumer->m_Consumed;
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const int after = consumer->m_Consumed;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        pipeline.Stop();
        imagesPerSecond = (after - before) / seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["images_per_s"] = imagesPerSecond;
    state.counters["ceiling"] = ceiling;
    state.counters["ratio"] = imagesPerSecond / ceiling;
}
BENCHMARK(BM_ChainThroughput)->Arg(1)->Arg(4)->Arg(16)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StopLatencyFullLink(benchmark::State& state) {
    QuietTrace quiet;
    for (auto _ : state) {
        Zel::Pipeline pipeline;
        Producer* producer = new Producer;
        Scripted* stuck = new Scripted(1, 0);
        stuck->m_Body = [](Scripted& self) {
            while (!self.RequestStop()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        pipeline.AddProcessor(producer, true);
        pipeline.AddProcessor(stuck, true);
        pipeline.AddLink(producer->OutputPortNumber(0), stuck->InputPortNumber(0), true)->SetLimitAndTimeOut(1, 60000);
        pipeline.Run();
        while (producer->m_Made < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto start = std::chrono::steady_clock::now();
        pipeline.Stop();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_StopLatencyFullLink)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_IdleRunningPipelineCpu(benchmark::State& state) {
    QuietTrace quiet;
    double cpuPerSecond = 0;
    for (auto _ : state) {
        Zel::Pipeline pipeline;
        BuildChain(pipeline, static_cast<int>(state.range(0)), 0);  // the producer makes nothing
        pipeline.Run();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const double cpuStart = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpuPerSecond = (ProcessCpuSeconds() - cpuStart) / seconds;
        pipeline.Stop();
        state.SetIterationTime(seconds);
    }
    state.counters["cpu_ms_per_s"] = cpuPerSecond * 1000;
}
BENCHMARK(BM_IdleRunningPipelineCpu)->Arg(1)->Arg(16)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
