// The Haar wavelet over every row and then every column of a 512 x 512 real
// image, as the wavelet processors run it; OpenCV has no Haar transform, so
// beside it stands its DCT of the same image (the nearest separable 2-D
// transform). Also the linear solver beside cv::solve with LU on the same
// diagonally dominant systems.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include <opencv2/core.hpp>

#include "MathLibrary.h"

namespace {

// Times the Haar wavelet, run forward over the rows and then the columns of a 512 x 512 float
// picture, beside OpenCV's DCT of the same picture. It also times the library's linear solver
// beside cv::solve with LU. Picture gives both image benchmarks the same seeded pixels, and System
// gives both solvers the same system for each n.
constexpr unsigned kSide = 512;

std::vector<float> Picture() {
    std::vector<float> pixels(kSide * kSide);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> uniform(0.0f, 255.0f);
    for (float& p : pixels) p = uniform(random);
    return pixels;
}

// The pixels are refilled from source with timing paused, because the image works on that buffer
// and each pass must start from the picture rather than from the last pass's coefficients.
void BM_HaarRowsAndColumns512(benchmark::State& state) {
    const std::vector<float> source = Picture();
    std::vector<float> pixels = source;
    MathLibrary::Matrix<float> image;
    MathLibrary::HaarWaveletTransform haar;
    for (auto _ : state) {
        state.PauseTiming();
        pixels = source;
        image.UseExternalBuffer(kSide, kSide, pixels.data());
        state.ResumeTiming();
        haar.RunOnRows(image, MathLibrary::eForward);
        haar.RunOnColumns(image, MathLibrary::eForward);
        benchmark::DoNotOptimize(pixels.data());
    }
    // Items are pixels, so both transforms report pixels per second: 512 x 512 = 262,144 per
    // iteration.
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_HaarRowsAndColumns512)->Unit(benchmark::kMicrosecond);

void BM_OpenCvDct512(benchmark::State& state) {
    const std::vector<float> source = Picture();
    cv::Mat input(kSide, kSide, CV_32F, const_cast<float*>(source.data()));
    cv::Mat output;
    for (auto _ : state) {
        cv::dct(input, output);
        benchmark::DoNotOptimize(output.data);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_OpenCvDct512)->Unit(benchmark::kMicrosecond);

// Strictly diagonally dominant: each off-diagonal value lies in (-1, 1), so a row's n - 1 of them
// sum below n - 1 in size, while the diagonal gets n added. With n = 16, the diagonal is in (15,
// 17) against under 15. Seeding by n gives both solvers the same system.
std::vector<double> System(unsigned n, std::vector<double>& rhs) {
    std::mt19937 random(n);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> a(n * n);
    for (unsigned r = 0; r < n; ++r) {
        for (unsigned c = 0; c < n; ++c) a[r * n + c] = uniform(random);
        a[r * n + r] += n;
    }
    rhs.resize(n);
    for (double& v : rhs) v = uniform(random);
    return a;
}

void BM_LinearEquationSolver(benchmark::State& state) {
    const unsigned n = static_cast<unsigned>(state.range(0));
    std::vector<double> rhs;
    const std::vector<double> values = System(n, rhs);
    MathLibrary::Matrix<double> a(n, n);
    MathLibrary::Vector<double> b;
    b.SetSize(n);
    for (auto _ : state) {
        // Refilling a and b is timed along with the solve, as the clones are on the OpenCV side,
        // so both pay for fresh inputs each pass.
        std::copy(values.begin(), values.end(), a.Data());
        for (unsigned i = 0; i < n; ++i) b.At(i) = rhs[i];
        double determinant = 0;
        int precision = 0;
        MathLibrary::LinearEquationSolver(a, b, determinant, precision);
        benchmark::DoNotOptimize(b.At(0));
    }
}
BENCHMARK(BM_LinearEquationSolver)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

void BM_OpenCvSolveLu(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<double> rhs;
    std::vector<double> values = System(static_cast<unsigned>(n), rhs);
    cv::Mat a, b, x;
    for (auto _ : state) {
        a = cv::Mat(n, n, CV_64F, values.data()).clone();
        b = cv::Mat(n, 1, CV_64F, rhs.data()).clone();
        cv::solve(a, b, x, cv::DECOMP_LU);
        benchmark::DoNotOptimize(x.data);
    }
}
BENCHMARK(BM_OpenCvSolveLu)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace
