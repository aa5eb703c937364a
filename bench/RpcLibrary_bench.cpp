// Remote calls over loopback: the round-trip latency of one small call, and
// the throughput of 1 MB framed payloads, beside plain blocking socket
// send/recv of the same bytes; and the time honest clients wait for their
// service beside an open-loop flood of connects, on a server short of
// descriptors, beside the code before when its program is given.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "IpcLibrary.h"
#include "RatioReporter.h"
#include "RpcLibrary.h"
#include "ServiceFlood.h"

extern char** environ;

namespace {

class Echo : public RpcLibrary::Interface {
public:
    Echo() = default;
    explicit Echo(RpcLibrary::Client& client) : Interface(client) {}
    const char* Name() override { return "Echo"; }
    Interface* Clone() override { return new Echo; }
    void InvokeMethod(const char*, RpcLibrary::ParameterDecoder& in, RpcLibrary::ParameterEncoder& out) override {
        int value = 0;
        in.Read(0, value);
        out.WriteReturn(value);
    }
    int Call(int value) {
        int result = -1;
        Interface::Call(
            "Echo", 1, [&](RpcLibrary::ParameterEncoder& p) { p.Write(0, value); },
            [&](RpcLibrary::ParameterDecoder& d) { d.ReadReturn(result); });
        return result;
    }
};

void WaitForPort(IpcLibrary::Listener& listener) {
    while (listener.BoundPort() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void BM_RpcCallRoundTrip(benchmark::State& state) {
    RpcLibrary::Server server(0);
    server.RegisterService(new RpcLibrary::Service(new Echo), true);
    server.Run();
    WaitForPort(server.GetListener());
    RpcLibrary::Client client;
    Echo* echo = client.AquireRemoteInterface<Echo>("127.0.0.1", server.BoundPort(), 5000);
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(echo->Call(++i));
    state.SetItemsProcessed(state.iterations());
}

constexpr size_t kPayload = 1 << 20;

// Counts the bytes of every frame it receives.
class Sink : public IpcLibrary::Worker<IpcLibrary::Connection> {
public:
    ~Sink() override { Quit(); }
    void OnDataArrived(IpcLibrary::Connection& connection, unsigned int length) override {
        if (!connection.ReadExactly(m_buffer.data(), length)) throw -1;
        received += length;
    }
    std::atomic<size_t> received{0};

private:
    std::string m_buffer = std::string(kPayload, '\0');
};

class SinkServer : public IpcLibrary::ListenerWorker<Sink> {
public:
    SinkServer() { m_listener.SetPort(0); }
    ~SinkServer() override { Quit(); }
    void OnNewConnection(IpcLibrary::Listener&, IpcLibrary::Connection* connection) override {
        Sink* sink = new Sink;
        sink->SetConnection(connection, true);
        AddNewConnectionWorker(sink);
        last = sink;
    }
    std::atomic<Sink*> last{nullptr};
};

void BM_FramedPayload1MB(benchmark::State& state) {
    SinkServer server;
    server.Run();
    WaitForPort(server.GetListener());
    IpcLibrary::Caller caller;
    caller.ConnectTo("127.0.0.1", server.GetListener().BoundPort());
    while (!server.last) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string payload(kPayload, 'p');
    unsigned char header[8];
    IpcLibrary::EncodeFrameHeader(static_cast<uint32_t>(kPayload), header);
    size_t sent = 0;
    for (auto _ : state) {
        caller.Write(reinterpret_cast<const char*>(header), sizeof header);
        caller.Write(payload.data(), payload.size());
        sent += kPayload;
    }
    while (server.last.load()->received < sent) std::this_thread::yield();
    state.SetBytesProcessed(static_cast<int64_t>(sent));
}

// The peer: plain blocking sockets, no framing, no monitor thread.
void BM_PlainSocketPayload1MB(benchmark::State& state) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    socklen_t size = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int server = accept(listener, nullptr, nullptr);
    std::atomic<size_t> received{0};
    std::thread reader([&] {
        std::string buffer(kPayload, '\0');
        ssize_t n;
        while ((n = recv(server, &buffer[0], buffer.size(), 0)) > 0) received += static_cast<size_t>(n);
    });
    const std::string payload(kPayload, 'p');
    size_t sent = 0;
    for (auto _ : state) {
        size_t done = 0;
        while (done < payload.size()) {
            const ssize_t n = send(client, payload.data() + done, payload.size() - done, MSG_NOSIGNAL);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        sent += kPayload;
    }
    while (received < sent) std::this_thread::yield();
    shutdown(client, SHUT_RDWR);
    reader.join();
    close(client);
    close(server);
    close(listener);
    state.SetBytesProcessed(static_cast<int64_t>(sent));
}

BENCHMARK(BM_RpcCallRoundTrip)->UseRealTime();
BENCHMARK(BM_FramedPayload1MB)->UseRealTime();
BENCHMARK(BM_PlainSocketPayload1MB)->UseRealTime();

#ifdef ZEL_RPC_SERVER_WITH_FEW_DESCRIPTORS
// The Calculator server program the tests run under a lowered descriptor
// limit ("port P" on its standard output, then its traces), in a process
// of its own from construction to destruction.
class ServerProcess {
public:
    ServerProcess(const char* program, int limit) {
        char path[] = "/tmp/zel-rpc-bench-XXXXXX";
        const int output = mkstemp(path);
        if (output < 0) return;
        m_output = path;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const std::string limitText = std::to_string(limit);
        char* argv[] = {const_cast<char*>(program), const_cast<char*>(limitText.c_str()), nullptr};
        if (posix_spawn(&m_pid, program, &actions, nullptr, argv, environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(output);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_pid > 0 && m_port == 0 && std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(m_output);
            std::string line;
            while (std::getline(in, line))
                if (sscanf(line.c_str(), "port %d", &m_port) == 1) break;
            if (m_port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~ServerProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (waitpid(m_pid, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    kill(m_pid, SIGKILL);
                    waitpid(m_pid, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (!m_output.empty()) unlink(m_output.c_str());
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    int Port() const { return m_port; }  // 0: it does not serve

private:
    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_output;
};

constexpr int kDescriptorLimit = 46;  // within the server's reserve from the start
constexpr int kHonestClients = 4;
constexpr auto kAskEvery = std::chrono::milliseconds(50);
constexpr auto kFloodFor = std::chrono::seconds(3);

// Honest clients beside an open-loop flood of rate connects a second, each
// silent or sending 55 of a request's 56 bytes, on the server of program:
// each client asks for a service every 50 ms and is timed from its connect
// to its answer. Manual time: the median answer; counters: the 90th
// percentile, the longest, the asks not granted and the flood's connects.
void BM_HonestClientsBesideAFlood(benchmark::State& state, const char* program, bool partial, unsigned rate) {
    for (auto _ : state) {
        ServerProcess server(program, kDescriptorLimit);
        if (server.Port() == 0) {
            state.SkipWithError("the server did not start");
            return;
        }
        unsigned char record[RpcLibrary::kServiceRecordSize];
        RpcLibrary::EncodeServiceRecord(-1, "Calculator", record);
        const std::string first = partial ? std::string(reinterpret_cast<char*>(record), sizeof record - 1) : "";
        std::mutex lock;
        std::vector<double> ms;
        int notGranted = 0;
        unsigned connects = 0;
        {
            ZelTest::OpenLoopFlood flood(server.Port(), rate, first);
            const auto start = std::chrono::steady_clock::now();
            std::vector<std::thread> clients;
            for (int c = 0; c < kHonestClients; ++c)
                clients.emplace_back([&, c] {
                    // Staggered, so the asks come evenly; one that comes late
                    // is followed at once by those it held up.
                    auto next = start + kAskEvery * c / kHonestClients;
                    for (; std::chrono::steady_clock::now() < start + kFloodFor; next += kAskEvery) {
                        std::this_thread::sleep_until(next);
                        const ZelTest::ServiceAnswer answer = ZelTest::AskForService(server.Port(), "Calculator", 5000);
                        std::lock_guard<std::mutex> guard(lock);
                        ms.push_back(answer.ms);
                        if (answer.outcome != ZelTest::ServiceAnswer::eGranted) ++notGranted;
                    }
                });
            for (std::thread& each : clients) each.join();
            connects = flood.Started();
        }
        const double median = ZelTest::Percentile(ms, 0.5);
        state.SetIterationTime(median / 1000);
        state.counters["median_ms"] = median;
        state.counters["p90_ms"] = ZelTest::Percentile(ms, 0.9);
        state.counters["max_ms"] = ZelTest::Percentile(ms, 1);
        state.counters["asks"] = static_cast<double>(ms.size());
        state.counters["not_granted"] = notGranted;
        state.counters["flood_connects"] = connects;
    }
}
#endif

}  // namespace

// The flood benchmarks run against the server built here ("after") and,
// when ZEL_RPC_SERVER_BEFORE names the same program built from the code
// before (e.g. from `git archive` of the previous commit), against that one
// too, each pair one after the other in the same run.
int main(int argc, char** argv) {
    ZelBench::Pairs pairs;
#ifdef ZEL_RPC_SERVER_WITH_FEW_DESCRIPTORS
    const char* before = std::getenv("ZEL_RPC_SERVER_BEFORE");
    for (bool partial : {false, true}) {
        for (unsigned rate : {1000u, 3000u}) {
            const std::string name = std::string("BM_HonestClientsBesideAFlood/") + (partial ? "55-byte" : "silent") +
                                     "/" + std::to_string(rate) + "cps";
            std::vector<std::pair<std::string, const char*>> servers = {{"after", ZEL_RPC_SERVER_WITH_FEW_DESCRIPTORS}};
            if (before && *before) servers.emplace_back("before", before);
            for (const auto& server : servers)
                benchmark::RegisterBenchmark((name + "/" + server.first).c_str(), BM_HonestClientsBesideAFlood,
                                             server.second, partial, rate)
                    ->Iterations(1)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            pairs.emplace_back(name + "/before/iterations:1/manual_time", name + "/after/iterations:1/manual_time");
        }
    }
#endif
    return ZelBench::RunWithRatios(argc, argv, pairs, "median answer beside the flood, before / after");
}
