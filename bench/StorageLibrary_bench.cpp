// Archive throughput: writing, parsing and reading an archive of several
// megabytes that holds one large Base64 block (an image file's shape), and
// Base64 encoding and decoding in bytes per second beside memcpy of the
// same size in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Base64.h"
#include "RatioReporter.h"
#include "StorageLibrary.h"

namespace {

constexpr unsigned kBlockBytes = 6u << 20;  // 6 MiB of pixels, 8 MiB of text

std::vector<unsigned char> Pixels(size_t n) {
    std::vector<unsigned char> data(n);
    unsigned x = 12345;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        b = static_cast<unsigned char>(x >> 16);
    }
    return data;
}

std::string ImageArchive(const std::vector<unsigned char>& pixels) {
    std::ostringstream out;
    StorageLibrary::ArchiveWriter writer;
    writer.Open(out, "ZelImageFile");
    writer.BeginSection("Image");
    writer.Write("Version", 1);
    writer.Write("Width", 2048);
    writer.Write("Height", 1024);
    writer.Write("Type", "RgbColorImage");
    writer.Write("Pixels", pixels.data(), static_cast<unsigned>(pixels.size()));
    writer.EndSection();
    writer.Close();
    return out.str();
}

void BM_WriteImageArchive(benchmark::State& state) {
    auto pixels = Pixels(kBlockBytes);
    for (auto _ : state) benchmark::DoNotOptimize(ImageArchive(pixels));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlockBytes);
}
BENCHMARK(BM_WriteImageArchive)->Unit(benchmark::kMillisecond);

void BM_ParseAndReadImageArchive(benchmark::State& state) {
    auto pixels = Pixels(kBlockBytes);
    std::string text = ImageArchive(pixels);
    std::vector<unsigned char> back(kBlockBytes);
    for (auto _ : state) {
        StorageLibrary::ArchiveReader reader;
        reader.Open(text.data(), static_cast<unsigned>(text.size()));
        StorageLibrary::AutoArchiveSection section(&reader, "Image");
        int width = 0;
        reader.Read("Width", width);
        if (!reader.Read("Pixels", back.data(), static_cast<unsigned>(back.size()))) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseAndReadImageArchive)->Unit(benchmark::kMillisecond);

// Bytes per second of the binary side, so the three compare directly.
// The text goes into a stream buffer over a block made once, so the figure
// is the encoder's and not a growing string's.
class FixedBuffer : public std::streambuf {
public:
    explicit FixedBuffer(std::vector<char>& block) { setp(block.data(), block.data() + block.size()); }
    void Rewind() { setp(pbase(), epptr()); }
};

void BM_Base64Encode(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    auto data = Pixels(n);
    std::vector<char> block(n / 3 * 4 + 8);
    FixedBuffer buffer(block);
    std::ostream out(&buffer);
    for (auto _ : state) {
        buffer.Rewind();
        Base64::Encode(data.data(), static_cast<int>(n), &out, Base64::kNoLineBreaks);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}
BENCHMARK(BM_Base64Encode)->Arg(1 << 20)->Arg(8 << 20);

void BM_Base64Decode(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    auto data = Pixels(n);
    std::ostringstream out;
    Base64::Encode(data.data(), static_cast<int>(n), &out, Base64::kNoLineBreaks);
    std::string text = out.str();
    std::vector<unsigned char> back(n);
    for (auto _ : state) {
        int length = static_cast<int>(n);
        Base64::Decode(text.data(), static_cast<int>(text.size()), back.data(), &length);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}
BENCHMARK(BM_Base64Decode)->Arg(1 << 20)->Arg(8 << 20);

void BM_Memcpy(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    auto data = Pixels(n);
    std::vector<unsigned char> copy(n);
    for (auto _ : state) {
        memcpy(copy.data(), data.data(), n);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}
BENCHMARK(BM_Memcpy)->Arg(1 << 20)->Arg(8 << 20);

}  // namespace

int main(int argc, char** argv) {
    const ZelBench::Pairs pairs = {
        {"BM_Base64Encode/8388608", "BM_Memcpy/8388608"},
        {"BM_Base64Decode/8388608", "BM_Memcpy/8388608"},
        {"BM_Base64Encode/1048576", "BM_Memcpy/1048576"},
        {"BM_Base64Decode/1048576", "BM_Memcpy/1048576"},
    };
    // Bytes per second of each stands beside its line above.
    return ZelBench::RunWithRatios(argc, argv, pairs, "Base64 / memcpy of the same bytes");
}
