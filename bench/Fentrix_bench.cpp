// Fentrix beside single-threaded OpenCV on the same images; the ratio of
// each pair is printed after the run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "FentrixProcessors.h"
#include "Image.h"
#include "OpenCVImage.h"
#include "RatioReporter.h"

namespace {

// Side of the square test images; an RGB image of this size holds 2048 × 2048 × 3 = 12,582,912
// bytes, well within unsigned.
constexpr unsigned kSide = 2048;
// If this file cannot be loaded, both Haar benchmarks skip with an error instead of timing.
const char kCascade[] = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml";

// Allocates a w × h image of Kind and fills whichever container it has with seeded random values,
// so both benchmarks of a pair start from the same pixels.
template <class Kind>
std::unique_ptr<Kind> Random(unsigned w, unsigned h) {
    auto image = std::make_unique<Kind>();
    image->Allocate(w, h);
    std::mt19937 random(7);
    Zel::ContainerOfPixel& c = image->PixelContainer();
    const unsigned n = w * h * image->ChannelPerPixel();
    if (c.Bytes())
        for (unsigned i = 0; i < n; ++i) c.Bytes()[i] = static_cast<unsigned char>(random());
    // Real images get whole numbers 0..999 stored as float.
    if (c.Reals())
        for (unsigned i = 0; i < n; ++i) c.Reals()[i] = static_cast<float>(random() % 1000);
    return image;
}

void BM_GrayToOCV_Zel(benchmark::State& state) {
    auto gray = Random<Zel::GrayScaleImage>(kSide, kSide);
    for (auto _ : state) {
        // The wrapper is built and destroyed inside the loop, so construction and destruction are
        // both timed.
        OpenCV::Image ocv(gray.get());
        benchmark::DoNotOptimize(ocv.GetIplImage());
    }
}
void BM_GrayToOCV_OpenCV(benchmark::State& state) {
    auto gray = Random<Zel::GrayScaleImage>(kSide, kSide);
    cv::Mat in(kSide, kSide, CV_8UC1, gray->PixelContainer().Bytes());
    for (auto _ : state) {
        // A new matrix in each iteration makes the peer allocate and write a fresh buffer every
        // time.
        cv::Mat out;
        cv::bitwise_not(in, out);
        benchmark::DoNotOptimize(out.data);
    }
}
void BM_RgbToOCV_Zel(benchmark::State& state) {
    auto rgb = Random<Zel::RgbColorImage>(kSide, kSide);
    for (auto _ : state) {
        OpenCV::Image ocv(rgb.get());
        benchmark::DoNotOptimize(ocv.GetIplImage());
    }
}
void BM_RgbToOCV_OpenCV(benchmark::State& state) {
    auto rgb = Random<Zel::RgbColorImage>(kSide, kSide);
    cv::Mat in(kSide, kSide, CV_8UC3, rgb->PixelContainer().Bytes());
    for (auto _ : state) {
        cv::Mat out;
        // Swaps the first and third channel of each pixel in one full pass.
        cv::cvtColor(in, out, cv::COLOR_RGB2BGR);
        benchmark::DoNotOptimize(out.data);
    }
}
void BM_RealToOCV_Zel(benchmark::State& state) {
    auto real = Random<Zel::RealImage>(kSide, kSide);
    for (auto _ : state) {
        OpenCV::Image ocv(real.get());
        benchmark::DoNotOptimize(ocv.GetIplImage());
    }
}
void BM_RealToOCV_OpenCV(benchmark::State& state) {
    auto real = Random<Zel::RealImage>(kSide, kSide);
    cv::Mat in(kSide, kSide, CV_32FC1, real->PixelContainer().Reals());
    for (auto _ : state) {
        cv::Mat out;
        in.copyTo(out);
        benchmark::DoNotOptimize(out.data);
    }
}

void BM_Draw8U3_Zel(benchmark::State& state) {
    auto rgb = Random<Zel::RgbColorImage>(kSide, kSide);
    // The wrapper and the bitmap are built before the loop, so only Draw is timed.
    OpenCV::Image ocv(rgb.get());
    Graphics2D::Bitmap bitmap;
    bitmap.Allocate(kSide, kSide);
    Zel::DisplayBuffer buffer(&bitmap);
    for (auto _ : state) {
        ocv.Draw(buffer);
        benchmark::DoNotOptimize(bitmap.Data());
    }
}
void BM_Draw8U3_OpenCV(benchmark::State& state) {
    auto rgb = Random<Zel::RgbColorImage>(kSide, kSide);
    cv::Mat in(kSide, kSide, CV_8UC3, rgb->PixelContainer().Bytes()), swapped, flipped;
    for (auto _ : state) {
        cv::cvtColor(in, swapped, cv::COLOR_BGR2RGB);
        // Flip code 0 mirrors around the horizontal axis, turning the rows upside down.
        cv::flip(swapped, flipped, 0);
        benchmark::DoNotOptimize(flipped.data);
    }
}

// A 640 x 480 picture with some structure for the detector.
cv::Mat Scene() {
    // 480 rows by 640 columns: noise blurred with a 9 × 9 Gaussian of sigma 3, then a filled disc
    // of radius 80 and value 200 at the centre (thickness -1 fills it).
    cv::Mat scene(480, 640, CV_8UC1);
    cv::RNG random(1);
    random.fill(scene, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(scene, scene, cv::Size(9, 9), 3);
    cv::circle(scene, cv::Point(320, 240), 80, cv::Scalar(200), -1);
    return scene;
}

void BM_Haar_Zel(benchmark::State& state) {
    OpenCV::HaarDetectObjects detector;
    detector.SetFileName(kCascade);
    // A false return means the cascade could not be prepared, so the benchmark skips.
    if (!detector.BeforeRun()) {
        state.SkipWithError("no cascade");
        return;
    }
    cv::Mat scene = Scene();
    Zel::GrayScaleImage gray;
    gray.Allocate(640, 480);
    // Copies 640 × 480 bytes; the scene matrix is continuous because it was freshly allocated.
    std::memcpy(gray.PixelContainer().Bytes(), scene.data, 640 * 480);
    OpenCV::Image ocv(&gray);
    Zel::RgbColorImage rgb;
    rgb.Allocate(640, 480);
    for (auto _ : state) {
        detector.Detect(rgb, &ocv);
        state.PauseTiming();
        // Clears the metadata on rgb between detections, with the clock paused, so each pass
        // starts from an empty container.
        rgb.MetaDataContainer().RemoveAll();
        state.ResumeTiming();
    }
    detector.AfterStop();
}
void BM_Haar_OpenCV(benchmark::State& state) {
    cv::CascadeClassifier cascade;
    if (!cascade.load(kCascade)) {
        state.SkipWithError("no cascade");
        return;
    }
    cv::Mat scene = Scene(), inverted;
    cv::bitwise_not(scene, inverted);
    std::vector<cv::Rect> found;
    for (auto _ : state) {
        // Scale step 1.1, at least 2 neighbours, Canny pruning and a 30 × 30 minimum window.
        cascade.detectMultiScale(inverted, found, 1.1, 2, cv::CASCADE_DO_CANNY_PRUNING, cv::Size(30, 30));
        benchmark::DoNotOptimize(found.data());
    }
}

void BM_Stereo_Zel(benchmark::State& state) {
    OpenCV::StereoDisparity stereo;
    cv::Mat scene = Scene();
    // cvIplImage makes a header over the matrix data without copying it.
    IplImage left = cvIplImage(scene);
    cv::Mat shifted = scene.clone();
    IplImage right = cvIplImage(shifted);
    // cvCloneImage deep-copies each header's pixels, so the two wrapped images have their own
    // data, apart from the matrices.
    OpenCV::Image leftImage(cvCloneImage(&left)), rightImage(cvCloneImage(&right));
    for (auto _ : state) {
        // Each disparity result is freed at the end of its iteration, so allocation and release
        // are part of the timing.
        std::unique_ptr<OpenCV::Image> depth(stereo.Disparity(leftImage, rightImage));
        benchmark::DoNotOptimize(depth.get());
    }
}
void BM_Stereo_OpenCV(benchmark::State& state) {
    cv::Mat scene = Scene(), disparity;
    // Block matcher with 64 disparities and a 15 × 15 block, run on the same scene for both views.
    cv::Ptr<cv::StereoBM> matcher = cv::StereoBM::create(64, 15);
    for (auto _ : state) {
        matcher->compute(scene, scene, disparity);
        benchmark::DoNotOptimize(disparity.data);
    }
}

BENCHMARK(BM_GrayToOCV_Zel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrayToOCV_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RgbToOCV_Zel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RgbToOCV_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealToOCV_Zel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealToOCV_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw8U3_Zel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw8U3_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Haar_Zel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Haar_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stereo_Zel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stereo_OpenCV)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Keeps OpenCV single-threaded, matching the label printed with the ratios.
    cv::setNumThreads(1);
    const ZelBench::Pairs pairs = {
        {"BM_GrayToOCV_Zel", "BM_GrayToOCV_OpenCV"}, {"BM_RgbToOCV_Zel", "BM_RgbToOCV_OpenCV"},
        {"BM_RealToOCV_Zel", "BM_RealToOCV_OpenCV"}, {"BM_Draw8U3_Zel", "BM_Draw8U3_OpenCV"},
        {"BM_Haar_Zel", "BM_Haar_OpenCV"},           {"BM_Stereo_Zel", "BM_Stereo_OpenCV"},
    };
    return ZelBench::RunWithRatios(argc, argv, pairs, "ours / OpenCV single-threaded");
}
