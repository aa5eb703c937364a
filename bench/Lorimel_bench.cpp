// Lorimel's erosion and dilation beside single-threaded OpenCV's on the same
// random binary pictures: first the processors' step as a running pipeline
// takes it, each step beside the peer's; then the functions alone, a 3 x 3
// random mask at 2048 x 2048 and a 15 x 15 one at 640 x 480, as a new image
// each time on both sides and into a kept image or matrix.
#include <benchmark/benchmark.h>

#include <sched.h>

#include <chrono>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>

#include "Image.h"
#include "Morphology.h"
#include "RatioReporter.h"

namespace {

struct Case {
    Zel::BinaryImage image, mask;
    cv::Mat cvImage, cvMask;
    cv::Point anchor;
    // A random mask (its centre set), or with filled a square of ones.
    Case(unsigned w, unsigned h, unsigned side, unsigned seed, bool filled = false) {
        std::mt19937 random(seed);
        image.Allocate(w, h);
        mask.Allocate(side, side);
        for (unsigned i = 0; i < w * h; ++i) image.PixelContainer().Bytes()[i] = random() % 4 != 0;
        for (unsigned i = 0; i < side * side; ++i) mask.PixelContainer().Bytes()[i] = filled || random() % 2;
        mask.PixelContainer().Bytes()[side * side / 2] = 1;
        cvImage = cv::Mat(int(h), int(w), CV_8UC1, image.PixelContainer().Bytes()).clone();
        cvMask = cv::Mat(int(side), int(side), CV_8UC1, mask.PixelContainer().Bytes()).clone();
        anchor = cv::Point(int(side / 2), int(side / 2));
        // OpenCV's first call of each kind sets itself up.
        cv::Mat out;
        cv::erode(cvImage, out, cvMask, anchor);
        cv::dilate(cvImage, out, cvMask, anchor);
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

// ---------------------------------------------------------------- the step

// A processor's step as a running pipeline takes it: a new binary image
// arrives (made outside the timing, as the processor before it makes it),
// the processor makes a new result, the input is deleted and so, by the next
// processor, is the result. Beside it the peer erodes or dilates a new
// matrix into a new one. The two steps alternate, which one goes first
// changing each time, so both meet the same machine and the same caches;
// a pair's two benchmarks each report one side's time, and "ratio" is ours /
// the peer's within that benchmark's run.
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double OurStep(MorphologyProcessor::Operator& processor, Case& c) {
    Zel::Image* image = c.image.Clone(nullptr);
    const Clock::time_point start = Clock::now();
    Zel::Image* result = processor.ProcessImage(image, &c.mask);
    benchmark::DoNotOptimize(result);
    delete image;
    delete result;
    return Since(start);
}

double PeerStep(bool erode, Case& c) {
    cv::Mat image = c.cvImage.clone();
    const Clock::time_point start = Clock::now();
    {
        cv::Mat result;
        if (erode)
            cv::erode(image, result, c.cvMask, c.anchor);
        else
            cv::dilate(image, result, c.cvMask, c.anchor);
        benchmark::DoNotOptimize(result.data);
        image.release();
    }
    return Since(start);
}

void Step(benchmark::State& state, Case& c, bool erode, bool reportOurs) {
    MorphologyProcessor::BinaryErosion erosion;
    MorphologyProcessor::BinaryDilation dilation;
    MorphologyProcessor::Operator& processor = erode ? static_cast<MorphologyProcessor::Operator&>(erosion) : dilation;
    double ours = 0, peer = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        double o, p;
        if (oursFirst) {
            o = OurStep(processor, c);
            p = PeerStep(erode, c);
        } else {
            p = PeerStep(erode, c);
            o = OurStep(processor, c);
        }
        oursFirst = !oursFirst;
        ours += o;
        peer += p;
        state.SetIterationTime(reportOurs ? o : p);
    }
    if (peer > 0) state.counters["ratio"] = ours / peer;
}

// The pictures of the steps: a camera's and a high-definition frame with
// the usual 3 x 3 square, the latter with a random 3 x 3 mask too, a larger
// square (taken row by row) and the large random mask.
struct StepCase {
    const char* name;
    unsigned w, h, side;
    bool filled;
};
const StepCase kStepCases[] = {{"Square3_640x480", 640, 480, 3, true},
                               {"Square3_1920x1080", 1920, 1080, 3, true},
                               {"Random3_1920x1080", 1920, 1080, 3, false},
                               {"Square7_640x480", 640, 480, 7, true},
                               {"Random15_640x480", 640, 480, 15, false}};

// Registers the pairs of steps and returns their names.
ZelBench::Pairs RegisterSteps() {
    ZelBench::Pairs pairs;
    unsigned seed = 40;
    for (const StepCase& s : kStepCases) {
        Case* c = new Case(s.w, s.h, s.side, ++seed, s.filled);  // lives for the run
        for (bool erode : {true, false}) {
            const std::string base = std::string("BM_") + (erode ? "Erode" : "Dilate") + "Step_" + s.name;
            for (bool ours : {true, false}) {
                const std::string name = base + (ours ? "_Zel" : "_OpenCV");
                benchmark::RegisterBenchmark(name.c_str(),
                                             [c, erode, ours](benchmark::State& state) { Step(state, *c, erode, ours); })
                    ->UseManualTime()
                    ->Unit(benchmark::kMicrosecond);
            }
            pairs.emplace_back(base + "_Zel/manual_time", base + "_OpenCV/manual_time");
        }
    }
    return pairs;
}

// ---------------------------------------------------------------- the functions alone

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

// Keeps the process on one processor, the one it runs on unless it was
// given a single one already (taskset -c N picks it): both sides of a pair
// then run where the other ran.
void PinToOneProcessor() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) == 1) return;
    const int cpu = sched_getcpu();
    if (cpu < 0) return;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
}

}  // namespace

int main(int argc, char** argv) {
    PinToOneProcessor();
    cv::setNumThreads(1);
    Small();
    Large();
    ZelBench::Pairs pairs = RegisterSteps();
    const ZelBench::Pairs functions = {{"BM_Erode3_Zel", "BM_Erode3_OpenCV"},
                                       {"BM_Dilate3_Zel", "BM_Dilate3_OpenCV"},
                                       {"BM_Erode15_Zel", "BM_Erode15_OpenCV"},
                                       {"BM_Dilate15_Zel", "BM_Dilate15_OpenCV"},
                                       {"BM_Erode3Into_Zel", "BM_Erode3Into_OpenCV"},
                                       {"BM_Dilate3Into_Zel", "BM_Dilate3Into_OpenCV"},
                                       {"BM_Erode15Into_Zel", "BM_Erode15Into_OpenCV"},
                                       {"BM_Dilate15Into_Zel", "BM_Dilate15Into_OpenCV"}};
    pairs.insert(pairs.end(), functions.begin(), functions.end());
    return ZelBench::RunWithRatios(argc, argv, pairs,
                                   "ours / OpenCV single-threaded, pinned to one processor; goal 1.1 for the "
                                   "3 x 3 steps, whose column \"ratio\" is the same within one run");
}
