// Ivorant's operators side by side with single-threaded OpenCV on the same
// 2048 x 2048 images; the ratio of each pair (ours / OpenCV's) is printed
// after the run. Both sides make a new result image per call, as the
// processors do (the unary Negate and its peer work in place); the "Loop"
// pairs time the loops alone, into results made once.
#include <benchmark/benchmark.h>

#include <memory>
#include <opencv2/core.hpp>
#include <string>

#include "Image.h"
#include "MatImages.h"
#include "MathOperatorProcessor.h"
#include "RatioReporter.h"

namespace {

// Every operand is 2048 x 2048, so each holds 4194304 pixels.
constexpr int kSide = 2048;

// Two operands per pixel type; each Mat is drawn by RandomMat with its own final argument, then
// copied into the matching Zel image so both sides of a pair start from the same values.
struct Images {
    Zel::GrayScaleImage grayA, grayB;
    Zel::RealImage realA, realB;
    cv::Mat cvGrayA, cvGrayB, cvRealA, cvRealB;
    Images()
        : cvGrayA(ZelBench::RandomMat(kSide, kSide, CV_8UC1, 0, 256, 1)),
          cvGrayB(ZelBench::RandomMat(kSide, kSide, CV_8UC1, 0, 256, 2)),
          cvRealA(ZelBench::RandomMat(kSide, kSide, CV_32FC1, -100, 100, 3)),
          cvRealB(ZelBench::RandomMat(kSide, kSide, CV_32FC1, -100, 100, 4)) {
        ZelBench::CopyMatInto(cvGrayA, grayA);
        ZelBench::CopyMatInto(cvGrayB, grayB);
        ZelBench::CopyMatInto(cvRealA, realA);
        ZelBench::CopyMatInto(cvRealB, realB);
    }
};

// Static, built on first use; main calls it before running so making the images is not timed.
Images& Pics() {
    static Images images;
    return images;
}

template <class Op>
void Ours(benchmark::State& state, bool real) {
    Op op;
    // The cast to the base gives both ternary branches one type; real picks the float pair,
    // otherwise the byte pair.
    Zel::Image& a = real ? static_cast<Zel::Image&>(Pics().realA) : Pics().grayA;
    Zel::Image& b = real ? static_cast<Zel::Image&>(Pics().realB) : Pics().grayB;
    for (auto _ : state) {
        // ProcessImage returns a new image that is freed at the end of each pass, so allocation
        // and the operator are timed together.
        std::unique_ptr<Zel::Image> r(op.ProcessImage(&a, &b));
        benchmark::DoNotOptimize(r.get());
    }
}

template <void (*Peer)(cv::InputArray, cv::InputArray, cv::OutputArray)>
void OpenCv(benchmark::State& state, bool real) {
    const cv::Mat& a = real ? Pics().cvRealA : Pics().cvGrayA;
    const cv::Mat& b = real ? Pics().cvRealB : Pics().cvGrayB;
    for (auto _ : state) {
        // A fresh Mat each pass, so OpenCV allocates its result on every call just as the Zel side
        // does.
        cv::Mat r;
        Peer(a, b, r);
        benchmark::DoNotOptimize(r.data);
    }
}

// OpenCV's arithmetic takes a mask or scale beyond the two inputs.
void CvAdd(cv::InputArray a, cv::InputArray b, cv::OutputArray r) { cv::add(a, b, r); }
void CvSubtract(cv::InputArray a, cv::InputArray b, cv::OutputArray r) { cv::subtract(a, b, r); }
void CvMultiply(cv::InputArray a, cv::InputArray b, cv::OutputArray r) { cv::multiply(a, b, r); }
void CvAbsDiff(cv::InputArray a, cv::InputArray b, cv::OutputArray r) { cv::absdiff(a, b, r); }
void CvMin(cv::InputArray a, cv::InputArray b, cv::OutputArray r) { cv::min(a, b, r); }
void CvMax(cv::InputArray a, cv::InputArray b, cv::OutputArray r) { cv::max(a, b, r); }
void CvAnd(cv::InputArray a, cv::InputArray b, cv::OutputArray r) { cv::bitwise_and(a, b, r); }
void CvOr(cv::InputArray a, cv::InputArray b, cv::OutputArray r) { cv::bitwise_or(a, b, r); }
void CvXor(cv::InputArray a, cv::InputArray b, cv::OutputArray r) { cv::bitwise_xor(a, b, r); }

using namespace MathOperatorProcessor;

// The operator's loop alone, into a result allocated once (the peer writes
// into a Mat it keeps): what is left when the new image is not counted.
template <class Op>
struct Loop : Op {
    using Op::CombineBytes;
    using Op::CombineReals;
};

template <class Op>
void OursInto(benchmark::State& state, bool real) {
    // Loop exposes the operator's CombineBytes and CombineReals, so they can be called directly
    // without going through ProcessImage.
    Loop<Op> op;
    Zel::Image& a = real ? static_cast<Zel::Image&>(Pics().realA) : Pics().grayA;
    Zel::Image& b = real ? static_cast<Zel::Image&>(Pics().realB) : Pics().grayB;
    // The result is made once before timing; its ByteCount or RealCount sets how many elements
    // each pass combines.
    std::unique_ptr<Zel::Image> r(a.New(kSide, kSide));
    Zel::ContainerOfPixel &pa = a.PixelContainer(), &pb = b.PixelContainer(), &pr = r->PixelContainer();
    for (auto _ : state) {
        if (real)
            op.CombineReals(pa.Reals(), pb.Reals(), pr.Reals(), pr.RealCount());
        else
            op.CombineBytes(pa.Bytes(), pb.Bytes(), pr.Bytes(), pr.ByteCount());
        benchmark::ClobberMemory();
    }
}

template <void (*Peer)(cv::InputArray, cv::InputArray, cv::OutputArray)>
void OpenCvInto(benchmark::State& state, bool real) {
    const cv::Mat& a = real ? Pics().cvRealA : Pics().cvGrayA;
    const cv::Mat& b = real ? Pics().cvRealB : Pics().cvGrayB;
    // Pre-sized with a's size and type, so the output finds a matching buffer and OpenCV writes
    // into it instead of allocating.
    cv::Mat r(a.size(), a.type());
    for (auto _ : state) {
        Peer(a, b, r);
        benchmark::ClobberMemory();
    }
}

// Defines and registers four benchmarks per operator, the whole call and the loop alone on each
// side, named so main can rebuild the names from the first argument.
#define ZEL_PAIR(name, op, peer, real)                                                         \
    void BM_##name##_Ivorant(benchmark::State& state) { Ours<op>(state, real); }            \
    void BM_##name##_OpenCV(benchmark::State& state) { OpenCv<peer>(state, real); }         \
    void BM_##name##_IvorantLoop(benchmark::State& state) { OursInto<op>(state, real); }    \
    void BM_##name##_OpenCVInto(benchmark::State& state) { OpenCvInto<peer>(state, real); } \
    BENCHMARK(BM_##name##_Ivorant)->Unit(benchmark::kMicrosecond);                          \
    BENCHMARK(BM_##name##_OpenCV)->Unit(benchmark::kMicrosecond);                           \
    BENCHMARK(BM_##name##_IvorantLoop)->Unit(benchmark::kMicrosecond);                      \
    BENCHMARK(BM_##name##_OpenCVInto)->Unit(benchmark::kMicrosecond);

// The last argument picks the pixel type: false for the byte pair, while Add32f below reuses Add
// with true for the float pair.
ZEL_PAIR(Add8u, Add, CvAdd, false)
ZEL_PAIR(Subtract8u, Subtract, CvSubtract, false)
ZEL_PAIR(Multiply8u, Multiply, CvMultiply, false)
ZEL_PAIR(Diff8u, Diff, CvAbsDiff, false)
ZEL_PAIR(Mininum8u, Mininum, CvMin, false)
ZEL_PAIR(Maxinum8u, Maxinum, CvMax, false)
ZEL_PAIR(And8u, And, CvAnd, false)
ZEL_PAIR(Or8u, Or, CvOr, false)
ZEL_PAIR(Xor8u, Xor, CvXor, false)
ZEL_PAIR(Add32f, Add, CvAdd, true)

void BM_Negate8u_Ivorant(benchmark::State& state) {
    // Negate rewrites grayA in place and its peer rewrites cvGrayA; both are registered after all
    // binary pairs that read those images, so those pairs run first on the data as built.
    Negate op;
    for (auto _ : state) {
        op.ProcessImage(&Pics().grayA);
        benchmark::ClobberMemory();
    }
}
void BM_Negate8u_OpenCV(benchmark::State& state) {
    for (auto _ : state) {
        cv::bitwise_not(Pics().cvGrayA, Pics().cvGrayA);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Negate8u_Ivorant)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Negate8u_OpenCV)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // One OpenCV thread, matching the title.
    cv::setNumThreads(1);
    Pics();
    ZelBench::Pairs pairs;
    // Each name yields a whole-call pair in the first loop and a loop-only pair in the second,
    // following ZEL_PAIR's naming.
    const char* const names[] = {"Add8u", "Subtract8u", "Multiply8u", "Diff8u", "Mininum8u", "Maxinum8u",
                                 "And8u", "Or8u",       "Xor8u",      "Add32f", "Negate8u"};
    for (const char* name : names)
        pairs.emplace_back(std::string("BM_") + name + "_Ivorant", std::string("BM_") + name + "_OpenCV");
    for (const char* name : names)
        pairs.emplace_back(std::string("BM_") + name + "_IvorantLoop", std::string("BM_") + name + "_OpenCVInto");
    return ZelBench::RunWithRatios(argc, argv, pairs, "Ivorant / OpenCV single-threaded, 2048 x 2048");
}
