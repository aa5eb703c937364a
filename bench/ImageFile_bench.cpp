// Image files of the stored 800 x 603 RGB picture beside OpenCV's PNG reader
// and writer in the same run. Our writer ends with an fsync (a saved file
// survives a crash), which PNG's does not: the write is timed with and
// without it, and the fsync of a file of that size on its own.
//
// And what other threads' trace calls wait while the codec helper decodes
// a picture, beside the code before (kept here as the peer), which pointed
// standard error at a memory file and held the trace for each decode.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "BuiltinProducers.h"
#include "Debug.h"
#include "Executable.h"
#include "Image.h"
#include "ImageFileIo.h"
#include "RatioReporter.h"
#include "SimpleFileUtils.h"
#include "StorageLibrary.h"

namespace {

constexpr long kBytes = 800 * 603 * 3;

std::string TempPath(const char* name) { return std::string("/tmp/zel-bench-") + std::to_string(getpid()) + name; }

std::unique_ptr<Zel::RgbColorImage> Picture() {
    return std::unique_ptr<Zel::RgbColorImage>(Zel::NewStoredPictureImage(Zel::StoredPicture::eTV0, nullptr));
}

cv::Mat PictureAsBgr() {
    auto rgb = Picture();
    cv::Mat bgr(int(rgb->Height()), int(rgb->Width()), CV_8UC3);
    const unsigned char* in = rgb->PixelContainer().Bytes();
    for (int i = 0; i < bgr.rows * bgr.cols; ++i) {
        bgr.data[3 * i] = in[3 * i + 2];
        bgr.data[3 * i + 1] = in[3 * i + 1];
        bgr.data[3 * i + 2] = in[3 * i];
    }
    return bgr;
}

// What WriteZelImageToFile writes, straight into a plain file stream.
bool WriteUnsynced(const std::string& path, Zel::Image& image) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    StorageLibrary::ArchiveWriter ar;
    ar.Open(file, "ZelImageFile");
    ar.Write("TypeIdName", image.TypeName());
    image.WriteSelf(ar);
    return ar.Close() && file.good();
}

