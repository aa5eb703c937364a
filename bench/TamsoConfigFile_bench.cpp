// The editor's configuration file written by several editors at once: the
// time of one write (a value set, then Flush, as Apply does) by our
// configuration (read, merge and replace under the folder's lock, the new
// file on the disk before it is renamed) beside the code before (wx's own
// whole-file write), alone and with other editor processes writing the same
// file, flat out or at 50 writes a second each (an open-loop load). In the
// same run: the longest write, and the share of the writers' keys whose
// last value the file lost.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <wx/fileconf.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "RatioReporter.h"
#include "TamsoUserDefaultsConfig.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A fresh folder under /tmp for one benchmark's file, removed with it.
class Scratch {
public:
    Scratch() {
        char name[] = "/tmp/tamso-config-bench-XXXXXX";
        if (mkdtemp(name)) m_path = name;
    }
    ~Scratch() {
        if (m_path.empty()) return;
        const pid_t pid = fork();
        if (pid == 0) {
            execlp("rm", "rm", "-rf", m_path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid > 0) waitpid(pid, nullptr, 0);
    }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

enum class Code { eBefore, eNow };

// Each writer sets key after key of its own group, in turn among these.
constexpr long kKeys = 16;

std::unique_ptr<wxFileConfig> Open(Code code, const std::string& file) {
    if (code == Code::eNow) return std::make_unique<TamsoUserDefaultsConfig>(file);
    return std::make_unique<wxFileConfig>("TamsoStudio", "", wxString::FromUTF8(file), "", wxCONFIG_USE_LOCAL_FILE);
}

// An editor's file of some size: the preferences and a few window places.
std::string StartingText() {
    std::string text = "CpuUsedAggressiveness=100\nLinkSizeLimit=2\nLinkIoTimeOut=1000\n";
    for (int i = 0; i < 8; ++i)
        text += "[Persistent_Options/Window/Panel" + std::to_string(i) +
                "]\nx=10\ny=20\nw=320\nh=240\nMaximized=0\nIconized=0\n";
    return text;
}

// Another editor, in a process of its own, setting a key of its own group
// and writing it, again and again: flat out (perSecond 0) or at a steady
// rate.
// Ends when its stop pipe closes, leaving the count it set beside the file.
pid_t StartPeer(Code code, const std::string& file, int id, int perSecond, const int stop[2]) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    close(stop[1]);
    {
        wxLogNull quiet;
        std::unique_ptr<wxFileConfig> config = Open(code, file);
        const auto period = perSecond ? std::chrono::microseconds(1000000 / perSecond) : std::chrono::microseconds(0);
        auto next = std::chrono::steady_clock::now();
        long n = 0;
        char byte;
        while (read(stop[0], &byte, 1) < 0 && errno == EAGAIN) {
            config->Write(wxString::Format("/Peer%d/Key%ld", id, n % kKeys), n);
            ++n;
            config->Flush();
            if (perSecond) std::this_thread::sleep_until(next += period);
        }
        WriteFile(file + ".count" + std::to_string(id), std::to_string(n));
        config.reset();
    }
    _exit(0);
}

// The keys of a group that the file holds with the last value a writer of
// count writes set, of kKeys.
long KeysKept(const std::string& file, const wxString& group, long count) {
    const std::string text = ReadFile(file);
    wxMemoryInputStream in(text.data(), text.size());
    wxLogNull quiet;
    wxFileConfig stored(in);
    long kept = 0;
    for (long key = 0; key < std::min(count, kKeys); ++key) {
        long value = -1;
        const long last = (count - 1 - key) / kKeys * kKeys + key;
        kept += stored.Read(group + wxString::Format("/Key%ld", key), &value) && value == last;
    }
    return kept;
}

void WriteBesidePeers(benchmark::State& state, Code code) {
    const int peers = int(state.range(0)), perSecond = int(state.range(1));
    const Scratch folder;
    const std::string file = folder.File("TamsoStudio.conf");
    WriteFile(file, StartingText());
    int stop[2];
    if (pipe(stop) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    fcntl(stop[0], F_SETFL, O_NONBLOCK);
    std::vector<pid_t> started;
    for (int id = 0; id < peers; ++id) started.push_back(StartPeer(code, file, id, perSecond, stop));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    long n = 0;
    double longest = 0;
    {
        wxLogNull quiet;
        std::unique_ptr<wxFileConfig> config = Open(code, file);
        for (auto _ : state) {
            const auto begin = std::chrono::steady_clock::now();
            config->Write(wxString::Format("/Ours/Key%ld", n % kKeys), n);
            config->Flush();
            ++n;
            longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
        }
        close(stop[1]);
        for (pid_t pid : started) waitpid(pid, nullptr, 0);
        close(stop[0]);
    }
    long set = std::min(n, kKeys), kept = KeysKept(file, "/Ours", n);
    for (int id = 0; id < peers; ++id) {
        const long count = std::atol(ReadFile(file + ".count" + std::to_string(id)).c_str());
        set += std::min(count, kKeys);
        kept += KeysKept(file, wxString::Format("/Peer%d", id), count);
    }
    state.counters["longest_ms"] = longest;
    state.counters["lost_%"] = set ? 100.0 * double(set - kept) / double(set) : 0.0;
}

void BM_ConfigWriteBefore(benchmark::State& state) { WriteBesidePeers(state, Code::eBefore); }
void BM_ConfigWriteNow(benchmark::State& state) { WriteBesidePeers(state, Code::eNow); }

// {peers, writes a second each (0: flat out)}
void Loads(benchmark::internal::Benchmark* b) {
    b->ArgNames({"peers", "per_s"})->Args({0, 0})->Args({1, 0})->Args({3, 0})->Args({3, 50})->Args({7, 50});
    b->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
}
BENCHMARK(BM_ConfigWriteBefore)->Apply(Loads);
BENCHMARK(BM_ConfigWriteNow)->Apply(Loads);

}  // namespace

int main(int argc, char** argv) {
    wxInitializer wx;
    ZelBench::Pairs pairs;
    for (const char* args : {"peers:0/per_s:0", "peers:1/per_s:0", "peers:3/per_s:0", "peers:3/per_s:50",
                             "peers:7/per_s:50"})
        pairs.push_back({std::string("BM_ConfigWriteNow/") + args + "/min_time:2.000/real_time",
                         std::string("BM_ConfigWriteBefore/") + args + "/min_time:2.000/real_time"});
    return ZelBench::RunWithRatios(argc, argv, pairs, "ours / the code before, one write");
}
