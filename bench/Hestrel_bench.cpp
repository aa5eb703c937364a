// Hestrel's histogram processors beside single-threaded OpenCV on the same
// 2048 x 2048 grey picture: the histogram and its plot, equalisation (speed
// only: OpenCV spreads onto 0..255, ours onto lo..hi) and matching one
// picture onto another's histogram.
#include <benchmark/benchmark.h>

#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "HistogramProcessors.h"
#include "Image.h"
#include "RatioReporter.h"

namespace {

constexpr unsigned kSide = 2048;

struct Pictures {
    Zel::GrayScaleImage a, b;
    cv::Mat cvA, cvB;
    Pictures() {
        a.Allocate(kSide, kSide);
        b.Allocate(kSide, kSide);
        // Seed 777 and a fixed linear congruential step, wrapping modulo 2^32, give the same
        // pictures on every run.
        unsigned state = 777;
        for (unsigned i = 0; i < kSide * kSide; ++i) {
            state = state * 1103515245u + 12345u;
            const unsigned x = i % kSide, y = i / kSide;
            // The values stay within a byte. In a, (2047 + 2047) / 24 = 170, so the maximum is 20
            // + 170 + 7 = 197. In b, the maximum is 60 + 96 + 15 = 171.
            a.PixelContainer().Bytes()[i] = static_cast<unsigned char>(20 + (x + y) / 24 + (state >> 29));
            b.PixelContainer().Bytes()[i] = static_cast<unsigned char>(60 + (x * y) % 97 + (state >> 28));
        }
        // The clones give the OpenCV side its own pixel copies.
        cvA = cv::Mat(kSide, kSide, CV_8UC1, a.PixelContainer().Bytes()).clone();
        cvB = cv::Mat(kSide, kSide, CV_8UC1, b.PixelContainer().Bytes()).clone();
    }
};

Pictures& Pics() {
    static Pictures pictures;
    return pictures;
}

// 256 bins over [0, 256), one per byte value, with no mask; the counts are floats.
cv::Mat CvHistogram(const cv::Mat& image) {
    const int channels[] = {0};
    const int bins[] = {256};
    const float range[] = {0, 256};
    const float* ranges[] = {range};
    cv::Mat histogram;
    cv::calcHist(&image, 1, channels, cv::Mat(), histogram, 1, bins, ranges);
    return histogram;
}

void BM_HistogramGenerator_Zel(benchmark::State& state) {
    HistogramOperationProcessor::HistogramGenerator generator;
    for (auto _ : state) {
        // The plot comes back new and is freed each iteration, so allocation is timed too.
        std::unique_ptr<Zel::Image> plot(generator.ProcessImage(&Pics().a));
        benchmark::DoNotOptimize(plot.get());
    }
}
BENCHMARK(BM_HistogramGenerator_Zel)->Unit(benchmark::kMillisecond);

void BM_CalcHist_OpenCV(benchmark::State& state) {
    for (auto _ : state) {
        cv::Mat histogram = CvHistogram(Pics().cvA);
        benchmark::DoNotOptimize(histogram.data);
    }
}
BENCHMARK(BM_CalcHist_OpenCV)->Unit(benchmark::kMillisecond);

void BM_Equalize_Zel(benchmark::State& state) {
    HistogramOperationProcessor::HistogramEqualization equalizer;
    Zel::GrayScaleImage image;
    for (auto _ : state) {
        // The copy is not timed. It restores the picture, so every equalisation starts from the
        // same pixels.
        state.PauseTiming();
        image.Copy(Pics().a);
        state.ResumeTiming();
        equalizer.Equalize(image);
        benchmark::DoNotOptimize(image.PixelContainer().Bytes());
    }
}
BENCHMARK(BM_Equalize_Zel)->Unit(benchmark::kMillisecond);

void BM_EqualizeHist_OpenCV(benchmark::State& state) {
    cv::Mat image;
    for (auto _ : state) {
        state.PauseTiming();
        Pics().cvA.copyTo(image);
        state.ResumeTiming();
        // Equalises in place, as ours does on image.
        cv::equalizeHist(image, image);
        benchmark::DoNotOptimize(image.data);
    }
}
BENCHMARK(BM_EqualizeHist_OpenCV)->Unit(benchmark::kMillisecond);

// A new real image each time on both sides.
void BM_HistogramMaper_Zel(benchmark::State& state) {
    HistogramOperationProcessor::HistogramMaper maper;
    for (auto _ : state) {
        // Maps b onto a's histogram, matching the order of the peer below.
        std::unique_ptr<Zel::Image> mapped(maper.Map(Pics().a, Pics().b));
        benchmark::DoNotOptimize(mapped.get());
    }
}
BENCHMARK(BM_HistogramMaper_Zel)->Unit(benchmark::kMillisecond);

void BM_CalcHistLut_OpenCV(benchmark::State& state) {
    for (auto _ : state) {
        cv::Mat h0 = CvHistogram(Pics().cvA), h1 = CvHistogram(Pics().cvB);
        // The level map from the cumulative counts, as cheap as ours.
        cv::Mat lut(1, 256, CV_32FC1);
        // c1 is b's count up to level i, and c0 is a's count below level j.
        double c0 = 0, c1 = 0;
        int j = 0;
        const float* f0 = h0.ptr<float>(), * f1 = h1.ptr<float>();
        for (int i = 0; i < 256; ++i) {
            c1 += f1[i];
            while (j < 255 && c0 + f0[j] < c1) c0 += f0[j++];
            lut.at<float>(i) = static_cast<float>(j);
        }
        cv::Mat mapped;
        // The LUT is float, so the mapped picture is float too, a new real image as on our side.
        cv::LUT(Pics().cvB, lut, mapped);
        benchmark::DoNotOptimize(mapped.data);
    }
}
BENCHMARK(BM_CalcHistLut_OpenCV)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Builds the pictures before any timing.
    Pics();
    cv::setNumThreads(1);
    return ZelBench::RunWithRatios(argc, argv,
                                   {{"BM_HistogramGenerator_Zel", "BM_CalcHist_OpenCV"},
                                    {"BM_Equalize_Zel", "BM_EqualizeHist_OpenCV"},
                                    {"BM_HistogramMaper_Zel", "BM_CalcHistLut_OpenCV"}},
                                   "ours / OpenCV single-threaded, 2048 x 2048 grey");
}
