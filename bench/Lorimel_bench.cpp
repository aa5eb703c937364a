// Lorimel's erosion and dilation beside single-threaded OpenCV's on the same
// random binary pictures and random masks: a 3 x 3 mask at 2048 x 2048 and a
// 15 x 15 mask at 640 x 480: as a new image each time on both sides, and
// into a kept image or matrix.
#include <benchmark/benchmark.h>

#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

#include "Image.h"
#include "Morphology.h"
#include "RatioReporter.h"

namespace {

struct Case {
    Zel::BinaryImage image, mask;
    cv::Mat cvImage, cvMask;
    cv::Point anchor;
    Case(unsigned w, unsigned h, unsigned side, unsigned seed) {
        std::mt19937 random(seed);
        image.Allocate(w, h);
        mask.Allocate(side, side);
        for (unsigned i = 0; i < w * h; ++i) image.PixelContainer().Bytes()[i] = random() % 4 != 0;
        for (unsigned i = 0; i < side * side; ++i) mask.PixelContainer().Bytes()[i] = random() % 2;
        mask.PixelContainer().Bytes()[side * side / 2] = 1;
        cvImage = cv::Mat(int(h), int(w), CV_8UC1, image.PixelContainer().Bytes()).clone();
        cvMask = cv::Mat(int(side), int(side), CV_8UC1, mask.PixelContainer().Bytes()).clone();
        anchor = cv::Point(int(side / 2), int(side / 2));
    }
};

Case& Small() {
    static Case c(2048, 2048, 3, 3);
    return c;
}
Case& Large() {
    static Case c(640, 480, 15, 15);
    return c;
}

template <Case& (*Pick)(), bool kErode>
void BM_Zel(benchmark::State& state) {
    Case& c = Pick();
    for (auto _ : state) {
        std::unique_ptr<Zel::Image> out(kErode ? MorphologyFunction::Binary::Erosion(&c.image, &c.mask)
                                               : MorphologyFunction::Binary::Dilation(&c.image, &c.mask));
        benchmark::DoNotOptimize(out.get());
    }
}

template <Case& (*Pick)(), bool kErode>
void BM_OpenCV(benchmark::State& state) {
    Case& c = Pick();
    for (auto _ : state) {
        cv::Mat out;
        if (kErode)
            cv::erode(c.cvImage, out, c.cvMask, c.anchor);
        else
            cv::dilate(c.cvImage, out, c.cvMask, c.anchor);
        benchmark::DoNotOptimize(out.data);
    }
}

// Into a kept image or matrix: the operation without the new image.
template <Case& (*Pick)(), bool kErode>
void BM_ZelInto(benchmark::State& state) {
    Case& c = Pick();
    Zel::BinaryImage out;
    out.Allocate(c.image.Width(), c.image.Height());
    for (auto _ : state) {
        if (kErode)
            MorphologyFunction::Binary::ErosionInto(c.image, c.mask, out);
        else
            MorphologyFunction::Binary::DilationInto(c.image, c.mask, out);
        benchmark::DoNotOptimize(out.PixelContainer().Bytes());
    }
}

template <Case& (*Pick)(), bool kErode>
void BM_OpenCVInto(benchmark::State& state) {
    Case& c = Pick();
    cv::Mat out;
    for (auto _ : state) {
        if (kErode)
            cv::erode(c.cvImage, out, c.cvMask, c.anchor);
        else
            cv::dilate(c.cvImage, out, c.cvMask, c.anchor);
        benchmark::DoNotOptimize(out.data);
    }
}

BENCHMARK(BM_Zel<Small, true>)->Name("BM_Erode3_Zel")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV<Small, true>)->Name("BM_Erode3_OpenCV")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zel<Small, false>)->Name("BM_Dilate3_Zel")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV<Small, false>)->Name("BM_Dilate3_OpenCV")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zel<Large, true>)->Name("BM_Erode15_Zel")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV<Large, true>)->Name("BM_Erode15_OpenCV")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zel<Large, false>)->Name("BM_Dilate15_Zel")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV<Large, false>)->Name("BM_Dilate15_OpenCV")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZelInto<Small, true>)->Name("BM_Erode3Into_Zel")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVInto<Small, true>)->Name("BM_Erode3Into_OpenCV")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZelInto<Small, false>)->Name("BM_Dilate3Into_Zel")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVInto<Small, false>)->Name("BM_Dilate3Into_OpenCV")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZelInto<Large, true>)->Name("BM_Erode15Into_Zel")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVInto<Large, true>)->Name("BM_Erode15Into_OpenCV")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZelInto<Large, false>)->Name("BM_Dilate15Into_Zel")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVInto<Large, false>)->Name("BM_Dilate15Into_OpenCV")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    Small();
    Large();
    cv::setNumThreads(1);
    return ZelBench::RunWithRatios(argc, argv,
                                   {{"BM_Erode3_Zel", "BM_Erode3_OpenCV"},
                                    {"BM_Dilate3_Zel", "BM_Dilate3_OpenCV"},
                                    {"BM_Erode15_Zel", "BM_Erode15_OpenCV"},
                                    {"BM_Dilate15_Zel", "BM_Dilate15_OpenCV"},
                                    {"BM_Erode3Into_Zel", "BM_Erode3Into_OpenCV"},
                                    {"BM_Dilate3Into_Zel", "BM_Dilate3Into_OpenCV"},
                                    {"BM_Erode15Into_Zel", "BM_Erode15Into_OpenCV"},
                                    {"BM_Dilate15Into_Zel", "BM_Dilate15Into_OpenCV"}},
                                   "ours / OpenCV single-threaded, 3 x 3 mask at 2048 x 2048, 15 x 15 at 640 x 480");
}
