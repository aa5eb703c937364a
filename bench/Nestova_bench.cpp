// The picture reader of the file-reader plug-in, through a pipeline with the
// real codec helper: images per second of a reader over one 4000 x 3000
// JPEG into a consumer, and the time Run takes when three PNGs that claim
// 12000 x 12000 pixels but stop part way come before a good picture. The
// peer is the reader as it was: its BeforeRun decodes the files in order
// until one reads, and every cycle decodes its file again. Both run in the
// same program on the same files; the ratios print at the end.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "BenchPicture.h"
#include "Debug.h"
#include "Image.h"
#include "ImageFileIo.h"
#include "Pipeline.h"
#include "Port.h"
#include "ProcessorDescription.h"
#include "RatioReporter.h"
#include "System.h"
#include "testsupport/CutShortPng.h"
#include "testsupport/EngineTestKit.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct QuietTrace {
    QuietTrace() { Debug::EnableTrace(false); }
    ~QuietTrace() { Debug::EnableTrace(true); }
};

// The files, made once in a scratch folder removed at exit.
class Files {
public:
    Files() {
        char name[] = "/tmp/zel-nestova-bench-XXXXXX";
        if (!mkdtemp(name)) return;
        m_folder = name;
        cv::Mat picture(3000, 4000, CV_8UC3);
        for (int y = 0; y < picture.rows; ++y)
            for (int x = 0; x < picture.cols; ++x)
                for (int c = 0; c < 3; ++c) picture.ptr(y)[3 * x + c] = ZelBench::Sample(x, y, c);
        jpeg = m_folder + "/large.jpg";
        cv::imwrite(jpeg, picture);
        const std::string cut = ZelTest::CutShortPng(12000, 12000, 0.75);
        for (int i = 0; i < 3; ++i) {
            afterCuts.push_back(m_folder + "/cut-" + std::to_string(i) + ".png");
            std::ofstream(afterCuts.back(), std::ios::binary) << cut;
        }
        afterCuts.push_back(m_folder + "/good.png");
        cv::imwrite(afterCuts.back(), cv::Mat(3, 5, CV_8UC3, cv::Scalar(40, 50, 60)));
    }
    ~Files() {
        std::error_code ignored;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
    }
    std::string jpeg;
    std::vector<std::string> afterCuts;

private:
    std::string m_folder;
};

Files& TheFiles() {
    static Files files;
    return files;
}

// The plug-in and the helper from this build, the helper kept loaded as an
// editor that has shown a picture keeps it.
bool Ready() {
#ifndef ZEL_NESTOVA_PATH
    return false;
#else
    static std::unique_ptr<Zel::ImageFileIo::Using> codecs;
    if (!codecs) {
        Zel::ImageFileIo::SetPathToHelper(ZEL_MORVANE_PATH);
        codecs = std::make_unique<Zel::ImageFileIo::Using>();
        Zel::MainSystem()->LibraryRoster()->OpenLibrary(ZEL_NESTOVA_PATH);
    }
    return Zel::ImageFileIo::IsReady() && Zel::MainSystem()->LibraryRoster()->Library("Nestova");
#endif
}

// The reader before: the first picture that decodes is decoded by BeforeRun,
// and every cycle decodes the next file again; a file that failed once is
// left alone.
class DecodingReader : public Zel::Processor {
public:
    explicit DecodingReader(std::vector<std::string> files) : m_files(std::move(files)) {
        Name() = "DecodingReader";
        LibraryName() = "NestovaBench";  // the pipeline deletes it
        Create(0, 1, true);
    }
    Zel::Processor* New() override { return new DecodingReader(m_files); }
    bool BeforeRun() override {
        m_failed.clear();
        for (m_next = 0; m_next < m_files.size() && !m_first;) m_first.reset(TryFile(m_next++));
        return m_first != nullptr;
    }
    bool AfterStop() override {
        m_first.reset();
        return true;
    }
    bool ProcessCode() override {
        if (m_first) {
            OutputPortNumber(0)->Push(m_first.release());
            return true;
        }
        for (size_t tries = 0; tries < m_files.size() && !RequestStop(); ++tries) {
            if (Zel::Image* image = TryFile(m_next++ % m_files.size())) {
                OutputPortNumber(0)->Push(image);
                return true;
            }
        }
        return true;
    }

private:
    Zel::Image* TryFile(size_t i) {
        struct stat st;
        if (m_failed.count(i) || stat(m_files[i].c_str(), &st) != 0) return nullptr;
        Zel::Image* image = Zel::ImageFileIo::ReadImage(m_files[i].c_str());
        if (!image) m_failed.insert(i);
        return image;
    }
    std::vector<std::string> m_files;
    std::set<size_t> m_failed;
    size_t m_next = 0;
    std::unique_ptr<Zel::Image> m_first;
};

