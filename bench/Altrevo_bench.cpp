// Altrevo beside FFTW itself and single-threaded OpenCV on the same images;
// the ratio of each pair is printed after the run. The Fourier step is
// timed once its measured plan is ready, and its first frame on its own;
// then a step whose size changes every frame, a size that settles after
// sizes that changed every frame or cycled, or among sizes still met now
// and then (how soon it is measured), and what a long measurement (an
// awkward size) costs others: another size's first frame and a library
// stop meanwhile.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "FrequencyProcessors.h"
#include "HoughAndWavelet.h"
#include "Image.h"
#include "RatioReporter.h"

using namespace ImageTransformProcessor;

extern "C" void ZelLibraryStop();

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<Zel::ComplexImage> RandomComplex(int w, int h) {
    auto image = std::make_unique<Zel::ComplexImage>();
    image->Allocate(static_cast<unsigned>(w), static_cast<unsigned>(h));
    std::mt19937 random(1);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    float* p = image->PixelContainer().Reals();
    for (int i = 0; i < 2 * w * h; ++i) p[i] = value(random);
    return image;
}

// ForwardFFT's first frame of a size new to the process: an estimated plan
// made and run while the measured one is being made (once: later frames of
// the size find the measured plan).
void BM_ForwardFFT_FirstFrame(benchmark::State& state) {
    auto image = RandomComplex(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    ForwardFFT forward;
    for (auto _ : state) {
        forward.ProcessImage(image.get());
        benchmark::DoNotOptimize(image->PixelContainer().Reals());
    }
}

// ForwardFFT's whole step after its first frame, once the measured plan is
// ready: copy in, transform, normalise, copy out.
void BM_ForwardFFT_Zel(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    auto image = RandomComplex(w, h);
    ForwardFFT forward;
    for (int i = 0; i < fftw::kFramesBeforeMeasuring; ++i) forward.ProcessImage(image.get());
    for (int waited = 0; !fftw::MeasuredPlanReady(w, h, FFTW_FORWARD) && waited < 6000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!fftw::MeasuredPlanReady(w, h, FFTW_FORWARD)) state.SkipWithError("no measured plan");
    for (auto _ : state) {
        forward.ProcessImage(image.get());
        benchmark::DoNotOptimize(image->PixelContainer().Reals());
    }
}

// The bare measured plan executed on a buffer of the same size.
void BM_ForwardFFT_FftwPlan(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    auto* buffer = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * static_cast<size_t>(w) * h));
    fftwf_plan plan = fftwf_plan_dft_2d(h, w, buffer, buffer, FFTW_FORWARD, FFTW_MEASURE);
    auto image = RandomComplex(w, h);
    std::memcpy(buffer, image->PixelContainer().Reals(), sizeof(fftwf_complex) * static_cast<size_t>(w) * h);
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(buffer);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(buffer);
}

void BM_ForwardFFT_OpenCV(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    auto image = RandomComplex(w, h);
    cv::Mat in(h, w, CV_32FC2, image->PixelContainer().Reals()), out;
    for (auto _ : state) {
        cv::dft(in, out, cv::DFT_COMPLEX_OUTPUT);
        benchmark::DoNotOptimize(out.data);
    }
}

// One processor whose size changes every frame, (1000 + i) x (700 + i), a
// frame every 40 ms: the time spent in its 30 steps, each on a fresh copy of
// the input.
template <typename Step>
void ChangingSizes(benchmark::State& state, Step step) {
    constexpr int kFrames = 30;
    std::vector<std::unique_ptr<Zel::ComplexImage>> sources;
    for (int i = 0; i < kFrames; ++i) sources.push_back(RandomComplex(1000 + i, 700 + i));
    for (auto _ : state) {
        double busy = 0;
        Clock::time_point next = Clock::now();
        for (const auto& source : sources) {
            std::this_thread::sleep_until(next);
            next += std::chrono::milliseconds(40);
            std::unique_ptr<Zel::Image> frame(source->Clone());
            const Clock::time_point start = Clock::now();
            step(static_cast<Zel::ComplexImage&>(*frame));
            busy += std::chrono::duration<double>(Clock::now() - start).count();
        }
        state.SetIterationTime(busy);
    }
}

