// Built-in producers and sinks, and image files beside OpenCV's PNG codec.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "BuiltinProcessors.h"
#include "BuiltinProducers.h"
#include "Debug.h"
#include "ImageFileIo.h"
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

// ---------------------------------------------------------------- files

std::string TempPath(const char* name) { return std::string("/tmp/zel-bench-") + std::to_string(getpid()) + name; }

cv::Mat TestPictureAsBgr() {
    std::unique_ptr<Zel::RgbColorImage> rgb(Zel::NewStoredPictureImage(Zel::StoredPicture::eTV0, nullptr));
    cv::Mat bgr(int(rgb->Height()), int(rgb->Width()), CV_8UC3);
    const unsigned char* in = rgb->PixelContainer().Bytes();
    for (int i = 0; i < bgr.rows * bgr.cols; ++i) {
        bgr.data[3 * i] = in[3 * i + 2];
        bgr.data[3 * i + 1] = in[3 * i + 1];
        bgr.data[3 * i + 2] = in[3 * i];
    }
    return bgr;
}

void BM_ZelImageFileWrite800x603(benchmark::State& state) {
    std::unique_ptr<Zel::RgbColorImage> image(Zel::NewStoredPictureImage(Zel::StoredPicture::eTV0, nullptr));
    const std::string path = TempPath("-write.xml");
    for (auto _ : state) benchmark::DoNotOptimize(Zel::WriteZelImageToFile(path.c_str(), image.get()));
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * 800 * 603 * 3);
}
BENCHMARK(BM_ZelImageFileWrite800x603)->Unit(benchmark::kMillisecond);

void BM_ZelImageFileRead800x603(benchmark::State& state) {
    std::unique_ptr<Zel::RgbColorImage> image(Zel::NewStoredPictureImage(Zel::StoredPicture::eTV0, nullptr));
    const std::string path = TempPath("-read.xml");
    Zel::WriteZelImageToFile(path.c_str(), image.get());
    for (auto _ : state) {
        std::unique_ptr<Zel::Image> back(Zel::ReadZelImageFromFile(path.c_str()));
        benchmark::DoNotOptimize(back.get());
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * 800 * 603 * 3);
}
BENCHMARK(BM_ZelImageFileRead800x603)->Unit(benchmark::kMillisecond);

void BM_OpenCvPngWrite800x603(benchmark::State& state) {
    const cv::Mat bgr = TestPictureAsBgr();
    const std::string path = TempPath("-write.png");
    for (auto _ : state) benchmark::DoNotOptimize(cv::imwrite(path, bgr));
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * 800 * 603 * 3);
}
BENCHMARK(BM_OpenCvPngWrite800x603)->Unit(benchmark::kMillisecond);

void BM_OpenCvPngRead800x603(benchmark::State& state) {
    const std::string path = TempPath("-read.png");
    cv::imwrite(path, TestPictureAsBgr());
    for (auto _ : state) {
        cv::Mat back = cv::imread(path, cv::IMREAD_COLOR);
        benchmark::DoNotOptimize(back.data);
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * 800 * 603 * 3);
}
BENCHMARK(BM_OpenCvPngRead800x603)->Unit(benchmark::kMillisecond);

}  // namespace