Zel::Processor* ReaderOf(bool ours, std::vector<std::string> files) {
    return ours ? Zel::NewImageFileReaderProcessor(files) : new DecodingReader(files);
}

// Images per second once the first has come; the time of 10 images.
void ImagesOfOneJpeg(benchmark::State& state, bool ours) {
    QuietTrace quiet;
    if (!Ready() || TheFiles().jpeg.empty()) {
        state.SkipWithError("no plug-in, helper or files");
        return;
    }
    Zel::SetCpuUsedAggressivenessFactor(100);
    double images = 0, seconds = 0;
    for (auto _ : state) {
        Zel::Pipeline pipeline;
        Zel::Processor* reader = pipeline.AddProcessor(ReaderOf(ours, {TheFiles().jpeg}), true);
        auto* sink = new EngineTest::Consumer;
        pipeline.AddProcessor(sink, true);
        pipeline.AddLink(reader->OutputPortNumber(0), sink->InputPortNumber(0), true);
        if (!pipeline.Run(false)) {
            state.SkipWithError("the pipeline did not run");
            break;
        }
        while (sink->m_Consumed == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int first = sink->m_Consumed;
        const Clock::time_point start = Clock::now();
        while (sink->m_Consumed < first + 10) std::this_thread::sleep_for(std::chrono::microseconds(200));
        const double took = SecondsSince(start);
        state.SetIterationTime(took);
        images += 10;
        seconds += took;
        pipeline.Stop();
    }
    state.counters["images_per_second"] = seconds > 0 ? images / seconds : 0;
}

void BM_OneJpegReader(benchmark::State& state) { ImagesOfOneJpeg(state, true); }
void BM_OneJpegDecodingEachCycle(benchmark::State& state) { ImagesOfOneJpeg(state, false); }
BENCHMARK(BM_OneJpegReader)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneJpegDecodingEachCycle)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The time Run takes; the stop after it is not timed.
void RunAfterCutShortPngs(benchmark::State& state, bool ours) {
    QuietTrace quiet;
    if (!Ready() || TheFiles().afterCuts.empty()) {
        state.SkipWithError("no plug-in, helper or files");
        return;
    }
    for (auto _ : state) {
        Zel::Pipeline pipeline;
        Zel::Processor* reader = pipeline.AddProcessor(ReaderOf(ours, TheFiles().afterCuts), true);
        auto* sink = new EngineTest::Consumer;
        pipeline.AddProcessor(sink, true);
        pipeline.AddLink(reader->OutputPortNumber(0), sink->InputPortNumber(0), true);
        const Clock::time_point start = Clock::now();
        const bool ran = pipeline.Run(false);
        state.SetIterationTime(SecondsSince(start));
        if (!ran) {
            state.SkipWithError("the pipeline did not run");
            break;
        }
        pipeline.Stop();
    }
}

void BM_RunAfterCutShortPngs(benchmark::State& state) { RunAfterCutShortPngs(state, true); }
void BM_RunAfterCutShortPngsDecodingFirst(benchmark::State& state) { RunAfterCutShortPngs(state, false); }
BENCHMARK(BM_RunAfterCutShortPngs)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunAfterCutShortPngsDecodingFirst)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return ZelBench::RunWithRatios(argc, argv,
                                   {{"BM_OneJpegReader/iterations:5/manual_time",
                                     "BM_OneJpegDecodingEachCycle/iterations:5/manual_time"},
                                    {"BM_RunAfterCutShortPngs/iterations:3/manual_time",
                                     "BM_RunAfterCutShortPngsDecodingFirst/iterations:3/manual_time"}},
                                   "the reader / the reader that decodes");
}
