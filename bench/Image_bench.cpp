// Image hot paths side by side with single-threaded OpenCV on the same
// 800 x 603 picture; after the run each pair's time ratio is printed
// (ours / OpenCV's).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>
#include <map>
#include <set>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "BenchPicture.h"
#include "Image.h"
#include "RatioReporter.h"

namespace {

// Both sides use this size; 800 x 603 = 482400 pixels, a multiple of 16, so InvertTyped's block
// loop covers the whole gray picture and its tail loop does no work here.
constexpr unsigned int kWidth = 800;
constexpr unsigned int kHeight = 603;

using ZelBench::Sample;

// Holds each picture twice, once as a Zel image and once as a cv::Mat, filled from the same Sample
// values so each pair times identical data.
struct Pictures {
    Zel::GrayScaleImage gray;
    Zel::RgbColorImage rgb;
    Zel::RealImage real;
    cv::Mat cvGray, cvRgb, cvReal;
    Pictures() {
        gray.Allocate(kWidth, kHeight);
        rgb.Allocate(kWidth, kHeight);
        real.Allocate(kWidth, kHeight);
        // cv::Mat::create takes rows first, so height comes before width, the reverse of Allocate.
        cvGray.create(int(kHeight), int(kWidth), CV_8UC1);
        cvRgb.create(int(kHeight), int(kWidth), CV_8UC3);
        cvReal.create(int(kHeight), int(kWidth), CV_32FC1);
        for (unsigned int y = 0; y < kHeight; ++y)
            for (unsigned int x = 0; x < kWidth; ++x) {
                // Row-major index: pixel (x, y) sits at y * 800 + x, so (5, 2) is byte 1605 of the
                // gray buffer; the RGB buffer keeps three interleaved bytes per pixel, hence i * 3
                // + c.
                unsigned int i = y * kWidth + x;
                gray.PixelContainer().Bytes()[i] = Sample(x, y, 0);
                cvGray.at<unsigned char>(int(y), int(x)) = Sample(x, y, 0);
                for (unsigned int c = 0; c < 3; ++c) {
                    rgb.PixelContainer().Bytes()[i * 3 + c] = Sample(x, y, c);
                    cvRgb.at<cv::Vec3b>(int(y), int(x))[int(c)] = Sample(x, y, c);
                }
                // Real pixels come from channel 1's sample, scaled and shifted so they can be
                // negative or positive; a sample of 200 gives 200 * 0.37 - 20 = 54.
                float f = float(Sample(x, y, 1)) * 0.37f - 20.0f;
                real.PixelContainer().Reals()[i] = f;
                cvReal.at<float>(int(y), int(x)) = f;
            }
    }
};

// Function-local static, built on the first call and shared by all benchmarks; main calls this
// before running so the fill is not timed inside any benchmark.
Pictures& Pics() {
    static Pictures pictures;
    return pictures;
}

// Draw target of the picture's size, made outside the timed loop so only drawing is measured.
struct Display {
    Graphics2D::Bitmap bitmap;
    Display() { bitmap.Allocate(int(kWidth), int(kHeight)); }
};

// ---- Draw: gray shows 255 - v on three channels, bottom-up rows
void BM_DrawGray_Zel(benchmark::State& state) {
    Display d;
    Zel::DisplayBuffer buffer(&d.bitmap);
    for (auto _ : state) {
        Pics().gray.Draw(buffer);
        benchmark::DoNotOptimize(d.bitmap.Data());
    }
}
// Peer of gray drawing in three steps: bitwise_not gives 255 - v, cvtColor copies it into three
// channels, and flip with code 0 reverses the rows for the bottom-up order. The Mats live outside
// the loop, so after the first pass OpenCV reuses their buffers.
void BM_DrawGray_OpenCV(benchmark::State& state) {
    cv::Mat inverted, rgb, flipped;
    for (auto _ : state) {
        cv::bitwise_not(Pics().cvGray, inverted);
        cv::cvtColor(inverted, rgb, cv::COLOR_GRAY2RGB);
        cv::flip(rgb, flipped, 0);
        benchmark::DoNotOptimize(flipped.data);
    }
}

// ---- Draw: real images scaled by min and max into the green channel
void BM_DrawReal_Zel(benchmark::State& state) {
    Display d;
    Zel::DisplayBuffer buffer(&d.bitmap);
    for (auto _ : state) {
        Pics().real.Draw(buffer);
        benchmark::DoNotOptimize(d.bitmap.Data());
    }
}
void BM_DrawReal_OpenCV(benchmark::State& state) {
    cv::Mat scaled, zero(int(kHeight), int(kWidth), CV_8UC1, cv::Scalar(0)), rgb, flipped;
    for (auto _ : state) {
        double mn, mx;
        cv::minMaxLoc(Pics().cvReal, &mn, &mx);
        // convertTo computes v * alpha + beta = 255 - (v - mn) * scale, so the minimum maps to 255
        // and the maximum to 0; with mn = -20 and mx = 80, scale is 2.55 and v = 30 gives 127.5,
        // which is then rounded and saturated into a byte.
        double scale = 255.0 / (mx - mn);
        Pics().cvReal.convertTo(scaled, CV_8U, -scale, 255.0 + mn * scale);
        // The scaled plane goes in the middle slot between two zero planes, which is the green
        // channel in RGB order.
        cv::Mat planes[] = {zero, scaled, zero};
        cv::merge(planes, 3, rgb);
        cv::flip(rgb, flipped, 0);
        benchmark::DoNotOptimize(flipped.data);
    }
}

// ---- Histogram of a gray image
void BM_Histogram_Zel(benchmark::State& state) {
    Zel::HistogramData h;
    for (auto _ : state) {
        Pics().gray.ComputeHistogram(h);
        benchmark::DoNotOptimize(h.Counts(0));
    }
}
void BM_Histogram_OpenCV(benchmark::State& state) {
    cv::Mat hist;
    int channels[] = {0};
    int size[] = {256};
    // The range's upper bound is exclusive, so {0, 256} with 256 bins gives each byte value its
    // own bin; the empty cv::Mat() passed below means no mask.
    float range[] = {0, 256};
    const float* ranges[] = {range};
    for (auto _ : state) {
        cv::calcHist(&Pics().cvGray, 1, channels, cv::Mat(), hist, 1, size, ranges);
        benchmark::DoNotOptimize(hist.data);
    }
}

// ---- Nearest-neighbour resize of the RGB picture to 512 x 384
void BM_Resize_Zel(benchmark::State& state) {
    // A new image is made and freed each iteration, matching the peer's cv::Mat constructed inside
    // its loop, so allocation is timed on both sides.
    for (auto _ : state) {
        std::unique_ptr<Zel::Image> r(Pics().rgb.Resize(512, 384));
        benchmark::DoNotOptimize(r.get());
    }
}
void BM_Resize_OpenCV(benchmark::State& state) {
    for (auto _ : state) {
        cv::Mat r;
        cv::resize(Pics().cvRgb, r, cv::Size(512, 384), 0, 0, cv::INTER_NEAREST);
        benchmark::DoNotOptimize(r.data);
    }
}

// ---- Whole-image copy of the RGB picture
void BM_Clone_Zel(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<Zel::Image> c(Pics().rgb.Clone());
        benchmark::DoNotOptimize(c.get());
    }
}
void BM_Clone_OpenCV(benchmark::State& state) {
    for (auto _ : state) {
        cv::Mat c = Pics().cvRgb.clone();
        benchmark::DoNotOptimize(c.data);
    }
}