void Sync(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

void BM_ZelWrite(benchmark::State& state) {
    auto image = Picture();
    const std::string path = TempPath("-write.xml");
    for (auto _ : state) benchmark::DoNotOptimize(Zel::WriteZelImageToFile(path.c_str(), image.get()));
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_ZelWrite)->Unit(benchmark::kMillisecond);

void BM_ZelWriteWithoutFsync(benchmark::State& state) {
    auto image = Picture();
    const std::string path = TempPath("-write-nosync.xml");
    for (auto _ : state) benchmark::DoNotOptimize(WriteUnsynced(path, *image));
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_ZelWriteWithoutFsync)->Unit(benchmark::kMillisecond);

// The fsync alone, of a freshly written image file.
void BM_ZelFileFsync(benchmark::State& state) {
    auto image = Picture();
    const std::string path = TempPath("-fsync.xml");
    for (auto _ : state) {
        WriteUnsynced(path, *image);
        const auto start = std::chrono::steady_clock::now();
        Sync(path);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_ZelFileFsync)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ZelRead(benchmark::State& state) {
    auto image = Picture();
    const std::string path = TempPath("-read.xml");
    Zel::WriteZelImageToFile(path.c_str(), image.get());
    for (auto _ : state) {
        std::unique_ptr<Zel::Image> back(Zel::ReadZelImageFromFile(path.c_str()));
        if (!back) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(back.get());
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_ZelRead)->Unit(benchmark::kMillisecond);

void BM_PngWrite(benchmark::State& state) {
    const cv::Mat bgr = PictureAsBgr();
    const std::string path = TempPath("-write.png");
    for (auto _ : state) benchmark::DoNotOptimize(cv::imwrite(path, bgr));
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_PngWrite)->Unit(benchmark::kMillisecond);

void BM_PngWriteWithFsync(benchmark::State& state) {
    const cv::Mat bgr = PictureAsBgr();
    const std::string path = TempPath("-write-sync.png");
    for (auto _ : state) {
        benchmark::DoNotOptimize(cv::imwrite(path, bgr));
        Sync(path);
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_PngWriteWithFsync)->Unit(benchmark::kMillisecond);

void BM_PngRead(benchmark::State& state) {
    const std::string path = TempPath("-read.png");
    cv::imwrite(path, PictureAsBgr());
    for (auto _ : state) {
        cv::Mat back = cv::imread(path, cv::IMREAD_COLOR);
        benchmark::DoNotOptimize(back.data);
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_PngRead)->Unit(benchmark::kMillisecond);

// The code before: while it lives, standard error points at a memory file
// and no other thread's trace line goes out; what was caught becomes trace
// lines at its end.
class WarningsToTraceAsBefore {
public:
    explicit WarningsToTraceAsBefore(std::string what) : m_what(std::move(what)) {
        std::cerr.flush();
        fflush(stderr);
        m_file = memfd_create("morvane-warnings", MFD_CLOEXEC);
        if (m_file < 0) return;
        m_saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (m_saved >= 0 && dup2(m_file, STDERR_FILENO) < 0) {
            close(m_saved);
            m_saved = -1;
        }
    }
    ~WarningsToTraceAsBefore() {
        if (m_saved >= 0) {
            std::cerr.flush();
            fflush(stderr);
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
            char text[4001];
            const ssize_t n = pread(m_file, text, 4000, 0);
            text[n > 0 ? n : 0] = '\0';
            for (char* line = text; *line;) {
                char* end = line + strcspn(line, "\r\n");
                const char next = *end;
                *end = '\0';
                if (*line) Debug::Trace("Morvane %s: %s", m_what.c_str(), line);
                line = next ? end + 1 : end;
            }
        }
        if (m_file >= 0) close(m_file);
    }

private:
    Debug::HoldOutput m_hold;
    std::string m_what;
    int m_file = -1;
    int m_saved = -1;
};

// The helper's read as it was around the decode; the rest as it is now.
Zel::RgbColorImage* ReadImageAsBefore(const char* path) {
    std::vector<unsigned char> bytes;
    if (!SimpleFileUtils::ReadRegularFile(path, std::size_t(1) << 30, bytes)) return nullptr;
    cv::Mat bgr;
    {
        WarningsToTraceAsBefore warnings(std::string("ReadImageFromFile(") + path + ")");
        bgr = cv::imdecode(bytes, cv::IMREAD_COLOR);
    }
    if (bgr.empty()) return nullptr;
    auto* image = new Zel::RgbColorImage;
    image->Allocate(unsigned(bgr.cols), unsigned(bgr.rows));
    cv::Mat rgb(bgr.rows, bgr.cols, CV_8UC3, image->PixelContainer().Bytes());
    static const int kPairs[] = {0, 2, 1, 1, 2, 0};
    cv::mixChannels(&bgr, 1, &rgb, 1, kPairs, 3);
    return image;
}

// Threads that each trace on a fixed schedule (open loop: a late call does
// not move the next one) and keep how long each call waited, from when it
// was due until it returned, by the side whose decode was running when it
// began. A call due while an earlier one of its thread was held waits too.
class Tracers {
public:
    enum Side { kNone, kBefore, kAfter, kIdle };
    static constexpr int kThreads = 4;
    static constexpr auto kPeriod = std::chrono::milliseconds(1);

    Tracers() {
        for (int i = 0; i < kThreads; ++i) m_threads.emplace_back([this, i] { Run(i); });
    }
    ~Tracers() { Stop(); }
    void Decoding(Side side) { m_side = side; }
    // Milliseconds each call of that side waited, in order; stops the threads.
    std::vector<double> Waits(Side side) {
        Stop();
        std::vector<double> all;
        for (const auto& own : m_waits[side]) all.insert(all.end(), own.begin(), own.end());
        std::sort(all.begin(), all.end());
        return all;
    }

private:
    void Stop() {
        m_stop = true;
        for (std::thread& t : m_threads)
            if (t.joinable()) t.join();
    }
    void Run(int index) {
        using Clock = std::chrono::steady_clock;
        Clock::time_point next = Clock::now() + kPeriod * index / kThreads;
        for (long call = 0; !m_stop; ++call) {
            std::this_thread::sleep_until(next);
            const Side side = m_side;
            Debug::Trace("another thread's line %ld", call);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - next).count();
            if (side != kNone) m_waits[side][index].push_back(ms);
            next += kPeriod;
        }
    }

    std::atomic<Side> m_side{kNone};
    std::atomic<bool> m_stop{false};
    std::vector<double> m_waits[4][kThreads];
    std::vector<std::thread> m_threads;
};

double At(const std::vector<double>& sorted, double fraction) {
    return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, std::size_t(fraction * sorted.size()))];
}

// Decodes a picture of the given size again and again, by the code before
// and by the helper in turn (which goes first changing each time), while
// the tracers run; the trace goes nowhere. Reports the longest, 99th
// percentile and median wait of a trace call during each side's decodes,
// and, as the machine's own floor, while nothing decodes for as long as the
// helper's decode took.
void BM_TraceWaitDuringDecode(benchmark::State& state, int width, int height, bool black) {
    cv::Mat bgr;
    if (black) {
        bgr = cv::Mat::zeros(height, width, CV_8UC3);
    } else {
        cv::resize(PictureAsBgr(), bgr, cv::Size(width, height), 0, 0, cv::INTER_AREA);
    }
    const std::string path = TempPath("-decode.png");
    cv::imwrite(path, bgr);
    bgr.release();
    Zel::ImageFileIo::SetPathToHelper(
        (std::string(Executable::SelfPath()) + "../TamsoStudio.app/Contents/Resources/Morvane.bundle/Contents/MacOS/Morvane")
            .c_str());
    Zel::ImageFileIo::Using use;
    if (!Zel::ImageFileIo::IsReady()) {
        state.SkipWithError("no codec helper");
        return;
    }
    Debug::NullOutput nowhere;
    Debug::Output* previous = Debug::GetOutput();
    Debug::SetOutput(&nowhere);
    double decodes = 0;
    {
        Tracers tracers;
        bool beforeFirst = true;
        std::chrono::steady_clock::duration took{};
        for (auto _ : state) {
            for (Tracers::Side side : beforeFirst ? std::vector<Tracers::Side>{Tracers::kBefore, Tracers::kAfter}
                                                  : std::vector<Tracers::Side>{Tracers::kAfter, Tracers::kBefore}) {
                tracers.Decoding(side);
                const auto start = std::chrono::steady_clock::now();
                std::unique_ptr<Zel::RgbColorImage> image(side == Tracers::kBefore
                                                              ? ReadImageAsBefore(path.c_str())
                                                              : Zel::ImageFileIo::ReadImage(path.c_str()));
                if (side == Tracers::kAfter) took = std::chrono::steady_clock::now() - start;
                tracers.Decoding(Tracers::kNone);
                if (!image) state.SkipWithError("read failed");
                ++decodes;
            }
            beforeFirst = !beforeFirst;
            tracers.Decoding(Tracers::kIdle);
            std::this_thread::sleep_for(took);
            tracers.Decoding(Tracers::kNone);
        }
        for (Tracers::Side side : {Tracers::kBefore, Tracers::kAfter, Tracers::kIdle}) {
            const std::vector<double> waits = tracers.Waits(side);
            const std::string name = side == Tracers::kBefore ? "before" : side == Tracers::kAfter ? "after" : "idle";
            state.counters[name + "_max_ms"] = waits.empty() ? 0 : waits.back();
            state.counters[name + "_p99_ms"] = At(waits, 0.99);
            state.counters[name + "_median_ms"] = At(waits, 0.5);
            state.counters[name + "_calls"] = double(waits.size());
        }
    }
    Debug::SetOutput(previous);
    Zel::ImageFileIo::SetPathToHelper(nullptr);
    state.counters["decodes"] = decodes;
    std::remove(path.c_str());
}
BENCHMARK_CAPTURE(BM_TraceWaitDuringDecode, 640x480, 640, 480, false)->MinTime(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TraceWaitDuringDecode, 12000x12000_black, 12000, 12000, true)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    const ZelBench::Pairs pairs = {
        {"BM_ZelRead", "BM_PngRead"},
        {"BM_ZelWriteWithoutFsync", "BM_PngWrite"},
        {"BM_ZelWrite", "BM_PngWriteWithFsync"},
        {"BM_ZelWrite", "BM_PngWrite"},
    };
    return ZelBench::RunWithRatios(argc, argv, pairs, "our image file / OpenCV's PNG, 800x603 RGB");
}
