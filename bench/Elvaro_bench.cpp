// The edge detectors beside single-threaded OpenCV on the same 2048 x 2048
// random gray image; the time ratios (ours / OpenCV) are printed at the end.
// Canny's peer is another algorithm (hysteresis edges): a reference only.
#include <benchmark/benchmark.h>

#include <cstring>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "EdgeDetectors.h"
#include "EdgeKernels.h"
#include "Image.h"
#include "RatioReporter.h"

namespace {

// Side of the square test image, so the gray buffers hold 2048 × 2048 = 4,194,304 bytes.
constexpr int kSide = 2048;

// Holds the same random pixels both as an OpenCV matrix and as a Zel gray image, so each pair of
// benchmarks filters identical data.
struct Picture {
    cv::Mat cvGray;
    Zel::GrayScaleImage gray;
    Picture() : cvGray(kSide, kSide, CV_8UC1) {
        // Fixed seed 2048 makes runs repeatable; the upper bound 256 is exclusive, so every byte
        // value 0..255 can occur.
        cv::RNG(2048).fill(cvGray, cv::RNG::UNIFORM, 0, 256);
        gray.Allocate(kSide, kSide);
        // Copies the matrix bytes in one block, which needs the gray container to be kSide × kSide
        // contiguous bytes with no row padding.
        std::memcpy(gray.PixelContainer().Bytes(), cvGray.data, size_t(kSide) * kSide);
    }
};

// Function-local static, built on first call; main calls it before the run so building it is never
// timed.
Picture& Pic() {
    static Picture picture;
    return picture;
}

const std::uint8_t* Gray() { return Pic().gray.PixelContainer().Bytes(); }

// Outputs are allocated once outside the loop, so only the filter is timed; the OpenCV peer
// computes dx and dy but no magnitude.
void BM_Sobel3x3_Zel(benchmark::State& state) {
    Zel::IntegerImage dx, dy;
    Zel::RealImage mag;
    dx.Allocate(kSide, kSide);
    dy.Allocate(kSide, kSide);
    mag.Allocate(kSide, kSide);
    for (auto _ : state) {
        EdgeDetectorProcessor::Sobel3x3Of(Gray(), kSide, kSide, dx.PixelContainer().Ints(), dy.PixelContainer().Ints(),
                                          mag.PixelContainer().Reals());
        // Makes the compiler treat the written outputs as observed, so the filter call is not
        // dropped.
        benchmark::ClobberMemory();
    }
}

void BM_SobelDxDy_OpenCV(benchmark::State& state) {
    cv::Mat dx, dy;
    for (auto _ : state) {
        // The 16-bit signed depth keeps negative gradients that 8-bit output would clip.
        cv::Sobel(Pic().cvGray, dx, CV_16S, 1, 0, 3);
        cv::Sobel(Pic().cvGray, dy, CV_16S, 0, 1, 3);
        benchmark::ClobberMemory();
    }
}

void BM_Laplace_Zel(benchmark::State& state) {
    Zel::GrayScaleImage out;
    out.Allocate(kSide, kSide);
    for (auto _ : state) {
        EdgeDetectorProcessor::LaplaceOf(Gray(), kSide, kSide, out.PixelContainer().Bytes());
        benchmark::ClobberMemory();
    }
}

void BM_LaplacianAbs_OpenCV(benchmark::State& state) {
    cv::Mat lap, out;
    for (auto _ : state) {
        // Aperture 1 selects OpenCV's 3 × 3 Laplacian kernel.
        cv::Laplacian(Pic().cvGray, lap, CV_16S, 1);
        // Takes the absolute value and saturates to 8 bits, giving a byte image like the one
        // LaplaceOf writes.
        cv::convertScaleAbs(lap, out);
        benchmark::ClobberMemory();
    }
}

void BM_HorizontalGradientSobel_Zel(benchmark::State& state) {
    EdgeDetectorProcessor::HorizontalGradient p;
    // The method is set once before the loop, so the timed work is ProcessImage alone.
    p.SetMethod(EdgeDetectorProcessor::eSobel);
    Zel::IntegerImage out;
    out.Allocate(kSide, kSide);
    for (auto _ : state) {
        p.ProcessImage(&Pic().gray, &out);
        benchmark::ClobberMemory();
    }
}

void BM_SobelDx_OpenCV(benchmark::State& state) {
    cv::Mat dx;
    for (auto _ : state) {
        cv::Sobel(Pic().cvGray, dx, CV_16S, 1, 0, 3);
        benchmark::ClobberMemory();
    }
}

void BM_Canny_Zel(benchmark::State& state) {
    Zel::RealImage edge, gradient;
    edge.Allocate(kSide, kSide);
    gradient.Allocate(kSide, kSide);
    for (auto _ : state) {
        EdgeDetectorProcessor::CannyOf(Gray(), kSide, kSide, edge.PixelContainer().Reals(),
                                       gradient.PixelContainer().Reals());
        benchmark::ClobberMemory();
    }
}

void BM_Canny_OpenCV(benchmark::State& state) {
    cv::Mat edges;
    for (auto _ : state) {
        // Hysteresis thresholds 50 and 150 with a 3 × 3 aperture.
        cv::Canny(Pic().cvGray, edges, 50, 150, 3);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_Sobel3x3_Zel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SobelDxDy_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Laplace_Zel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaplacianAbs_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HorizontalGradientSobel_Zel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SobelDx_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Canny_Zel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Canny_OpenCV)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Limits OpenCV to one thread so both sides run single-threaded.
    cv::setNumThreads(1);
    Pic();
    // Each pair is (ours, peer); the printed ratio is the first time over the second.
    return ZelBench::RunWithRatios(argc, argv,
                                   {{"BM_Sobel3x3_Zel", "BM_SobelDxDy_OpenCV"},
                                    {"BM_Laplace_Zel", "BM_LaplacianAbs_OpenCV"},
                                    {"BM_HorizontalGradientSobel_Zel", "BM_SobelDx_OpenCV"},
                                    {"BM_Canny_Zel", "BM_Canny_OpenCV"}},
                                   "ours / OpenCV single-threaded, 2048x2048; Canny: reference only");
}
