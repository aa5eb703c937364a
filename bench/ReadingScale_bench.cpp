// Reading time per element as documents grow: a pipeline file (1x = 256
// processors and 1024 links, 16x = the reader's caps of 4096 and 16384) and
// an image file whose metadata holds 6250 to 100,000 coordinates. Reading
// that grows linearly keeps the time per element flat; the final lines
// print the 16x / 1x ratio of it (1 is flat).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "BuiltinProcessors.h"
#include "Debug.h"
#include "Image.h"
#include "ImageFileIo.h"
#include "MetaData.h"
#include "Pipeline.h"
#include "PipelineFile.h"
#include "Port.h"
#include "System.h"

namespace {

// Turns tracing off while it lives and back on when it ends, whatever it was before, so the timed
// reads run without trace output.
struct QuietTrace {
    QuietTrace() { Debug::EnableTrace(false); }
    ~QuietTrace() { Debug::EnableTrace(true); }
};

// The files are made once per size in a scratch folder removed at exit.
class ScratchFolder {
public:
    // mkdtemp makes the folder and fills in the X's of name in place; if it fails, the path stays
    // empty and the destructor removes nothing.
    ScratchFolder() {
        char name[] = "/tmp/zel-reading-bench-XXXXXX";
        if (mkdtemp(name)) m_strPath = name;
    }
    // Takes an error_code so that a failed removal at exit does not throw.
    ~ScratchFolder() {
        std::error_code ignored;
        if (!m_strPath.empty()) std::filesystem::remove_all(m_strPath, ignored);
    }
    std::string File(const std::string& name) const { return m_strPath + "/" + name; }

private:
    std::string m_strPath;
};

// Made on first use and removed at program exit, so the files written for one run of a benchmark
// are still there for later runs at the same scale.
ScratchFolder& Folder() {
    static ScratchFolder folder;
    return folder;
}

// Holds the latest ns per element under "pipeline/<scale>" or "coordinates/<scale>"; main reads
// the 1 and 16 entries after the run.
std::map<std::string, double>& PerElement() {
    static std::map<std::string, double> results;
    return results;
}

// seconds: the total of every iteration.
void Record(benchmark::State& state, const char* what, double seconds, long elements) {
    // With no elements or no iterations there is nothing to divide by, and no result is kept.
    if (elements <= 0 || state.iterations() == 0) return;
    // E.g. 0.05 s over 10 iterations of 1280 elements: 0.005 / 1280 * 1e9 ≈ 3906 ns per element.
    const double perElement = seconds / static_cast<double>(state.iterations()) / static_cast<double>(elements) * 1e9;
    state.counters["ns_per_element"] = perElement;
    state.counters["elements"] = static_cast<double>(elements);
    PerElement()[std::string(what) + "/" + std::to_string(state.range(0))] = perElement;
}

// A ring of copier -> 7 links -> interleaver -> 1 link -> next copier: 4
// links per processor, as at the caps. scale 1 is 256 processors.
std::string PipelineFileOf(Zel::System& system, long scale) {
    const std::string path = Folder().File("pipeline-" + std::to_string(scale) + ".xml");
    // The library calls a benchmark more than once per argument, so the file is written only the
    // first time for each scale and then reused.
    if (FILE* existing = std::fopen(path.c_str(), "r")) {
        std::fclose(existing);
        return path;
    }
    Zel::Pipeline* pipeline = system.NewPipeline();
    // Each pair is 2 processors and 8 links: scale 1 gives 128 pairs, 256 processors and 1024
    // links; scale 16 gives 4096 and 16384.
    const long pairs = 128 * scale;
    std::vector<Zel::ImageCopier*> copiers;
    std::vector<Zel::Interleaver*> interleavers;
    for (long i = 0; i < pairs; ++i) {
        auto* copier = new Zel::ImageCopier;
        copier->SetNumberOfCopies(7);
        copier->LibraryName() = Zel::LibraryOfProcessorOnStack::kName;
        auto* interleaver = new Zel::Interleaver;
        interleaver->SetNumberOfInputs(7);
        interleaver->LibraryName() = Zel::LibraryOfProcessorOnStack::kName;
        pipeline->AddProcessor(copier, true);
        pipeline->AddProcessor(interleaver, true);
        copiers.push_back(copier);
        interleavers.push_back(interleaver);
    }
    for (long i = 0; i < pairs; ++i) {
        for (unsigned port = 0; port < 7; ++port)
            pipeline->AddLink(copiers[i]->OutputPortNumber(port), interleavers[i]->InputPortNumber(port), true);
        // The modulo closes the ring: the last interleaver feeds copier 0.
        pipeline->AddLink(interleavers[i]->OutputPortNumber(0), copiers[(i + 1) % pairs]->InputPortNumber(0), true);
    }
    // Only the file is needed, so the pipeline is deleted once it is written.
    Zel::WritePipelineToFile(path.c_str(), pipeline);
    system.DeletePipeline(pipeline);
    return path;
}

void BM_ReadPipelineFile(benchmark::State& state) {
    QuietTrace quiet;
    Zel::System system;
    const std::string path = PipelineFileOf(system, state.range(0));
    long elements = 0;
    double seconds = 0;
    for (auto _ : state) {
        // Each iteration reads into a fresh pipeline; only the read itself is timed, not making or
        // deleting the pipeline.
        Zel::Pipeline* pipeline = system.NewPipeline();
        const auto start = std::chrono::steady_clock::now();
        if (!Zel::ReadPipelineFromFile(path.c_str(), pipeline)) state.SkipWithError("the file did not read");
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += took;
        // Counts what was read back, not what was written: 256 + 1024 = 1280 at scale 1.
        elements = static_cast<long>(pipeline->NumberOfProcessor() + pipeline->Links().size());
        state.SetIterationTime(took);
        system.DeletePipeline(pipeline);
    }
    Record(state, "pipeline", seconds, elements);
}
BENCHMARK(BM_ReadPipelineFile)->Arg(1)->Arg(4)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond);

