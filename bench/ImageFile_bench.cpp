// Image files of the stored 800 x 603 RGB picture beside OpenCV's PNG reader
// and writer in the same run. Our writer ends with an fsync (a saved file
// survives a crash), which PNG's does not: the write is timed with and
// without it, and the fsync of a file of that size on its own.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "BuiltinProducers.h"
#include "Image.h"
#include "ImageFileIo.h"
#include "RatioReporter.h"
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
