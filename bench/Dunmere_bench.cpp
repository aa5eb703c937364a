// Dunmere's display step beside single-threaded OpenCV on the same image;
// the ratio of each pair is printed after the run.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "DisplayProcessors.h"
#include "Image.h"
#include "RatioReporter.h"
#include "Windows.h"

using namespace UserInterfaceProcessor;

namespace {

constexpr int kSide = 2048;

std::vector<unsigned char> RandomBytes(size_t n) {
    std::vector<unsigned char> bytes(n);
    std::mt19937 random(3);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
    return bytes;
}

// The bottom-up bitmap into the top-down frame the window takes.
void BM_BitmapToSlot_Zel(benchmark::State& state) {
    std::vector<unsigned char> bitmap = RandomBytes(size_t(kSide) * kSide * 3), frame;
    FrameSlot slot;
    std::vector<unsigned char> taken;
    int w = 0, h = 0;
    for (auto _ : state) {
        TopDownRgb(bitmap.data(), kSide, kSide, frame);
        slot.Put(frame, kSide, kSide);
        slot.Take(taken, w, h);
        benchmark::DoNotOptimize(taken.data());
    }
}
void BM_BitmapToSlot_OpenCV(benchmark::State& state) {
    std::vector<unsigned char> bitmap = RandomBytes(size_t(kSide) * kSide * 3);
    cv::Mat in(kSide, kSide, CV_8UC3, bitmap.data()), out;
    for (auto _ : state) {
        cv::flip(in, out, 0);
        benchmark::DoNotOptimize(out.data);
    }
}

// The whole display step of a gray image: draw, turn top-down, hand over.
void BM_DisplayGray_Zel(benchmark::State& state) {
    Zel::GrayScaleImage gray;
    gray.Allocate(kSide, kSide);
    std::vector<unsigned char> bytes = RandomBytes(size_t(kSide) * kSide);
    std::copy(bytes.begin(), bytes.end(), gray.PixelContainer().Bytes());
    CocoaDisplayThru thru;
    std::vector<unsigned char> taken;
    int w = 0, h = 0;
    for (auto _ : state) {
        thru.ProcessImage(&gray);
        thru.Window()->Slot().Take(taken, w, h);
        benchmark::DoNotOptimize(taken.data());
    }
}
void BM_DisplayGray_OpenCV(benchmark::State& state) {
    std::vector<unsigned char> bytes = RandomBytes(size_t(kSide) * kSide);
    cv::Mat in(kSide, kSide, CV_8UC1, bytes.data()), rgb, out;
    for (auto _ : state) {
        cv::cvtColor(in, rgb, cv::COLOR_GRAY2RGB);
        cv::flip(rgb, out, 0);
        benchmark::DoNotOptimize(out.data);
    }
}

BENCHMARK(BM_BitmapToSlot_Zel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitmapToSlot_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayGray_Zel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayGray_OpenCV)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    const ZelBench::Pairs pairs = {{"BM_BitmapToSlot_Zel", "BM_BitmapToSlot_OpenCV"},
                                   {"BM_DisplayGray_Zel", "BM_DisplayGray_OpenCV"}};
    return ZelBench::RunWithRatios(argc, argv, pairs, "ours / OpenCV single-threaded, 2048x2048");
}