void BM_ChangingSizes_Zel(benchmark::State& state) {
    ForwardFFT forward;
    ChangingSizes(state, [&](Zel::ComplexImage& frame) {
        forward.ProcessImage(&frame);
        benchmark::DoNotOptimize(frame.PixelContainer().Reals());
    });
}

void BM_ChangingSizes_OpenCV(benchmark::State& state) {
    ChangingSizes(state, [](Zel::ComplexImage& frame) {
        cv::Mat in(static_cast<int>(frame.Height()), static_cast<int>(frame.Width()), CV_32FC2,
                   frame.PixelContainer().Reals());
        cv::Mat out;
        cv::dft(in, out, cv::DFT_COMPLEX_OUTPUT);
        benchmark::DoNotOptimize(out.data);
    });
}

// Three processors (a colour picture's channels) given sizes that change
// every frame, (1000 + i) x (700 + i) for 20 frames, and then a size that
// settles, 1024 x 768: its frames are timed once its measured plan is ready
// (or after 15 s without), and the seconds until then are counted (-1: not
// within 15 s). Run once: the sizes are new to the process only once.
void BM_SettledAfterChangingSizes_Zel(benchmark::State& state) {
    ForwardFFT channels[3];
    for (int i = 0; i < 20; ++i) {
        auto image = RandomComplex(1000 + i, 700 + i);
        for (ForwardFFT& channel : channels) channel.ProcessImage(image.get());
    }
    auto image = RandomComplex(1024, 768);
    const Clock::time_point settled = Clock::now();
    double measuredAfter = -1;
    for (;;) {
        for (ForwardFFT& channel : channels) channel.ProcessImage(image.get());
        const double since = std::chrono::duration<double>(Clock::now() - settled).count();
        if (fftw::MeasuredPlanReady(1024, 768, FFTW_FORWARD)) {
            measuredAfter = since;
            break;
        }
        if (since > 15) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    for (auto _ : state) {
        channels[0].ProcessImage(image.get());
        benchmark::DoNotOptimize(image->PixelContainer().Reals());
    }
    state.counters["measured_after_s"] = measuredAfter;
}

// The sizes measured while it lives, each as it started: from a library
// that keeps no size, the real measuring program behind a stand-in that
// first writes the size it was asked for and the time, "<width> <height>
// <sign> <ns since the epoch>", as a line of log. Its end stops the library
// (the sizes still asked for would hold places the benchmarks after need).
class MeasurementLog {
public:
    struct Line {
        long long width, height, sign, ns;
    };
    MeasurementLog()
        : m_Log("/tmp/altrevo-bench-log-" + std::to_string(::getpid())),
          m_Program("/tmp/altrevo-bench-logging-" + std::to_string(::getpid())) {
        ZelLibraryStop();
        std::remove(m_Log.c_str());
        std::ofstream(m_Program) << "#!/bin/sh\necho \"$1 $2 $3 $(date +%s%N)\" >> '" << m_Log << "'\nexec '"
                                 << ZEL_ALTREVO_MEASURE << "' \"$@\"\n";
        ::chmod(m_Program.c_str(), 0755);
        fftw::SetMeasuringProgram(m_Program);
    }
    ~MeasurementLog() {
        ZelLibraryStop();
        fftw::SetMeasuringProgram(ZEL_ALTREVO_MEASURE);
        std::remove(m_Program.c_str());
        std::remove(m_Log.c_str());
    }
    std::vector<Line> Lines() const {
        std::vector<Line> lines;
        std::ifstream in(m_Log);
        for (Line line; in >> line.width >> line.height >> line.sign >> line.ns;) lines.push_back(line);
        return lines;
    }
    // Seconds from at to the start of the first measurement of width x
    // height; -1: none.
    double StartedAfter(int width, int height, std::chrono::system_clock::time_point at) const {
        for (const Line& line : Lines())
            if (line.width == width && line.height == height) return double(line.ns - Ns(at)) / 1e9;
        return -1;
    }
    static long long Ns(std::chrono::system_clock::time_point at) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    }

private:
    std::string m_Log, m_Program;
};

