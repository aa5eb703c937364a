// Open-to-shown time of the dialog server: from spawning Formwell to its
// window being mapped on the X server, beside the message-box helper (the
// other small wx program the core starts) in the same run. Needs an X
// display (run under xvfb-run). Goal: under 300 ms.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "MapWatch.h"
#include "RatioReporter.h"

extern char** environ;

namespace {

pid_t Spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

// argvOf(title) starts a program that shows a window (named title, where
// the program takes a title); timed to the map of its first window.
template <typename ArgvOf>
void OpenToShown(benchmark::State& state, ArgvOf argvOf) {
    ZelBench::MapWatch& watch = ZelBench::MapWatch::Shared();
    if (!watch.IsOpen()) {
        state.SkipWithError("no X display");
        return;
    }
    char home[] = "/tmp/zel-formwell-bench-XXXXXX";
    if (mkdtemp(home)) setenv("HOME", home, 1);  // the exchange folder goes there
    int run = 0;
    for (auto _ : state) {
        const std::string title = "ZelOpen" + std::to_string(getpid()) + "x" + std::to_string(++run);
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = Spawn(argvOf(title));
        auto shown = start;
        const bool mapped = pid > 0 && watch.WaitFirstWindowOf(pid, shown);
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (!mapped) {
            state.SkipWithError("the window did not map");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
    }
    const std::string exchange = std::string(home) + "/.DialogBoxesServer";
    rmdir(exchange.c_str());
    rmdir(home);
}

void BM_FormwellLinkSettings(benchmark::State& state) {
#ifdef ZEL_FORMWELL_PATH
    OpenToShown(state, [](const std::string& title) {
        return std::vector<std::string>{ZEL_FORMWELL_PATH, "LinkSettingDialog", "-1", title};
    });
#else
    state.SkipWithError("built without the GUI");
#endif
}

void BM_MessageBoxHelper(benchmark::State& state) {
#ifdef ZEL_MESSAGEBOX_PATH
    OpenToShown(state, [](const std::string& title) {
        return std::vector<std::string>{ZEL_MESSAGEBOX_PATH, "0", title, "Text"};
    });
#else
    state.SkipWithError("built without the GUI");
#endif
}

}  // namespace

BENCHMARK(BM_FormwellLinkSettings)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_MessageBoxHelper)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv) {
    return ZelBench::RunWithRatios(
        argc, argv,
        {{"BM_FormwellLinkSettings/iterations:20/manual_time", "BM_MessageBoxHelper/iterations:20/manual_time"}},
        "Formwell / message-box helper, open to shown");
}