// ---- Inverting a gray image: through the cursor, over the typed buffer
void InvertThroughTheCursor(Zel::GrayScaleImage& g) {
    // Goes through the per-pixel cursor: each pixel is fetched with PixelAt and its value passes
    // through a double both ways, which is the cost this variant sets against the two raw-byte
    // loops.
    const unsigned int w = g.Width(), h = g.Height();
    for (unsigned int y = 0; y < h; ++y)
        for (unsigned int x = 0; x < w; ++x) {
            Zel::Pixel& p = g.PixelAt(x, y);
            double v;
            p.GetAt(0u, &v);
            p.SetAt(0u, 255.0 - v);
        }
}
// Blocks of 16 with size_t indexes: the compiler turns them into vector
// instructions at -O2 (a plain loop over an unknown count stays scalar).
void InvertTyped(Zel::GrayScaleImage& g) {
    unsigned char* p = g.PixelContainer().Bytes();
    const std::size_t n = g.LinearSize();
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        unsigned char* q = p + i;
        for (int k = 0; k < 16; ++k) q[k] = static_cast<unsigned char>(255 - q[k]);
    }
    // The tail handles the last n % 16 bytes; it is empty for 800 x 603 and for 2048 x 2048, since
    // both pixel counts are multiples of 16.
    for (; i < n; ++i) p[i] = static_cast<unsigned char>(255 - p[i]);
}
// One element at a time (an unsigned index keeps it scalar).
void InvertPlainLoop(Zel::GrayScaleImage& g) {
    unsigned char* p = g.PixelContainer().Bytes();
    const unsigned int n = g.LinearSize();
    for (unsigned int i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(255 - p[i]);
}
// Runs the chosen inverter on the same image every iteration, so the image alternates between the
// picture and its negative; ClobberMemory makes the writes count as observed so the work is not
// dropped.
template <void (*Invert)(Zel::GrayScaleImage&)>
void InvertEach(benchmark::State& state, Zel::GrayScaleImage& g) {
    for (auto _ : state) {
        Invert(g);
        benchmark::ClobberMemory();
    }
}
void BM_InvertCursor_Zel(benchmark::State& state) { InvertEach<InvertThroughTheCursor>(state, Pics().gray); }
void BM_InvertTyped_Zel(benchmark::State& state) { InvertEach<InvertTyped>(state, Pics().gray); }
void BM_InvertPlainLoop_Zel(benchmark::State& state) { InvertEach<InvertPlainLoop>(state, Pics().gray); }
// Inverts the shared Mat in place, as the Zel variants do with their image.
void BM_Invert_OpenCV(benchmark::State& state) {
    cv::Mat& g = Pics().cvGray;
    for (auto _ : state) {
        cv::bitwise_not(g, g);
        benchmark::ClobberMemory();
    }
}

// ---- Making and deleting a 640 x 480 gray image beside a zeroed vector
void BM_NewDeleteGray_Zel(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<Zel::GrayScaleImage> image(new Zel::GrayScaleImage);
        image->Allocate(640, 480);
        benchmark::DoNotOptimize(image->PixelContainer().Bytes());
    }
}
void BM_NewDeleteGray_Vector(benchmark::State& state) {
    for (auto _ : state) {
        // Value-initialised: the vector writes 307200 zeros and so touches its pages, while the
        // image side times new, Allocate and delete as they stand.
        std::vector<unsigned char> pixels(640 * 480);
        benchmark::DoNotOptimize(pixels.data());
    }
}
// A frame in a running chain writes its pixels: the pages are touched.
void BM_NewFillDeleteGray_Zel(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<Zel::GrayScaleImage> image(new Zel::GrayScaleImage);
        image->Allocate(640, 480);
        // memset writes every one of the 307200 bytes, so the pages are touched on both sides of
        // this pair.
        std::memset(image->PixelContainer().Bytes(), 7, 640 * 480);
        benchmark::DoNotOptimize(image->PixelContainer().Bytes());
    }
}
void BM_NewFillDeleteGray_Vector(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<unsigned char> pixels(640 * 480);
        benchmark::DoNotOptimize(pixels.data());  // the zeros are written, as the image's are
        benchmark::ClobberMemory();
        std::memset(pixels.data(), 7, pixels.size());
        benchmark::DoNotOptimize(pixels.data());
    }
}

