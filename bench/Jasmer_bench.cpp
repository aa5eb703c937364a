// Jasmer's geometric processors side by side with single-threaded OpenCV on
// the same 2048 x 2048 gray and RGB images; the ratio of each pair (ours /
// OpenCV's) is printed after the run. Flips run in place on both sides;
// transpose and resize make a new image per call on both sides; the zoom
// peer is cv::remap (nearest) with its maps made once, into a kept Mat.
#include <benchmark/benchmark.h>

#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "GeometricImageProcessor.h"
#include "Image.h"
#include "MatImages.h"
#include "RatioReporter.h"

namespace {

// Square 2048 x 2048, so a 90-degree rotation keeps the width and height.
constexpr int kSide = 2048;

struct Images {
    Zel::GrayScaleImage gray;
    Zel::RgbColorImage rgb;
    cv::Mat cvGray, cvRgb;
    Images()
        : cvGray(ZelBench::RandomMat(kSide, kSide, CV_8UC1, 0, 256, 1)),
          cvRgb(ZelBench::RandomMat(kSide, kSide, CV_8UC3, 0, 256, 2)) {
        ZelBench::CopyMatInto(cvGray, gray);
        ZelBench::CopyMatInto(cvRgb, rgb);
    }
};

Images& Pics() {
    static Images images;
    return images;
}

// The rgb flag picks the image on each side; the cast gives both branches the Zel::Image type.
Zel::Image& Ours(bool rgb) { return rgb ? static_cast<Zel::Image&>(Pics().rgb) : Pics().gray; }
cv::Mat& Theirs(bool rgb) { return rgb ? Pics().cvRgb : Pics().cvGray; }

// For processors that rewrite the image given; the return value is not kept, and since the same
// image is reused each pass, a flip toggles it back and forth.
template <class P>
void InPlace(benchmark::State& state, bool rgb) {
    P p;
    for (auto _ : state) {
        p.ProcessImage(&Ours(rgb));
        benchmark::ClobberMemory();
    }
}

// One untimed call checks that a new image comes back; the run is skipped with an error if none
// does, or if a non-square result keeps the input's size. A rotated 2048 x 2048 image stays 2048 x
// 2048 but passes, because it is square.
template <class P>
void OutOfPlace(benchmark::State& state, bool rgb) {
    P p;
    std::unique_ptr<Zel::Image> first(p.ProcessImage(&Ours(rgb)));
    if (!first || (first->Width() == Ours(rgb).Width() && first->Height() == Ours(rgb).Height() &&
                   first->Width() != first->Height()))
        state.SkipWithError("no new size");
    for (auto _ : state) {
        std::unique_ptr<Zel::Image> r(p.ProcessImage(&Ours(rgb)));
        benchmark::DoNotOptimize(r.get());
    }
}

void Flip(benchmark::State& state, bool rgb, int code) {
    for (auto _ : state) {
        // In place, as the flips on our side; code 0 reverses the rows and code 1 the columns.
        cv::flip(Theirs(rgb), Theirs(rgb), code);
        benchmark::ClobberMemory();
    }
}

void Transpose(benchmark::State& state, bool rgb) {
    for (auto _ : state) {
        cv::Mat r;
        cv::transpose(Theirs(rgb), r);
        benchmark::DoNotOptimize(r.data);
    }
}

void ResizeTo1024(benchmark::State& state, bool rgb) {
    for (auto _ : state) {
        cv::Mat r;
        cv::resize(Theirs(rgb), r, cv::Size(1024, 1024), 0, 0, cv::INTER_NEAREST);
        benchmark::DoNotOptimize(r.data);
    }
}

// The maps of the zoom by 2 into the middle, as Zoom works them out.
void Remap(benchmark::State& state, bool rgb) {
    cv::Mat mapX(kSide, kSide, CV_32FC1), mapY(kSide, kSide, CV_32FC1);
    for (int i = 0; i < kSide; ++i)
        for (int j = 0; j < kSide; ++j) {
            // Column j reads source x = 1024 - 512 + j / 2, so j = 0 gives 512 and j = 2047 gives
            // 1535.5: the middle half, each source pixel taken twice; rows follow the same rule
            // with i.
            mapX.at<float>(i, j) = static_cast<float>(kSide / 2 - kSide / 4.0 + j / 2.0);
            mapY.at<float>(i, j) = static_cast<float>(kSide / 2 - kSide / 4.0 + i / 2.0);
        }
    // Kept outside the loop so after the first pass remap reuses its buffer.
    cv::Mat r;
    for (auto _ : state) {
        cv::remap(Theirs(rgb), r, mapX, mapY, cv::INTER_NEAREST);
        benchmark::DoNotOptimize(r.data);
    }
}

// A Resize set to 1024 x 1024 through its pipeline-file values.
class ResizeTo1024Processor : public GeometricImageProcessor::Resize {
public:
    // If Open fails, ReadSelf is skipped and the processor keeps whatever the Resize constructor
    // set.
    ResizeTo1024Processor() {
        const std::string text =
            "<?xml version=\"1.0\"?><Archive><NewWidth>1024</NewWidth><NewHeight>1024</NewHeight>"
            "<Processor><Name>Resize</Name></Processor></Archive>";
        StorageLibrary::ArchiveReader reader;
        if (reader.Open(text.c_str(), static_cast<unsigned>(text.size()))) ReadSelf(reader);
    }
};

using namespace GeometricImageProcessor;

// Four benchmarks per processor, gray and RGB on each side, named so main can rebuild them from
// the first argument.
#define ZEL_KINDS(name, ours, theirs)                                                      \
    void BM_##name##Gray_Jasmer(benchmark::State& state) { ours(state, false); }        \
    void BM_##name##Gray_OpenCV(benchmark::State& state) { theirs(state, false); }      \
    void BM_##name##Rgb_Jasmer(benchmark::State& state) { ours(state, true); }          \
    void BM_##name##Rgb_OpenCV(benchmark::State& state) { theirs(state, true); }        \
    BENCHMARK(BM_##name##Gray_Jasmer)->Unit(benchmark::kMicrosecond);                   \
    BENCHMARK(BM_##name##Gray_OpenCV)->Unit(benchmark::kMicrosecond);                   \
    BENCHMARK(BM_##name##Rgb_Jasmer)->Unit(benchmark::kMicrosecond);                    \
    BENCHMARK(BM_##name##Rgb_OpenCV)->Unit(benchmark::kMicrosecond);

void FlipRows(benchmark::State& state, bool rgb) { Flip(state, rgb, 0); }
void FlipColumns(benchmark::State& state, bool rgb) { Flip(state, rgb, 1); }

// The flips and the zoom change the shared images in place, so benchmarks registered later run on
// what the earlier ones left.
ZEL_KINDS(VerticallyFlip, InPlace<VerticallyFlip>, FlipRows)
ZEL_KINDS(HorizontallyFlip, InPlace<HorizontallyFlip>, FlipColumns)
ZEL_KINDS(Rotate90Degree, OutOfPlace<Rotate90Degree>, Transpose)
ZEL_KINDS(Resize, OutOfPlace<ResizeTo1024Processor>, ResizeTo1024)
ZEL_KINDS(Zoom, InPlace<Zoom>, Remap)

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    Pics();
    ZelBench::Pairs pairs;
    // Five processors times two pixel kinds give ten ratio pairs.
    for (const char* name : {"VerticallyFlip", "HorizontallyFlip", "Rotate90Degree", "Resize", "Zoom"})
        for (const char* kind : {"Gray", "Rgb"})
            pairs.emplace_back(std::string("BM_") + name + kind + "_Jasmer", std::string("BM_") + name + kind + "_OpenCV");
    return ZelBench::RunWithRatios(argc, argv, pairs, "Jasmer / OpenCV single-threaded, 2048 x 2048");
}