// Processors (the argument: three, or six for more sizes than the library
// keeps) each cycling four sizes of their own, (1000 + i) x (700 + i) for
// i = 4p .. 4p + 3, a frame every 40 ms for 20 frames: with three, twelve
// sizes asked for, about 11 s of measuring. Then all settle on 1024 x 768,
// a frame every 40 ms: counted are the seconds from settling to the start
// of its measurement and to its first measured frame on all (-1: not within
// 15 s) and how many other sizes were measured between settling and its
// start; then its frames are timed. Run once, from a library that keeps no
// size.
void BM_SettledAfterCyclingSizes_Zel(benchmark::State& state) {
    const MeasurementLog log;
    const int count = static_cast<int>(state.range(0));
    std::vector<ForwardFFT> channels(static_cast<std::size_t>(count));
    std::vector<std::unique_ptr<Zel::ComplexImage>> cycled;
    for (int i = 0; i < 4 * count; ++i) cycled.push_back(RandomComplex(1000 + i, 700 + i));
    Clock::time_point next = Clock::now();
    for (int frame = 0; frame < 20; ++frame) {
        std::this_thread::sleep_until(next);
        next += std::chrono::milliseconds(40);
        for (int p = 0; p < count; ++p) {
            std::unique_ptr<Zel::Image> image(cycled[std::size_t(4 * p + frame % 4)]->Clone());
            channels[std::size_t(p)].ProcessImage(image.get());
        }
    }
    auto image = RandomComplex(1024, 768);
    const auto settledAt = std::chrono::system_clock::now();
    const Clock::time_point settled = Clock::now();
    double measuredFrameAfter = -1;
    for (;;) {
        for (ForwardFFT& channel : channels) channel.ProcessImage(image.get());
        const double since = std::chrono::duration<double>(Clock::now() - settled).count();
        bool measured = true;
        for (ForwardFFT& channel : channels) measured = measured && channel.Transformer().LastRanMeasured();
        if (measured) {
            measuredFrameAfter = since;
            break;
        }
        if (since > 15) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    int measuredBefore = 0;
    for (const MeasurementLog::Line& line : log.Lines()) {
        if (line.width == 1024 && line.height == 768) break;
        if (line.ns >= MeasurementLog::Ns(settledAt)) ++measuredBefore;
    }
    for (auto _ : state) {
        channels[0].ProcessImage(image.get());
        benchmark::DoNotOptimize(image->PixelContainer().Reals());
    }
    state.counters["measuring_started_after_s"] = log.StartedAfter(1024, 768, settledAt);
    state.counters["measured_frame_after_s"] = measuredFrameAfter;
    state.counters["others_measured_first"] = measuredBefore;
}

// One processor cycling sixteen small sizes of its own, (40 + 2i) x
// (30 + i), a frame every 20 ms for 6 s, on a thread of its own: the library
// keeps them all, measured. Then it goes on, a frame every 20 ms or every
// 200 ms (the argument: each size met every 0.32 s or 3.2 s), while another
// processor settles on 1024 x 768, a frame every 40 ms. Counted are the
// seconds from settling to the start of its measurement and to its first
// measured frame (-1: not within the run), and the most measurements of one
// size in the 30 s of the run; then its frames are timed. Run once, from a
// library that keeps no size.
void BM_SettledAmongSizesMetNowAndThen_Zel(benchmark::State& state) {
    const MeasurementLog log;
    const Clock::time_point start = Clock::now();
    std::atomic<int> cycleMs(20);
    std::atomic<bool> done(false);
    std::thread cycling([&] {
        ForwardFFT forward;
        std::vector<std::unique_ptr<Zel::ComplexImage>> sizes;
        for (int i = 0; i < fftw::kMaxMeasuredSizes; ++i) sizes.push_back(RandomComplex(40 + 2 * i, 30 + i));
        Clock::time_point next = Clock::now();
        for (std::size_t frame = 0; !done; ++frame) {
            std::unique_ptr<Zel::Image> image(sizes[frame % sizes.size()]->Clone());
            forward.ProcessImage(image.get());
            std::this_thread::sleep_until(next += std::chrono::milliseconds(cycleMs.load()));
        }
    });
    std::this_thread::sleep_until(start + std::chrono::seconds(6));
    cycleMs = static_cast<int>(state.range(0));
    ForwardFFT forward;
    auto image = RandomComplex(1024, 768);
    const auto settledAt = std::chrono::system_clock::now();
    const Clock::time_point settled = Clock::now();
    double measuredFrameAfter = -1;
    for (Clock::time_point next = settled; next < start + std::chrono::seconds(30);) {
        std::unique_ptr<Zel::Image> frame(image->Clone());
        forward.ProcessImage(frame.get());
        if (measuredFrameAfter < 0 && forward.Transformer().LastRanMeasured())
            measuredFrameAfter = std::chrono::duration<double>(Clock::now() - settled).count();
        std::this_thread::sleep_until(next += std::chrono::milliseconds(40));
    }
    done = true;
    cycling.join();
    std::map<std::tuple<long long, long long, long long>, int> measurements;
    int most = 0;
    for (const MeasurementLog::Line& line : log.Lines())
        most = std::max(most, ++measurements[std::make_tuple(line.width, line.height, line.sign)]);
    for (auto _ : state) {
        forward.ProcessImage(image.get());
        benchmark::DoNotOptimize(image->PixelContainer().Reals());
    }
    state.counters["measuring_started_after_s"] = log.StartedAfter(1024, 768, settledAt);
    state.counters["measured_frame_after_s"] = measuredFrameAfter;
    state.counters["most_measurements_of_a_size"] = most;
}

// Prime sides: FFTW takes 13-17 s here to measure the size.
constexpr int kAwkwardWidth = 4093, kAwkwardHeight = 4091;

// Frames of the awkward size enough to have it measured, and a moment for
// the measurement to get under way.
void StartMeasuringAwkward(FourierTransform& transform) {
    auto image = RandomComplex(kAwkwardWidth, kAwkwardHeight);
    for (int i = 0; i < fftw::kFramesBeforeMeasuring; ++i) transform.ProcessImage(image.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
}

// The first frame of another size while the awkward size is measured.
void BM_FirstFrame_DuringMeasurement(benchmark::State& state) {
    ForwardFFT awkward, forward;
    StartMeasuringAwkward(awkward);
    auto image = RandomComplex(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        forward.ProcessImage(image.get());
        benchmark::DoNotOptimize(image->PixelContainer().Reals());
    }
    ZelLibraryStop();  // the measurement would load the benchmarks after
}

// The library's stop while the awkward size is measured (as on quitting),
// inverse this time: the forward one may be measured already.
void BM_LibraryStop_DuringMeasurement(benchmark::State& state) {
    InverseFFT awkward;
    StartMeasuringAwkward(awkward);
    for (auto _ : state) ZelLibraryStop();
}

void BM_LowPass_Zel(benchmark::State& state) {
    auto image = RandomComplex(2048, 2048);
    LowPassFilter low;
    for (auto _ : state) {
        low.ProcessImage(image.get());
        benchmark::DoNotOptimize(image->PixelContainer().Reals());
    }
}

void BM_LowPass_OpenCV(benchmark::State& state) {
    auto image = RandomComplex(2048, 2048);
    cv::Mat in(2048, 2048, CV_32FC2, image->PixelContainer().Reals());
    cv::Mat mask(2048, 2048, CV_32FC2);
    for (int y = 0; y < 2048; ++y)
        for (int x = 0; x < 2048; ++x) {
            const float k = FrequencyRadius(x, y, 2048, 2048) > 0.5 ? 0.0f : 1.0f;
            mask.at<cv::Vec2f>(y, x) = cv::Vec2f(k, k);
        }
    for (auto _ : state) {
        cv::multiply(in, mask, in);
        benchmark::DoNotOptimize(in.data);
    }
}

std::unique_ptr<Zel::BinaryImage> Edges() {
    auto image = std::make_unique<Zel::BinaryImage>();
    image->Allocate(640, 480);
    unsigned char* p = image->PixelContainer().Bytes();
    for (int x = 0; x < 640; ++x) p[240 * 640 + x] = 1;
    for (int i = 0; i < 400; ++i) p[(40 + i / 2) * 640 + 100 + i] = 1;
    return image;
}

void BM_Hough_Zel(benchmark::State& state) {
    auto image = Edges();
    HoughTransform hough;
    for (auto _ : state) {
        std::unique_ptr<Zel::Image> result(hough.ProcessImage(image.get()));
        benchmark::DoNotOptimize(result.get());
    }
}

void BM_Hough_OpenCV(benchmark::State& state) {
    auto image = Edges();
    cv::Mat in(480, 640, CV_8UC1, image->PixelContainer().Bytes());
    std::vector<cv::Vec2f> lines;
    for (auto _ : state) {
        cv::HoughLines(in, lines, 1, CV_PI / 180, 100);
        benchmark::DoNotOptimize(lines.data());
    }
}

// A 2048 x 2048 real image of random values, for the wavelet pairs.
std::unique_ptr<Zel::RealImage> RandomReal() {
    auto image = std::make_unique<Zel::RealImage>();
    image->Allocate(2048, 2048);
    std::mt19937 random(2);
    std::uniform_real_distribution<float> value(0.0f, 255.0f);
    float* p = image->PixelContainer().Reals();
    for (int i = 0; i < 2048 * 2048; ++i) p[i] = value(random);
    return image;
}

// Forward and backward over every row and then every column, as the wavelet
// processors run them: whole rows, columns in blocks.
void BM_WaveletPair_Zel(benchmark::State& state) {
    auto image = RandomReal();
    MathLibrary::HaarWaveletTransform transform;
    for (auto _ : state) {
        for (auto direction : {MathLibrary::eForward, MathLibrary::eBackward}) {
            transform.RunOnRows(image->Matrix(), direction);
            transform.RunOnColumns(image->Matrix(), direction);
        }
        benchmark::DoNotOptimize(image->PixelContainer().Reals());
    }
}

// The loop the processors ran before the column blocks, kept as the
// baseline: one row or column view at a time, each column copied out and
// back.
void BM_WaveletPair_PerColumn(benchmark::State& state) {
    auto image = RandomReal();
    MathLibrary::HaarWaveletTransform transform;
    MathLibrary::Vector<float> line;
    auto pass = [&](MathLibrary::TransformDirection direction) {
        for (unsigned y = 0; y < 2048; ++y) {
            line.Host(&image->Matrix(), false, y);
            transform.Bind(&line);
            transform.Run(direction);
        }
        for (unsigned x = 0; x < 2048; ++x) {
            line.Host(&image->Matrix(), true, x);
            transform.Bind(&line);
            transform.Run(direction);
        }
    };
    for (auto _ : state) {
        pass(MathLibrary::eForward);
        pass(MathLibrary::eBackward);
        benchmark::DoNotOptimize(image->PixelContainer().Reals());
    }
}

void BM_WaveletPair_Memcpy(benchmark::State& state) {
    std::vector<float> a(2048 * 2048, 1.0f), b(2048 * 2048);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * sizeof(float));
        benchmark::DoNotOptimize(b.data());
    }
}

