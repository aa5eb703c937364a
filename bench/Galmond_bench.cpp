// The vector and neighbourhood operators beside single-threaded OpenCV on the
// same 2048 x 2048 random gray image; the time ratios (ours / OpenCV) are
// printed at the end. Our reducers read bytes and write floats; the peers
// write what their own kinds give: the dilation and the median beside
// OpenCV's on bytes (a quarter of our output) and on floats.
#include <benchmark/benchmark.h>

#include <cstring>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Image.h"
#include "RatioReporter.h"
#include "VectorKernels.h"
#include "VectorOperators.h"

namespace {

// Every benchmark here works on one square of this side, 2048 x 2048 = 4,194,304 pixels, so the
// byte input is 4 MiB and each float output 16 MiB.
constexpr int kSide = 2048;

// Holds the same random pixels three ways: OpenCV bytes for the byte peers, their float conversion
// for the float peers, and our gray image for our reducers.
struct Picture {
    cv::Mat cvGray, cvReal;
    Zel::GrayScaleImage gray;
    Picture() : cvGray(kSide, kSide, CV_8UC1) {
        // A fixed seed gives the same image on every run; the uniform range [0, 256) covers every
        // byte value 0..255.
        cv::RNG(2048).fill(cvGray, cv::RNG::UNIFORM, 0, 256);
        cvGray.convertTo(cvReal, CV_32F);
        gray.Allocate(kSide, kSide);
        // This copies kSide * kSide bytes in one block, so our gray image's container must hold
        // them contiguously, in OpenCV's row order.
        std::memcpy(gray.PixelContainer().Bytes(), cvGray.data, size_t(kSide) * kSide);
    }
};

// The function-local static is built once, on the first call; main calls Pic() before running, so
// building the picture is never timed.
Picture& Pic() {
    static Picture picture;
    return picture;
}

// The reducer and its float output are made once outside the loop, so only ProcessImage is timed;
// ClobberMemory keeps the writes into out from being dropped.
template <class Reducer>
void Reduce(benchmark::State& state) {
    Reducer p;
    Zel::RealImage out;
    out.Allocate(kSide, kSide);
    for (auto _ : state) {
        p.ProcessImage(Pic().gray, out);
        benchmark::ClobberMemory();
    }
}

void BM_Mean3x3_Zel(benchmark::State& state) { Reduce<VectorOperatorProcessor::Mean3x3>(state); }
void BM_Max3x3_Zel(benchmark::State& state) { Reduce<VectorOperatorProcessor::Max3x3>(state); }
void BM_Medien3x3_Zel(benchmark::State& state) { Reduce<VectorOperatorProcessor::Medien3x3>(state); }

void BM_BoxFilter_OpenCV(benchmark::State& state) {
    cv::Mat out;
    for (auto _ : state) {
        // Output depth CV_32F with normalize true makes this the 3x3 mean as floats, like Mean3x3.
        cv::boxFilter(Pic().cvGray, out, CV_32F, cv::Size(3, 3), cv::Point(-1, -1), true, cv::BORDER_CONSTANT);
        benchmark::ClobberMemory();
    }
}

void BM_Dilate_OpenCV(benchmark::State& state) {
    // A 3x3 rectangle makes the dilation the 3x3 maximum.
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    cv::Mat out;
    for (auto _ : state) {
        // Padding with 0 never raises a maximum, since every byte is at least 0.
        cv::dilate(Pic().cvGray, out, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
        benchmark::ClobberMemory();
    }
}

void BM_DilateFloat_OpenCV(benchmark::State& state) {
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    cv::Mat out;
    for (auto _ : state) {
        cv::dilate(Pic().cvReal, out, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
        benchmark::ClobberMemory();
    }
}

void BM_MedianBlurFloat_OpenCV(benchmark::State& state) {
    cv::Mat out;
    for (auto _ : state) {
        // Median with aperture 3 on the float copy; the byte version follows, since OpenCV's
        // median works on bytes too.
        cv::medianBlur(Pic().cvReal, out, 3);
        benchmark::ClobberMemory();
    }
}

void BM_MedianBlurBytes_OpenCV(benchmark::State& state) {
    cv::Mat out;
    for (auto _ : state) {
        cv::medianBlur(Pic().cvGray, out, 3);
        benchmark::ClobberMemory();
    }
}

void BM_Integral_Zel(benchmark::State& state) {
    Zel::RealImage out;
    out.Allocate(kSide, kSide);
    for (auto _ : state) {
        // Reads our gray bytes and writes one float per pixel into out.
        VectorOperatorProcessor::IntegralOf(Pic().gray.PixelContainer().Bytes(), 1, kSide, kSide,
                                            out.PixelContainer().Reals());
        benchmark::ClobberMemory();
    }
}

void BM_Integral_OpenCV(benchmark::State& state) {
    cv::Mat out;
    for (auto _ : state) {
        // OpenCV's integral has one more row and column than its input, 2049 x 2049 here.
        cv::integral(Pic().cvGray, out, CV_32F);
        benchmark::ClobberMemory();
    }
}

void BM_GaussianSmooth_Zel(benchmark::State& state) {
    Zel::IntegerImage out;
    out.Allocate(kSide, kSide);
    for (auto _ : state) {
        // Our smoothing writes integers, so its output image is an integer image.
        VectorOperatorProcessor::DoSmooth(Pic().gray.PixelContainer().Bytes(), out.PixelContainer().Ints(), kSide,
                                          kSide);
        benchmark::ClobberMemory();
    }
}

void BM_Filter2D_OpenCV(benchmark::State& state) {
    // A 5 x 5 cross: row 2 and column 2 get 1, 4, 12, 4, 1 over 8, and the centre gets 1.5 from
    // both writes. Each arm sums to 2.75, so the whole kernel sums to 2.75 + 2.75 - 1.5 = 4.
    cv::Mat kernel = cv::Mat::zeros(5, 5, CV_32F);
    const float arm[5] = {1, 4, 12, 4, 1};
    for (int i = 0; i < 5; ++i) {
        kernel.at<float>(2, i) = arm[i] / 8.0f;
        kernel.at<float>(i, 2) = arm[i] / 8.0f;
    }
    cv::Mat out;
    for (auto _ : state) {
        cv::filter2D(Pic().cvGray, out, CV_32F, kernel);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_Mean3x3_Zel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxFilter_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Max3x3_Zel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dilate_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DilateFloat_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Medien3x3_Zel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MedianBlurFloat_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MedianBlurBytes_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Integral_Zel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Integral_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaussianSmooth_Zel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filter2D_OpenCV)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // One OpenCV thread, so each ratio compares a single core against a single core.
    cv::setNumThreads(1);
    Pic();
    // Each pair is ours then the peer's. The maximum and the median are each set against both the
    // byte and the float peer.
    return ZelBench::RunWithRatios(argc, argv,
                                   {{"BM_Mean3x3_Zel", "BM_BoxFilter_OpenCV"},
                                    {"BM_Max3x3_Zel", "BM_Dilate_OpenCV"},
                                    {"BM_Max3x3_Zel", "BM_DilateFloat_OpenCV"},
                                    {"BM_Medien3x3_Zel", "BM_MedianBlurFloat_OpenCV"},
                                    {"BM_Medien3x3_Zel", "BM_MedianBlurBytes_OpenCV"},
                                    {"BM_Integral_Zel", "BM_Integral_OpenCV"},
                                    {"BM_GaussianSmooth_Zel", "BM_Filter2D_OpenCV"}},
                                   "ours / OpenCV single-threaded, 2048x2048");
}
