// Built-in producers and sinks (image files beside OpenCV's PNG codec are in
// ImageFile_bench).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "BuiltinProcessors.h"
#include "BuiltinProducers.h"
#include "Debug.h"
#include "Pipeline.h"

namespace {

struct Quiet {
    Quiet() {
        static Debug::NullOutput sink;
        Debug::SetOutput(&sink);
        Debug::SetShowGuiOnError(false);
    }
};
const Quiet quiet;

// One image a step, as the run loop asks for it.
void ProduceEach(benchmark::State& state, Zel::ImageProducer& producer) {
    for (auto _ : state) {
        std::unique_ptr<Zel::Image> image(producer.Produce());
        benchmark::DoNotOptimize(image.get());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CalibrationPicture(benchmark::State& state) {
    Zel::CalibrateImageProducer producer;
    ProduceEach(state, producer);
}
BENCHMARK(BM_CalibrationPicture);

void BM_StoredPicture800x603(benchmark::State& state) {
    Zel::TV0TestImageProducer producer;
    ProduceEach(state, producer);
}
BENCHMARK(BM_StoredPicture800x603);

// Frames per second through a built, silent pipeline: each iteration runs it
// for half a second; frames() counts what has gone through so far.
void MeasureFrames(benchmark::State& state, Zel::Pipeline& pipeline, const std::function<std::uint64_t()>& frames) {
    pipeline.SetRunSlient(true);
    std::uint64_t total = 0;
    double seconds = 0;
    for (auto _ : state) {
        const std::uint64_t before = frames();
        const auto start = std::chrono::steady_clock::now();
        pipeline.Run(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        pipeline.Stop();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        total += frames() - before;
        seconds += took.count();
    }
    state.counters["frames/s"] = seconds > 0 ? double(total) / seconds : 0;
    pipeline.RemoveAll();
}

// The calibration producer into the given sink.
template <class Sink>
void RunPipeline(benchmark::State& state, Sink& sink, const std::function<std::uint64_t()>& frames) {
    Zel::CalibrateImageProducer producer;
    Zel::Pipeline pipeline;
    pipeline.AddProcessor(&producer, true);
    pipeline.AddProcessor(&sink, true);
    Zel::Link* link = pipeline.AddLink(producer.OutputPortNumber(0), sink.InputPortNumber(0), true);
    link->SetLimitAndTimeOutToDefault();
    MeasureFrames(state, pipeline, frames);
}

void BM_PipelineIntoTerminalCounter(benchmark::State& state) {
    Zel::TerminalCounter counter;
    RunPipeline(state, counter, [&] { return std::uint64_t(counter.Count()); });
}
BENCHMARK(BM_PipelineIntoTerminalCounter)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PipelineIntoGarbageCollector(benchmark::State& state) {
    // A pass-through counter in front of the collector counts what it swallows.
    Zel::CalibrateImageProducer producer;
    Zel::PassThruCounter counter;
    Zel::GarbageCollector collector;
    Zel::Pipeline pipeline;
    pipeline.AddProcessor(&producer, true);
    pipeline.AddProcessor(&counter, true);
    pipeline.AddProcessor(&collector, true);
    pipeline.AddLink(producer.OutputPortNumber(0), counter.InputPortNumber(0), true)->SetLimitAndTimeOutToDefault();
    pipeline.AddLink(counter.OutputPortNumber(0), collector.InputPortNumber(0), true)->SetLimitAndTimeOutToDefault();
    MeasureFrames(state, pipeline, [&] { return std::uint64_t(counter.Count()); });
}
BENCHMARK(BM_PipelineIntoGarbageCollector)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
