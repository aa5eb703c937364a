// Remote calls over loopback: the round-trip latency of one small call, and
// the throughput of 1 MB framed payloads, beside plain blocking socket
// send/recv of the same bytes.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "IpcLibrary.h"
#include "RpcLibrary.h"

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

}  // namespace
