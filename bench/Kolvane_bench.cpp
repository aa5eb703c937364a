// Kolvane's frame buffers beside single-threaded OpenCV on the same
// 2048 x 2048 grey frames: the difference of two frames (into a kept image,
// and as a new image each time on both sides), DifferentBuffer's whole step
// (the peer keeps a copy of each frame too) and one step of the running
// average.
#include <benchmark/benchmark.h>

#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "FrameBuffers.h"
#include "Image.h"
#include "RatioReporter.h"

namespace {

constexpr unsigned kSide = 2048;

struct Frames {
    Zel::GrayScaleImage a, b;
    cv::Mat cvA, cvB;
    Frames() {
        a.Allocate(kSide, kSide);
        b.Allocate(kSide, kSide);
        unsigned state = 12345;
        for (unsigned i = 0; i < kSide * kSide; ++i) {
            state = state * 1103515245u + 12345u;
            a.PixelContainer().Bytes()[i] = static_cast<unsigned char>(state >> 24);
            b.PixelContainer().Bytes()[i] = static_cast<unsigned char>(state >> 16);
        }
        cvA = cv::Mat(kSide, kSide, CV_8UC1, a.PixelContainer().Bytes()).clone();
        cvB = cv::Mat(kSide, kSide, CV_8UC1, b.PixelContainer().Bytes()).clone();
    }
};

Frames& Pics() {
    static Frames frames;
    return frames;
}

void BM_Diff_Zel(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<Zel::Image> d(FrameBufferProcessor::Diff(&Pics().a, &Pics().b));
        benchmark::DoNotOptimize(d.get());
    }
}
BENCHMARK(BM_Diff_Zel)->Unit(benchmark::kMillisecond);

void BM_AbsDiff_OpenCV(benchmark::State& state) {
    for (auto _ : state) {
        cv::Mat d;
        cv::absdiff(Pics().cvA, Pics().cvB, d);
        benchmark::DoNotOptimize(d.data);
    }
}
BENCHMARK(BM_AbsDiff_OpenCV)->Unit(benchmark::kMillisecond);

// The difference proper, into a kept image or matrix.
void BM_DiffInto_Zel(benchmark::State& state) {
    Zel::GrayScaleImage d;
    d.Allocate(kSide, kSide);
    for (auto _ : state) {
        FrameBufferProcessor::DiffInto(Pics().a, Pics().b, d);
        benchmark::DoNotOptimize(d.PixelContainer().Bytes());
    }
}
BENCHMARK(BM_DiffInto_Zel)->Unit(benchmark::kMillisecond);

void BM_AbsDiffInto_OpenCV(benchmark::State& state) {
    cv::Mat d;
    for (auto _ : state) {
        cv::absdiff(Pics().cvA, Pics().cvB, d);
        benchmark::DoNotOptimize(d.data);
    }
}
BENCHMARK(BM_AbsDiffInto_OpenCV)->Unit(benchmark::kMillisecond);

// DifferentBuffer's whole step: the difference from the kept frame as a new
// image, and a copy of this frame kept for the next; frames alternate.
void BM_DifferentStep_Zel(benchmark::State& state) {
    FrameBufferProcessor::DifferentBuffer buffer;
    std::unique_ptr<Zel::Image> first(buffer.ProcessImage(&Pics().b));
    bool odd = false;
    for (auto _ : state) {
        std::unique_ptr<Zel::Image> d(buffer.ProcessImage(odd ? &Pics().b : &Pics().a));
        odd = !odd;
        benchmark::DoNotOptimize(d.get());
    }
}
BENCHMARK(BM_DifferentStep_Zel)->Unit(benchmark::kMillisecond);

void BM_AbsDiffAndKeep_OpenCV(benchmark::State& state) {
    cv::Mat previous = Pics().cvB.clone();
    bool odd = false;
    for (auto _ : state) {
        const cv::Mat& frame = odd ? Pics().cvB : Pics().cvA;
        odd = !odd;
        cv::Mat d;
        cv::absdiff(previous, frame, d);
        frame.copyTo(previous);
        benchmark::DoNotOptimize(d.data);
    }
}
BENCHMARK(BM_AbsDiffAndKeep_OpenCV)->Unit(benchmark::kMillisecond);

void BM_AverageStep_Zel(benchmark::State& state) {
    FrameBufferProcessor::AverageBuffer buffer;
    buffer.BeforeRun();
    Zel::GrayScaleImage frame;
    frame.Copy(Pics().a);
    for (auto _ : state) {
        buffer.ProcessImage(&frame);
        benchmark::DoNotOptimize(frame.PixelContainer().Bytes());
    }
}
BENCHMARK(BM_AverageStep_Zel)->Unit(benchmark::kMillisecond);

void BM_AccumulateConvert_OpenCV(benchmark::State& state) {
    cv::Mat sums = cv::Mat::zeros(kSide, kSide, CV_64FC1);
    cv::Mat frame = Pics().cvA.clone();
    double count = 1;
    for (auto _ : state) {
        cv::accumulate(frame, sums);
        sums.convertTo(frame, CV_8U, 1.0 / count);
        count += 1;
        benchmark::DoNotOptimize(frame.data);
    }
}
BENCHMARK(BM_AccumulateConvert_OpenCV)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    Pics();
    cv::setNumThreads(1);
    return ZelBench::RunWithRatios(argc, argv,
                                   {{"BM_DiffInto_Zel", "BM_AbsDiffInto_OpenCV"},
                                    {"BM_Diff_Zel", "BM_AbsDiff_OpenCV"},
                                    {"BM_DifferentStep_Zel", "BM_AbsDiffAndKeep_OpenCV"},
                                    {"BM_AverageStep_Zel", "BM_AccumulateConvert_OpenCV"}},
                                   "ours / OpenCV single-threaded, 2048 x 2048 grey");
}