// ---- Whole-image copy of the RGB picture beside memcpy of its bytes
void BM_CloneRgb_Memcpy(benchmark::State& state) {
    // 800 * 603 * 3 = 1447200 bytes, the RGB picture's whole buffer, computed in size_t; array new
    // leaves the bytes uninitialised, so only allocation and memcpy are timed.
    const std::size_t n = std::size_t(kWidth) * kHeight * 3;
    for (auto _ : state) {
        std::unique_ptr<unsigned char[]> copy(new unsigned char[n]);
        std::memcpy(copy.get(), Pics().rgb.PixelContainer().Bytes(), n);
        benchmark::DoNotOptimize(copy.get());
    }
}

// ---- Cursor invert of a 2048 x 2048 gray image beside the typed loop
Zel::GrayScaleImage& Large() {
    // Built once by the lambda on the first call and never deleted, so it lasts until the program
    // ends; it holds 2048 * 2048 = 4194304 bytes.
    static Zel::GrayScaleImage* large = [] {
        auto* g = new Zel::GrayScaleImage;
        g->Allocate(2048, 2048);
        // Index i maps back to x = i % 2048 and y = i / 2048, so i = 4100 fills pixel (4, 2).
        for (unsigned int i = 0; i < g->LinearSize(); ++i) g->PixelContainer().Bytes()[i] = Sample(i % 2048, i / 2048, 0);
        return g;
    }();
    return *large;
}
void BM_InvertCursor2048_Zel(benchmark::State& state) { InvertEach<InvertThroughTheCursor>(state, Large()); }
void BM_InvertTyped2048_Zel(benchmark::State& state) { InvertEach<InvertTyped>(state, Large()); }
void BM_InvertPlainLoop2048_Zel(benchmark::State& state) { InvertEach<InvertPlainLoop>(state, Large()); }