// One sample each: only the first frame of a size in the process is one.
BENCHMARK(BM_ChangingSizes_Zel)->Iterations(1)->Repetitions(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangingSizes_OpenCV)->Iterations(1)->Repetitions(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettledAfterChangingSizes_Zel)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettledAfterCyclingSizes_Zel)->Arg(3)->Arg(6)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettledAmongSizesMetNowAndThen_Zel)->Arg(20)->Arg(200)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFrame_DuringMeasurement)
    ->Args({64, 48})
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryStop_DuringMeasurement)
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForwardFFT_FirstFrame)
    ->Args({2048, 2048})
    ->Args({2048, 1536})
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForwardFFT_Zel)->Args({2048, 2048})->Args({2048, 1536})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForwardFFT_FftwPlan)->Args({2048, 2048})->Args({2048, 1536})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForwardFFT_OpenCV)->Args({2048, 2048})->Args({2048, 1536})->Args({1024, 768})->Args({64, 48})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LowPass_Zel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LowPass_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hough_Zel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hough_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaveletPair_Zel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaveletPair_PerColumn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaveletPair_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    fftw::SetMeasuringProgram(ZEL_ALTREVO_MEASURE);  // linked here, not loaded from the bundle
    const ZelBench::Pairs pairs = {
        {"BM_ChangingSizes_Zel/iterations:1/repeats:1/manual_time",
         "BM_ChangingSizes_OpenCV/iterations:1/repeats:1/manual_time"},
        {"BM_SettledAfterChangingSizes_Zel/iterations:200", "BM_ForwardFFT_OpenCV/1024/768"},
        {"BM_SettledAfterCyclingSizes_Zel/3/iterations:200", "BM_ForwardFFT_OpenCV/1024/768"},
        {"BM_SettledAfterCyclingSizes_Zel/6/iterations:200", "BM_ForwardFFT_OpenCV/1024/768"},
        {"BM_SettledAmongSizesMetNowAndThen_Zel/20/iterations:200", "BM_ForwardFFT_OpenCV/1024/768"},
        {"BM_SettledAmongSizesMetNowAndThen_Zel/200/iterations:200", "BM_ForwardFFT_OpenCV/1024/768"},
        {"BM_FirstFrame_DuringMeasurement/64/48/iterations:1/repeats:1/real_time", "BM_ForwardFFT_OpenCV/64/48"},
        {"BM_ForwardFFT_Zel/2048/2048", "BM_ForwardFFT_FftwPlan/2048/2048"},
        {"BM_ForwardFFT_Zel/2048/2048", "BM_ForwardFFT_OpenCV/2048/2048"},
        {"BM_ForwardFFT_Zel/2048/1536", "BM_ForwardFFT_FftwPlan/2048/1536"},
        {"BM_ForwardFFT_Zel/2048/1536", "BM_ForwardFFT_OpenCV/2048/1536"},
        {"BM_ForwardFFT_FirstFrame/2048/2048/iterations:1/repeats:1/real_time", "BM_ForwardFFT_OpenCV/2048/2048"},
        {"BM_ForwardFFT_FirstFrame/2048/1536/iterations:1/repeats:1/real_time", "BM_ForwardFFT_OpenCV/2048/1536"},
        {"BM_LowPass_Zel", "BM_LowPass_OpenCV"},
        {"BM_Hough_Zel", "BM_Hough_OpenCV"},
        {"BM_WaveletPair_Zel", "BM_WaveletPair_PerColumn"},
        {"BM_WaveletPair_Zel", "BM_WaveletPair_Memcpy"},
    };
    return ZelBench::RunWithRatios(argc, argv, pairs, "ours / peer, single-threaded");
}
