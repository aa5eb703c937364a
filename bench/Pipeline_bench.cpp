// Images per second through producer -> n pass-throughs -> consumer at CPU
// aggressiveness 100, against the throttle's ceiling (one cycle per 2 ms, so
// 500 images per second); the stop latency with a producer blocked on a full
// link and of a chain of 8 with empty or full links, beside a chain of plain
// threads; one image through a link between two threads, beside a mutex +
// condition-variable deque; many calibration pipelines at once; the CPU time
// of a running pipeline with nothing to do.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "BuiltinProcessors.h"
#include "BuiltinProducers.h"
#include "Debug.h"
#include "Image.h"
#include "Pipeline.h"
#include "PlainBoundedQueue.h"
#include "Port.h"
#include "RatioReporter.h"
#include "testsupport/EngineTestKit.h"

namespace {

using EngineTest::BuildChain;
using EngineTest::Consumer;
using EngineTest::PassThrough;
using EngineTest::Producer;
using EngineTest::Scripted;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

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

// ---------------------------------------------------------------- stop of a chain of 8

constexpr int kChainLength = 8;
constexpr int kStopRepeats = 11;

// producer -> 6 pass-throughs -> last, links waiting a minute. Empty: the
// producer makes nothing, so every port downstream waits on an empty link.
// Full: the last never takes an image, so every link fills and every port
// upstream waits to put.
void BM_StopChainOf8(benchmark::State& state) {
    QuietTrace quiet;
    const bool full = state.range(0) == 1;
    for (auto _ : state) {
        Zel::Pipeline pipeline;
        Producer* producer = new Producer(full ? -1 : 0);
        pipeline.AddProcessor(producer, true);
        Zel::Processor* last = producer;
        auto link = [&](Zel::Processor* next) {
            pipeline.AddLink(last->OutputPortNumber(0), next->InputPortNumber(0), true)->SetLimitAndTimeOut(2, 60000);
            last = next;
        };
        for (int i = 0; i < kChainLength - 2; ++i) link(pipeline.AddProcessor(new PassThrough, true));
        Scripted* end = new Scripted(1, 0);
        end->m_Body = [](Scripted& self) {
            while (!self.RequestStop()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        link(pipeline.AddProcessor(end, true));
        pipeline.Run();
        if (full)  // the 7 links hold 2 each; then the ports upstream fill
            while (producer->m_Made < 7 * 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto start = Clock::now();
        pipeline.Stop();
        state.SetIterationTime(SecondsSince(start));
    }
}
BENCHMARK(BM_StopChainOf8)->Arg(0)->Arg(1)->Iterations(1)->Repetitions(kStopRepeats)->ReportAggregatesOnly(true)
    ->UseManualTime()->Unit(benchmark::kMillisecond);

// The peer: 8 plain threads handing items along bounded deques, each waiting
// on its condition; a stop flag and a broadcast end them.
class PlainLink {
public:
    bool Put(int item, const std::atomic<bool>& stop) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_notFull.wait(lock, [&] { return m_items.size() < 2 || stop; });
        if (stop) return false;
        m_items.push_back(item);
        m_notEmpty.notify_one();
        return true;
    }
    bool Get(int& item, const std::atomic<bool>& stop) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_notEmpty.wait(lock, [&] { return !m_items.empty() || stop; });
        if (stop) return false;
        item = m_items.front();
        m_items.pop_front();
        m_notFull.notify_one();
        return true;
    }
    void Wake() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notFull.notify_all();
        m_notEmpty.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_notFull, m_notEmpty;
    std::deque<int> m_items;
};

void BM_StopPlainThreadChainOf8(benchmark::State& state) {
    const bool full = state.range(0) == 1;
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::vector<PlainLink> links(kChainLength - 1);
        std::atomic<int> made{0};
        std::vector<std::thread> threads;
        threads.emplace_back([&] {
            while (full && links[0].Put(made++, stop)) {
            }
            while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        for (int i = 1; i < kChainLength - 1; ++i)
            threads.emplace_back([&, i] {
                int item = 0;
                while (links[i - 1].Get(item, stop) && links[i].Put(item, stop)) {
                }
            });
        threads.emplace_back([&] {
            while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        if (full)
            while (made < 7 * 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto start = Clock::now();
        stop = true;
        for (PlainLink& link : links) link.Wake();
        for (std::thread& thread : threads) thread.join();
        state.SetIterationTime(SecondsSince(start));
    }
}
BENCHMARK(BM_StopPlainThreadChainOf8)->Arg(0)->Arg(1)->Iterations(1)->Repetitions(kStopRepeats)
    ->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- one image through a link

constexpr int kHandOffs = 20000;

// kHandOffs images from a producer thread to this one through put and get;
// the seconds it took.
template <class Put, class Get>
double HandOff(Put put, Get get) {
    const auto start = Clock::now();
    std::thread producer([&] {
        for (int i = 0; i < kHandOffs; ++i) put();
    });
    int got = 0;
    for (int i = 0; i < kHandOffs; ++i) got += get() != nullptr;
    producer.join();
    benchmark::DoNotOptimize(got);
    return SecondsSince(start);
}

// The engine's own calls: the producing port's put and the consuming port's
// get, both with their stop checks. Capacity 2 is the default link, 20 a new one.
double LinkHandOff(unsigned capacity, Zel::Image* image) {
    const Zel::StopCheck stopped = [] { return false; };
    Zel::Link link;
    if (capacity != Zel::Queue::kNewLimit) link.SetLimit(capacity);
    return HandOff([&] { link.AddImage(image, stopped); }, [&] { return link.RemoveImage(stopped); });
}


double PlainHandOff(unsigned capacity, Zel::Image* image) {
    ZelBench::PlainBoundedQueue<Zel::Image*> queue(capacity);
    return HandOff([&] { queue.Put(image); }, [&] { return queue.Get(); });
}

void BM_LinkHandOff(benchmark::State& state) {
    QuietTrace quiet;
    Zel::GrayScaleImage image;
    for (auto _ : state) state.SetIterationTime(LinkHandOff(static_cast<unsigned>(state.range(0)), &image));
    state.SetItemsProcessed(state.iterations() * kHandOffs);
}
BENCHMARK(BM_LinkHandOff)->Arg(2)->Arg(20)->UseManualTime();

void BM_MutexConditionDequeHandOff(benchmark::State& state) {
    Zel::GrayScaleImage image;
    for (auto _ : state) state.SetIterationTime(PlainHandOff(static_cast<unsigned>(state.range(0)), &image));
    state.SetItemsProcessed(state.iterations() * kHandOffs);
}
BENCHMARK(BM_MutexConditionDequeHandOff)->Arg(2)->Arg(20)->UseManualTime();

// The two side by side in turns, so that a busy machine weighs on both
// alike; "ratio" is the median of the turns' ratios (link / deque).
void BM_LinkOverDequeInTurns(benchmark::State& state) {
    QuietTrace quiet;
    Zel::GrayScaleImage image;
    const unsigned capacity = static_cast<unsigned>(state.range(0));
    std::vector<double> ratios;
    for (auto _ : state) {
        const bool linkFirst = ratios.size() % 2 == 0;
        const double first = linkFirst ? LinkHandOff(capacity, &image) : PlainHandOff(capacity, &image);
        const double second = linkFirst ? PlainHandOff(capacity, &image) : LinkHandOff(capacity, &image);
        const double link = linkFirst ? first : second, plain = linkFirst ? second : first;
        ratios.push_back(link / plain);
        state.SetIterationTime(link);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios[ratios.size() / 2];
    std::printf("link / deque hand-off at capacity %u, median of %zu turns: %.2f\n", capacity, ratios.size(),
                ratios[ratios.size() / 2]);
}
BENCHMARK(BM_LinkOverDequeInTurns)->Arg(2)->Arg(20)->Iterations(40)->UseManualTime();

// ---------------------------------------------------------------- many pipelines

// Calibration producer -> pass-through counter -> garbage collector at factor
// 100, n of them at once. Each is held to the throttle's ceiling of 500
// images per second; the total and the CPU time per image show what the
// engine costs as the machine fills.
void BM_ManyPipelines(benchmark::State& state) {
    QuietTrace quiet;
    Zel::SetCpuUsedAggressivenessFactor(100);
    const int count = static_cast<int>(state.range(0));
    const double ceiling = 1000.0 / (102 - 100);
    struct One {
        Zel::CalibrateImageProducer producer;
        Zel::PassThruCounter counter;
        Zel::GarbageCollector collector;
        Zel::Pipeline pipeline;  // last: stopped and emptied first
    };
    double imagesPerSecond = 0, cpuMicrosPerImage = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<One>> all;
        for (int i = 0; i < count; ++i) {
            all.emplace_back(new One);
            One& one = *all.back();
            one.pipeline.AddProcessor(&one.producer, true);
            one.pipeline.AddProcessor(&one.counter, true);
            one.pipeline.AddProcessor(&one.collector, true);
            one.pipeline.AddLink(one.producer.OutputPortNumber(0), one.counter.InputPortNumber(0), true)
                ->SetLimitAndTimeOutToDefault();
            one.pipeline.AddLink(one.counter.OutputPortNumber(0), one.collector.InputPortNumber(0), true)
                ->SetLimitAndTimeOutToDefault();
            one.pipeline.SetRunSlient(true);
        }
        for (auto& one : all) one->pipeline.Run();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        auto counted = [&] {
            double total = 0;
            for (auto& one : all) total += one->counter.Count();
            return total;
        };
        const double before = counted();
        const double cpuStart = ProcessCpuSeconds();
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double images = counted() - before;
        const double cpu = ProcessCpuSeconds() - cpuStart;
        const double seconds = SecondsSince(start);
        for (auto& one : all) one->pipeline.Stop();
        imagesPerSecond = images / seconds;
        cpuMicrosPerImage = images > 0 ? cpu * 1e6 / images : 0;
        state.SetIterationTime(seconds);
    }
    state.counters["images_per_s"] = imagesPerSecond;
    state.counters["per_pipeline_ratio"] = imagesPerSecond / count / ceiling;
    state.counters["cpu_us_per_image"] = cpuMicrosPerImage;
    std::printf("%4d pipelines: %9.0f images/s, %6.3f of the ceiling each, %7.1f CPU us per image\n", count,
                imagesPerSecond, imagesPerSecond / count / ceiling, cpuMicrosPerImage);
}
BENCHMARK(BM_ManyPipelines)->Arg(1)->Arg(16)->Arg(64)->Arg(128)->Arg(256)->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const ZelBench::Pairs pairs = {
        {"BM_StopChainOf8/0/iterations:1/repeats:11/manual_time",
         "BM_StopPlainThreadChainOf8/0/iterations:1/repeats:11/manual_time"},
        {"BM_StopChainOf8/1/iterations:1/repeats:11/manual_time",
         "BM_StopPlainThreadChainOf8/1/iterations:1/repeats:11/manual_time"},
        {"BM_LinkHandOff/2/manual_time", "BM_MutexConditionDequeHandOff/2/manual_time"},
        {"BM_LinkHandOff/20/manual_time", "BM_MutexConditionDequeHandOff/20/manual_time"},
    };
    return ZelBench::RunWithRatios(argc, argv, pairs, "ours / peer");
}