BENCHMARK(BM_NewDeleteGray_Zel);
BENCHMARK(BM_NewDeleteGray_Vector);
BENCHMARK(BM_NewFillDeleteGray_Zel);
BENCHMARK(BM_NewFillDeleteGray_Vector);
BENCHMARK(BM_CloneRgb_Memcpy);
BENCHMARK(BM_InvertCursor2048_Zel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvertTyped2048_Zel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvertPlainLoop2048_Zel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawGray_Zel);
BENCHMARK(BM_DrawGray_OpenCV);
BENCHMARK(BM_DrawReal_Zel);
BENCHMARK(BM_DrawReal_OpenCV);
BENCHMARK(BM_Histogram_Zel);
BENCHMARK(BM_Histogram_OpenCV);
BENCHMARK(BM_Resize_Zel);
BENCHMARK(BM_Resize_OpenCV);
BENCHMARK(BM_Clone_Zel);
BENCHMARK(BM_Clone_OpenCV);
// The invert benchmarks are registered after Draw and Histogram, which read the same gray picture,
// so those run on the picture as built before these start inverting it.
BENCHMARK(BM_InvertCursor_Zel);
BENCHMARK(BM_InvertTyped_Zel);
BENCHMARK(BM_InvertPlainLoop_Zel);
BENCHMARK(BM_Invert_OpenCV);

}  // namespace

int main(int argc, char** argv) {
    // OpenCV is held to one thread so both sides run single-threaded.
    cv::setNumThreads(1);
    Pics();
    // Each pair is (ours, peer) by the names registered above; one benchmark can sit in several
    // pairs, such as BM_Invert_OpenCV against all three invert variants and
    // BM_InvertCursor2048_Zel against two loops.
    const ZelBench::Pairs pairs = {
        {"BM_DrawGray_Zel", "BM_DrawGray_OpenCV"}, {"BM_DrawReal_Zel", "BM_DrawReal_OpenCV"},
        {"BM_Histogram_Zel", "BM_Histogram_OpenCV"}, {"BM_Resize_Zel", "BM_Resize_OpenCV"},
        {"BM_Clone_Zel", "BM_Clone_OpenCV"},       {"BM_InvertCursor_Zel", "BM_Invert_OpenCV"},
        {"BM_InvertTyped_Zel", "BM_Invert_OpenCV"},     {"BM_InvertPlainLoop_Zel", "BM_Invert_OpenCV"},
        {"BM_NewDeleteGray_Zel", "BM_NewDeleteGray_Vector"}, {"BM_NewFillDeleteGray_Zel", "BM_NewFillDeleteGray_Vector"},
        {"BM_Clone_Zel", "BM_CloneRgb_Memcpy"},        {"BM_InvertCursor2048_Zel", "BM_InvertTyped2048_Zel"},
        {"BM_InvertCursor2048_Zel", "BM_InvertPlainLoop2048_Zel"},
    };
    // The title printed with the ratios ends in 800x603, built from the size constants.
    const std::string title = "ours / the peer (OpenCV single-threaded, a vector, memcpy, the typed loop), " + std::to_string(kWidth) + "x" + std::to_string(kHeight);
    ZelBench::RunWithRatios(argc, argv, pairs, title.c_str());
    return 0;
}