// scale 1 is 6250 coordinates, 16 is 100,000.
std::string ImageFileOf(long scale) {
    // Unlike the pipeline file, this one is written again on every call.
    const std::string path = Folder().File("image-" + std::to_string(scale) + ".xml");
    Zel::GrayScaleImage image;
    image.Allocate(64, 64);
    auto* points = new Zel::CoordinateArrayData;
    const unsigned n = static_cast<unsigned>(6250 * scale);
    points->SetSize(n);
    // Points fill rows 640 wide: i = 6249 gives (489, 9).
    for (unsigned i = 0; i < n; ++i) points->At(i) = Adt::Point<int>(static_cast<int>(i % 640), static_cast<int>(i / 640));
    image.MetaDataContainer().Put(points);
    Zel::WriteZelImageToFile(path.c_str(), &image);
    return path;
}

void BM_ReadImageCoordinates(benchmark::State& state) {
    QuietTrace quiet;
    const std::string path = ImageFileOf(state.range(0));
    long elements = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The read image is deleted at the end of each iteration, outside the timed span.
        std::unique_ptr<Zel::Image> image(Zel::ReadZelImageFromFile(path.c_str()));
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += took;
        auto* points = image ? image->MetaDataContainer().Get<Zel::CoordinateArrayData>() : nullptr;
        if (!points) {
            state.SkipWithError("the file did not read");
            // Once the read fails, the loop stops, and Record is called with no elements, so it
            // keeps no result.
            break;
        }
        // 6250 * scale when the whole array reads back.
        elements = static_cast<long>(points->Count());
        state.SetIterationTime(took);
    }
    Record(state, "coordinates", seconds, elements);
}
BENCHMARK(BM_ReadImageCoordinates)->Arg(1)->Arg(4)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // A scale that was filtered out or failed has no entry, and its ratio line is left out.
    for (const char* what : {"pipeline", "coordinates"}) {
        const auto one = PerElement().find(std::string(what) + "/1");
        const auto sixteen = PerElement().find(std::string(what) + "/16");
        if (one != PerElement().end() && sixteen != PerElement().end())
            std::printf("%s: time per element at 16x / 1x = %.2f\n", what, sixteen->second / one->second);
    }
    benchmark::Shutdown();
    return 0;
}
