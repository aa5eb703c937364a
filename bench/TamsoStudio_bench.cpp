// Figures of the editor (run under an X display, e.g. xvfb-run -a):
// - start-up: from launching the built program, with every plug-in the tree
//   holds, to its first window mapping on the X server (the server's
//   MapNotify, not a poll), beside a minimal wx program that only shows a
//   frame, in the same run; and the resident memory of each when idle;
// - the cost of tabling one font height, which the first measure of it pays;
// - repaints per second of a pipeline view while a 50-processor pipeline
//   (25 test-picture producers, each into a display) runs and paints.
// The targets: start-up at most 2 x the minimal program's, at least 30
// repaints per second. Run with --benchmark_repetitions=N for medians.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/sizer.h>

#include "Debug.h"
#include "Executable.h"
#include "MapWatch.h"
#include "Pipeline.h"
#include "Port.h"
#include "Processor.h"
#include "ProcessorDescription.h"
#include "RatioReporter.h"
#include "System.h"
#include "TamsoCanvas.h"
#include "TamsoFontMetrics.h"
#include "TamsoViewOfPipeline.h"

extern char** environ;

namespace {

pid_t Spawn(std::vector<std::string> words, const char* output) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

double ResidentMegabytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// Launch to first window of program, then its memory after a second idle.
void StartUpToFirstWindow(benchmark::State& state, const std::string& program) {
    ZelBench::MapWatch& watch = ZelBench::MapWatch::Shared();
    if (!watch.IsOpen()) {
        state.SkipWithError("needs an X display");
        return;
    }
    const std::string log = "/tmp/TamsoStudio_bench.log";
    double idle = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t app = Spawn({program}, log.c_str());
        auto mapped = start;
        const bool shown = app > 0 && watch.WaitFirstWindowOf(app, mapped);
        if (shown) state.SetIterationTime(std::chrono::duration<double>(mapped - start).count());
        if (shown) std::this_thread::sleep_for(std::chrono::seconds(1));
        idle = app > 0 ? ResidentMegabytes(app) : 0;
        if (app > 0) {
            kill(app, SIGTERM);
            waitpid(app, nullptr, 0);
        }
        if (!shown) {
            state.SkipWithError("no window mapped");
            return;
        }
    }
    state.counters["idle_MB"] = idle;
}

void BM_StartUpToFirstWindow_TamsoStudio(benchmark::State& state) {
    StartUpToFirstWindow(state, std::string(Executable::SelfPath()) + "../TamsoStudio.app/Contents/MacOS/TamsoStudio");
    // How many libraries the palette lists, from the editor's log.
    std::ifstream in("/tmp/TamsoStudio_bench.log");
    std::string line;
    int libraries = 0;
    while (std::getline(in, line))
        if (line.find("Library pop-up: ") != std::string::npos)
            libraries = 1 + static_cast<int>(std::count(line.begin(), line.end(), '|'));
    state.counters["libraries"] = libraries;
}
BENCHMARK(BM_StartUpToFirstWindow_TamsoStudio)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StartUpToFirstWindow_MinimalWx(benchmark::State& state) {
    StartUpToFirstWindow(state, ZEL_MINIMAL_WX_PATH);
}
BENCHMARK(BM_StartUpToFirstWindow_MinimalWx)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

bool StartWx() {
    static bool started = false;
    static TamsoFontMetrics metrics{TamsoArialSource()};
    if (started) return true;
    if (!std::getenv("DISPLAY")) return false;
    wxApp::SetInstance(new wxApp);
    static int argc = 1;
    static char name[] = "TamsoStudio_bench";
    static char* argv[] = {name, nullptr};
    if (!wxEntryStart(argc, argv)) return false;
    TamsoFontMetrics::Install(&metrics);
    started = true;
    return true;
}

// What the first measure of a height pays: tabling it (the editor's boxes
// use one height). A new source each time, so its font map is new too.
void BM_TableOneFontHeight(benchmark::State& state) {
    for (auto _ : state) {
        TamsoFontMetrics metrics(TamsoArialSource());
        benchmark::DoNotOptimize(metrics.Measure("in0", 10));
    }
}
BENCHMARK(BM_TableOneFontHeight)->Unit(benchmark::kMillisecond);

void BM_RepaintsWith50ProcessorsRunning(benchmark::State& state) {
    if (!StartWx()) {
        state.SkipWithError("needs an X display");
        return;
    }
    Debug::EnableTrace(false);
    Zel::Pipeline* pipeline = Zel::MainSystem()->NewPipeline();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Repaints", wxPoint(0, 0), wxSize(1280, 900));
    auto* view = new TamsoViewOfPipeline(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    frame->SetSizer(sizer);
    std::vector<Zel::Processor*> placed;
    for (int pair = 0; pair < 25; ++pair) {
        Zel::Processor* producer = Zel::NewProcessorFromDescription("SeedProcessors CalibrateImage");
        Zel::Processor* display = Zel::NewProcessorFromDescription("SeedProcessors TerminalDisplay");
        if (!producer || !display) {
            state.SkipWithError("built-in processors missing");
            return;
        }
        pipeline->AddProcessor(producer, true);
        pipeline->AddProcessor(display, true);
        pipeline->AddLink(producer->OutputPortNumber(0), display->InputPortNumber(0), true);
        placed.push_back(producer);
        placed.push_back(display);
    }
    view->setPipeline(pipeline);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const int pair = static_cast<int>(i / 2), column = pair % 5, row = pair / 5;
        placed[i]->VisualRepresentation().MoveTo(20 + column * 250 + (i % 2) * 120, 30 + row * 160);
    }
    view->UpdateContentSize();
    frame->Show();
    auto pump = [](double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            wxTheApp->Yield(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    pump(0.5);
    if (!pipeline->Run()) {
        state.SkipWithError("the pipeline did not start");
        return;
    }
    double perSecond = 0;
    for (auto _ : state) {
        pump(0.5);
        const unsigned long before = view->NumberOfPaints();
        const auto start = std::chrono::steady_clock::now();
        pump(2.0);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        perSecond = (view->NumberOfPaints() - before) / seconds;
        state.SetIterationTime(seconds);
    }
    pipeline->Stop();
    frame->Destroy();
    pump(0.1);
    Zel::MainSystem()->DeletePipeline(pipeline);
    state.counters["repaints_per_s"] = perSecond;
    state.counters["target"] = 30;
    state.counters["ratio"] = perSecond / 30;
}
BENCHMARK(BM_RepaintsWith50ProcessorsRunning)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return ZelBench::RunWithRatios(
        argc, argv,
        {{"BM_StartUpToFirstWindow_TamsoStudio/iterations:3/manual_time",
          "BM_StartUpToFirstWindow_MinimalWx/iterations:3/manual_time"}},
        "editor / minimal wx program, launch to first window mapped");
}
