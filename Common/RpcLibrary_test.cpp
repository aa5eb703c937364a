// zel-test-labels: threads
#include "RpcLibrary.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <arpa/inet.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "CapturingOutput.h"
#include "Eventually.h"
#include "Loopback.h"
#include "GuiDriving.h"
#include "NoFreeDescriptor.h"
#include "RpcCalculator.h"
#include "ServiceFlood.h"
#include "TemporaryHome.h"

namespace {

using RpcLibrary::ParameterDecoder;
using RpcLibrary::ParameterEncoder;

using ZelTest::Eventually;

using ZelTest::Calculator;

// An interface the server does not offer.
class Stranger : public Calculator {
public:
    using Calculator::Calculator;
    const char* Name() override { return "Stranger"; }
};

// Keeps the status lines instead of printing them.
class RecordingMonitor : public RpcLibrary::UiMonitor {
public:
    void Update(RpcLibrary::Server& server) override {
        const std::string text = StatusText(server);
        std::lock_guard<std::mutex> guard(lock);
        last = text;
    }
    std::string Last() {
        std::lock_guard<std::mutex> guard(lock);
        return last;
    }
    std::mutex lock;
    std::string last;
};

class TestServer : public RpcLibrary::Server {
public:
    TestServer() : RpcLibrary::Server(0) {
        RegisterService(new RpcLibrary::Service(new Calculator), true);
    }
    // Stopped before the server's own part goes: connections still queued
    // must not reach a handler of an object half destroyed.
    ~TestServer() override { Quit(); }
    int Start() {
        EXPECT_TRUE(Run());
        EXPECT_TRUE(Eventually([&] { return BoundPort() != 0; }));
        return BoundPort();
    }
};

std::string ErrorText(const std::function<void()>& action) {
    try {
        action();
    } catch (const Debug::ErrorReport& report) {
        return report.Text();
    }
    return "";
}

// The words every refusal of a service request reaches a client with: the
// record the wire has for it (id -1) does not tell the reasons apart.
std::string Refused(const char* name) {
    return std::string("fail -> The server refused the service ") + name +
           ": it does not provide it, or it cannot take another client now";
}

TEST(ServiceRecord, LayoutAndNameBounds) {
    unsigned char record[56];
    ASSERT_TRUE(RpcLibrary::EncodeServiceRecord(-1, "Calculator", record));
    EXPECT_EQ(record[0], 0xFF);
    EXPECT_EQ(record[3], 0xFF);
    EXPECT_EQ(memcmp(record + 4, "Calculator\0", 11), 0);
    ASSERT_TRUE(RpcLibrary::EncodeServiceRecord(0x01020304, "", record));
    EXPECT_EQ(record[0], 0x04);  // little-endian, unlike the frame header
    EXPECT_EQ(record[3], 0x01);

    const std::string longest(51, 'n');
    EXPECT_TRUE(RpcLibrary::EncodeServiceRecord(1, longest.c_str(), record));
    EXPECT_FALSE(RpcLibrary::EncodeServiceRecord(1, (longest + "x").c_str(), record));

    // A record from the wire with no terminator is cut at byte 51.
    memset(record, 'z', sizeof record);
    int id = 0;
    std::string name;
    RpcLibrary::DecodeServiceRecord(record, &id, &name);
    EXPECT_EQ(name, std::string(51, 'z'));
}

TEST(Rpc, CallsRoundTripWithAClonePerConnection) {
    ZelTest::CaptureTrace capture;
    TestServer server;
    auto* monitor = new RecordingMonitor;
    server.AttachMonitor(monitor);
    const int port = server.Start();

    RpcLibrary::Client first;
    Calculator* calc = first.AquireRemoteInterface<Calculator>("127.0.0.1", port, 5000);
    ASSERT_NE(calc, nullptr);
    EXPECT_TRUE(calc->IsAlive());
    EXPECT_TRUE(capture.Contains("Trace -> Calculator 0\n\n"));
    EXPECT_EQ(calc->Add(2, 40), 42);
    EXPECT_EQ(calc->Add(-5, 3), -2);
    EXPECT_EQ(calc->Concat("a<b>&\"c", " d"), "a<b>&\"c d");
    EXPECT_EQ(calc->Count(), 1);
    EXPECT_EQ(calc->Count(), 2);

    // A connected client hands back its interface and begins nothing new.
    EXPECT_EQ(first.AquireRemoteInterface<Calculator>("127.0.0.1", port, 5000), calc);
    EXPECT_TRUE(capture.Contains("AquireRemoteInterface, This RpcLibrary::Client has already an interface binded"));
    EXPECT_EQ(server.NumberOfConnectionWorker(), 1u);

    RpcLibrary::Client second;
    Calculator* other = second.AquireRemoteInterface<Calculator>("127.0.0.1", port, 5000);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(capture.Contains("Trace -> Calculator 1\n\n"));
    EXPECT_EQ(other->Count(), 1);  // its own clone
    EXPECT_EQ(calc->Count(), 3);
    EXPECT_TRUE(Eventually([&] { return monitor->Last().find("1 -> Calculator Active 127.0.0.1\n") != std::string::npos; }));

    // End of service: no reply, the service turns "Dead".
    calc->Release();
    EXPECT_FALSE(calc->IsAlive());
    EXPECT_TRUE(first.IsServiceEnded());
    EXPECT_TRUE(Eventually([&] {
        return monitor->Last() == "Number Of Connection 2\n0 -> Calculator Dead 127.0.0.1\n1 -> Calculator Active 127.0.0.1\n";
    })) << monitor->Last();
    // A dead client fails cleanly.
    EXPECT_NE(ErrorText([&] { calc->Add(1, 1); }).find("RpcLibrary::Client::RequestRemoteCall fail -> "), std::string::npos);

    // Ids start again at 0 after SetListenOnPort.
    server.Quit();
    server.SetListenOnPort(0);
    const int again = server.Start();
    RpcLibrary::Client third;
    capture.Clear();
    ASSERT_NE(third.AquireRemoteInterface<Calculator>("127.0.0.1", again, 5000), nullptr);
    EXPECT_TRUE(capture.Contains("Trace -> Calculator 0\n\n"));
}

TEST(Rpc, UnknownInterfaceIsRefused) {
    ZelTest::CaptureTrace capture;
    TestServer server;
    const int port = server.Start();
    RpcLibrary::Client client;
    const std::string text =
        ErrorText([&] { client.AquireRemoteInterface<Stranger>("127.0.0.1", port, 5000); });
    EXPECT_NE(text.find("[RpcLibrary::Client::RequestService(127.0.0.1, " + std::to_string(port) + ") " +
                        Refused("Stranger") + "][File-Common/RpcLibrary][Line-266]"),
              std::string::npos)
        << text;
    EXPECT_EQ(client.GetInterface(), nullptr);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_TRUE(Eventually([&] { return capture.Contains("Can't find Service name Stranger"); }));
    EXPECT_TRUE(capture.Contains("Trace -> RpcLibrary::Server error while etablishing connection -> Can't find Service name Stranger\n"));

    // Nobody listening: the connection error is reported the same way.
    server.Quit();
    RpcLibrary::Client late;
    EXPECT_NE(ErrorText([&] { late.AquireRemoteInterface<Calculator>("127.0.0.1", port, 1000); }).find("fail -> FAIL TO CONNECT"),
              std::string::npos);
}

TEST(Rpc, ANameFromAPeerCannotForgeATraceLine) {
    // A service name with a newline and then a line made to read as the
    // server's own: on both sides the name stays inside the line that
    // names it.
    const std::string forged = "Trace -> RpcLibrary::Server granted 7";
    const std::string name = "Calculator\n" + forged;
    const auto linesForged = [&](const std::string& text) { return ZelTest::LinesBeginningWith(text, forged); };
    unsigned char record[56];
    ASSERT_TRUE(RpcLibrary::EncodeServiceRecord(-1, name.c_str(), record));
    {
        SCOPED_TRACE("a client asks the server for it");
        ZelTest::CaptureTrace capture;
        TestServer server;
        const int port = server.Start();
        IpcLibrary::Caller peer;
        peer.ConnectTo("127.0.0.1", port);
        peer.Write(reinterpret_cast<const char*>(record), sizeof record);
        unsigned char answer[56];
        ASSERT_EQ(IpcLibrary::TimedReader(peer, 5000).Read(answer, sizeof answer), IpcLibrary::TimedReader::eDone);
        ASSERT_TRUE(Eventually([&] { return capture.Contains("Can't find Service name Calculator"); }));
        EXPECT_EQ(linesForged(capture.Text()), 0) << capture.Text();
        EXPECT_TRUE(capture.Contains("Can't find Service name Calculator\\n" + forged + "\n")) << capture.Text();
    }
    {
        SCOPED_TRACE("a server grants it to a client");
        ZelTest::CaptureTrace capture;
        IpcLibrary::Listener listener;
        listener.ListenOnPort(0, 1);
        std::thread granting([&] {
            std::unique_ptr<IpcLibrary::Connection> connection(listener.Accept());
            unsigned char request[56], grant[56];
            connection->ReadExactly(reinterpret_cast<char*>(request), sizeof request);
            RpcLibrary::EncodeServiceRecord(0, name.c_str(), grant);
            connection->Write(reinterpret_cast<const char*>(grant), sizeof grant);
            connection->ReadExactly(reinterpret_cast<char*>(request), 1);  // until the client goes
        });
        {
            RpcLibrary::Client client;
            EXPECT_NE(client.AquireRemoteInterface<Calculator>("127.0.0.1", listener.BoundPort(), 5000), nullptr);
        }
        granting.join();
        EXPECT_TRUE(capture.Contains("Calculator\\n" + forged + " 0")) << capture.Text();
        EXPECT_EQ(linesForged(capture.Text()), 0) << capture.Text();
    }
}

TEST(Rpc, RequestTimeOutClosesTheConnection) {
    TestServer server;
    const int port = server.Start();
    RpcLibrary::Client client;
    Calculator* calc = client.AquireRemoteInterface<Calculator>("127.0.0.1", port, 5000);
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(calc->Sleep(150), 150);  // time-out 0 waits without limit
    client.SetRequestTimeOut(50);
    const std::string text = ErrorText([&] { calc->Sleep(400); });
    EXPECT_NE(text.find("RpcLibrary::Client::RequestRemoteCall fail -> RpcLibrary::Client::RequestRemoteCall timeout "
                        "while waiting for reply from server][File-Common/RpcLibrary][Line-307]"),
              std::string::npos)
        << text;
    EXPECT_FALSE(calc->IsAlive());
    // The late reply can never answer this call.
    EXPECT_NE(ErrorText([&] { calc->Add(1, 2); }), "");
}

TEST(Rpc, ServiceEndsOnAFailingMethod) {
    ZelTest::CaptureTrace capture;
    TestServer server;
    const int port = server.Start();
    RpcLibrary::Client client;
    Calculator* calc = client.AquireRemoteInterface<Calculator>("127.0.0.1", port, 5000);
    ASSERT_NE(calc, nullptr);
    client.SetRequestTimeOut(5000);
    EXPECT_NE(ErrorText([&] { calc->Unknown(); }), "");
    EXPECT_TRUE(capture.Contains("RpcLibrary::Service::OnDataArrived: service exception: no such method\n"));
}

// Speaks to a server with raw frames.
struct RawPeer : IpcLibrary::Caller {
    // A receive buffer of receiveBuffer bytes when not 0; the record must
    // come within recordTime ms (0: no limit).
    RawPeer(int port, const char* name, int receiveBuffer = 0, unsigned recordTime = 0) {
        if (receiveBuffer) setsockopt(Socket(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        ConnectTo("127.0.0.1", port);
        unsigned char record[56];
        RpcLibrary::EncodeServiceRecord(-1, name, record);
        Write(reinterpret_cast<char*>(record), sizeof record);
        if (IpcLibrary::TimedReader(*this, recordTime).Read(record, sizeof record) != IpcLibrary::TimedReader::eDone)
            throw "no record";
        RpcLibrary::DecodeServiceRecord(record, &id, &echoed);
    }
    void Send(const std::string& bytes) { Write(bytes.data(), bytes.size()); }
    int id = 0;
    std::string echoed;
};

std::string Frame(const std::string& payload) {
    unsigned char header[8];
    IpcLibrary::EncodeFrameHeader(static_cast<uint32_t>(payload.size()), header);
    return std::string(reinterpret_cast<char*>(header), 8) + payload;
}

TEST(Rpc, BadCallDocumentsEndTheService) {
    struct Case {
        const char* name;
        std::string bytes;
        bool closeAfter;
        const char* trace;
    };
    const Case cases[] = {
        {"not xml", Frame("this is <not xml"), false, "service exception: Parse XML error"},
        {"short", Frame(std::string(100, ' ')).substr(0, 20), true,
         "service exception: Read Error, reason: client disconnected: the peer 127.0.0.1 closed the connection in "
         "the middle of a frame (12 of 100 document bytes)\n"},
        {"no method", Frame("<?xml version=\"1.0\"?>\n<Archive Name=\"RpcLibrary\">\n</Archive>\n"), false,
         "service exception: Call document without Method"},
    };
    for (const Case& c : cases) {
        ZelTest::CaptureTrace capture;
        TestServer server;
        auto* monitor = new RecordingMonitor;
        server.AttachMonitor(monitor);
        RawPeer peer(server.Start(), "Calculator");
        EXPECT_EQ(peer.id, 0) << c.name;
        EXPECT_EQ(peer.echoed, "Calculator") << c.name;
        peer.Send(c.bytes);
        if (c.closeAfter) peer.Shutdown();
        EXPECT_TRUE(Eventually([&] { return monitor->Last().find("Dead") != std::string::npos; })) << c.name;
        EXPECT_TRUE(Eventually([&] { return capture.Contains(c.trace); })) << c.name << "\n" << capture.Text();
        char b;
        if (!c.closeAfter) {
            EXPECT_EQ(peer.Read(&b, 1), 0u) << c.name;  // closed without a reply
        }
    }
}

TEST(Rpc, EndOfServiceMessageGetsNoReply) {
    TestServer server;
    auto* monitor = new RecordingMonitor;
    server.AttachMonitor(monitor);
    RawPeer peer(server.Start(), "Calculator");
    const unsigned char end[16] = {0, 0, 0, 8, 0xAD, 0xDE, 0xED, 0xFE, 0, 0, 0, 0, 0xAD, 0xDE, 0xED, 0xFE};
    peer.Write(reinterpret_cast<const char*>(end), sizeof end);
    char b;
    EXPECT_EQ(peer.Read(&b, 1), 0u);
    EXPECT_TRUE(Eventually([&] { return monitor->Last() == "Number Of Connection 1\n0 -> Calculator Dead 127.0.0.1\n"; }))
        << monitor->Last();
}

TEST(Rpc, AReplacedMonitorIsNotUsedByRunningServices) {
    TestServer server;
    server.AttachMonitor(new RecordingMonitor);
    RawPeer peer(server.Start(), "Calculator");
    auto* second = new RecordingMonitor;
    server.AttachMonitor(second);  // the service of peer was started with the first
    const unsigned char end[16] = {0, 0, 0, 8, 0xAD, 0xDE, 0xED, 0xFE, 0, 0, 0, 0, 0xAD, 0xDE, 0xED, 0xFE};
    peer.Write(reinterpret_cast<const char*>(end), sizeof end);
    EXPECT_TRUE(Eventually([&] { return second->Last() == "Number Of Connection 1\n0 -> Calculator Dead 127.0.0.1\n"; }))
        << second->Last();
}

TEST(Rpc, IdlePeersDoNotHoldUpOthers) {
    // A flood of peers that connect and stay silent, from the start or after
    // the first bytes of a request; good clients are answered all the same,
    // well within their reply time-out.
    ZelTest::CaptureTrace capture;
    TestServer server;
    const int port = server.Start();
    std::vector<std::unique_ptr<IpcLibrary::Caller>> idle;
    for (int i = 0; i < 20; ++i) {
        idle.emplace_back(new IpcLibrary::Caller);
        idle.back()->ConnectTo("127.0.0.1", port);
        if (i % 2) idle.back()->Write("Calc", 4);
    }
    for (int i = 0; i < 3; ++i) {
        RpcLibrary::Client client;
        const std::string error = ErrorText([&] {
            Calculator* calc = client.AquireRemoteInterface<Calculator>("127.0.0.1", port, 2000);
            ASSERT_NE(calc, nullptr);
            EXPECT_EQ(calc->Add(i, 1), i + 1);
        });
        EXPECT_EQ(error, "") << i;
    }
    // The idle ones are dropped after their five seconds.
    EXPECT_TRUE(Eventually([&] { return capture.Contains("error while etablishing connection -> No service request within 5 s"); }));
    char byte;
    EXPECT_EQ(idle.front()->Read(&byte, 1), 0u);
}

// Heap bytes in use, mapped blocks included (glibc's count; builds with a
// sanitizer's allocator see little of it, which only makes the check loose).
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Peers granted a service that send a frame header claiming 64 MiB and a
// few bytes of it, then go silent.
std::vector<std::unique_ptr<RawPeer>> StalledPeers(int port, int n) {
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < n; ++i) {
        peers.emplace_back(new RawPeer(port, "Calculator"));
        unsigned char header[8];
        IpcLibrary::EncodeFrameHeader(64u << 20, header);
        peers.back()->Send(std::string(reinterpret_cast<char*>(header), 8) + "<?xml version");
    }
    return peers;
}

// True once every service of the server has taken all that reached it.
bool EveryServiceHasReadAll(RpcLibrary::Server& server) {
    bool all = true;
    server.ForEachConnectionWorker([&](size_t, RpcLibrary::Service& service) {
        int unread = 0;
        const int fd = service.GetConnection() ? service.GetConnection()->Socket() : -1;
        if (fd != -1 && (ioctl(fd, FIONREAD, &unread) != 0 || unread != 0)) all = false;
    });
    return all;
}

size_t RunningServices(RpcLibrary::Server& server) {
    size_t n = 0;
    server.ForEachConnectionWorker([&](size_t, RpcLibrary::Service& service) { n += service.IsRunning() ? 1 : 0; });
    return n;
}

TEST(Rpc, AClaimedButUnsentCallReservesLittle) {
    TestServer server;
    server.SetRequestTimeOut(0);  // no limit: they stay while we look
    const int port = server.Start();
    const size_t before = HeapInUse();
    auto stalled = StalledPeers(port, 3);
    ASSERT_TRUE(Eventually([&] { return server.NumberOfConnectionWorker() == 3 && EveryServiceHasReadAll(server); }));
    EXPECT_EQ(RunningServices(server), 3u);
    // Each holds what came, not the 64 MiB it was told of.
    EXPECT_LT(HeapInUse() - before, size_t(8) << 20);

    // A large document still comes whole, its buffer grown as it arrives,
    // and so does its reply.
    RpcLibrary::Client client;
    Calculator* calc = client.AquireRemoteInterface<Calculator>("127.0.0.1", port, 5000);
    ASSERT_NE(calc, nullptr);
    const std::string large(300000, 'a');
    EXPECT_EQ(calc->Concat(large, "b"), large + "b");
}

TEST(Rpc, AStalledCallIsDroppedWithinTheRequestTimeOut) {
    ZelTest::CaptureTrace capture;
    TestServer server;
    server.SetRequestTimeOut(300);
    const int port = server.Start();
    const auto start = std::chrono::steady_clock::now();
    auto stalled = StalledPeers(port, 3);
    // Half a header is a frame that does not come whole either.
    RawPeer halfHeader(port, "Calculator");
    halfHeader.Send(std::string("\0\0\0", 3));

    // A good client is served meanwhile.
    RpcLibrary::Client client;
    Calculator* calc = client.AquireRemoteInterface<Calculator>("127.0.0.1", port, 5000);
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(calc->Add(20, 22), 42);

    // The silent ones are closed, and their threads end.
    for (auto& peer : stalled) {
        ASSERT_TRUE(peer->Wait(IpcLibrary::eWaitRead, 10000));
        char byte;
        EXPECT_EQ(peer->Read(&byte, 1), 0u);
    }
    ASSERT_TRUE(halfHeader.Wait(IpcLibrary::eWaitRead, 10000));
    // A generous bound: the point is that they end, not how fast.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(Eventually([&] { return RunningServices(server) == 1; }));  // the good client's
    EXPECT_EQ(calc->Add(1, 2), 3);
    EXPECT_TRUE(capture.Contains("service exception: Read Error, reason: the call did not come whole within 300 ms"))
        << capture.Text();
    EXPECT_TRUE(capture.Contains("IpcLibrary::Monitor::ReadLoop(void) frame header did not come whole within 300 ms"));
}

TEST(Rpc, ConnectGivesUpWithTheReplyTimeOut) {
    // A server whose queue is full drops the connect; the service request
    // fails within its time-out instead of after the system's retries.
    IpcLibrary::Listener full;
    full.ListenOnPort(0, 0);
    const int port = full.BoundPort();
    IpcLibrary::Caller first;  // fills the queue of one
    first.ConnectTo("127.0.0.1", port);
    std::atomic<bool> done{false};
    std::string error;
    std::thread asking([&] {
        RpcLibrary::Client client;
        error = ErrorText([&] { client.AquireRemoteInterface<Calculator>("127.0.0.1", port, 300); });
        done = true;
    });
    EXPECT_TRUE(Eventually([&] { return done.load(); }, 5000));
    full.Close();  // lets an endless connect end
    asking.join();
    EXPECT_NE(error.find("fail -> FAIL TO CONNECT"), std::string::npos) << error;
}

TEST(Rpc, AServiceWhoseThreadCannotStartIsRefused) {
    ZelTest::CaptureTrace capture;
    TestServer server;
    const int port = server.Start();
    RpcLibrary::Client warmUp;  // the server's own threads run from here on
    ASSERT_NE(warmUp.AquireRemoteInterface<Calculator>("127.0.0.1", port, 5000), nullptr);

    // A default stack larger than any address space: every new thread fails.
    pthread_attr_t saved, huge;
    ASSERT_EQ(pthread_getattr_default_np(&saved), 0);
    ASSERT_EQ(pthread_attr_init(&huge), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&huge, size_t(1) << 50), 0);
    ASSERT_EQ(pthread_setattr_default_np(&huge), 0);
    RpcLibrary::Client client;
    const std::string error = ErrorText([&] { client.AquireRemoteInterface<Calculator>("127.0.0.1", port, 5000); });
    pthread_setattr_default_np(&saved);
    pthread_attr_destroy(&huge);
    pthread_attr_destroy(&saved);

    EXPECT_NE(error.find(Refused("Calculator")), std::string::npos) << error;
    EXPECT_TRUE(Eventually([&] {
        return capture.Contains(
            "Trace -> RpcLibrary::Server error while etablishing connection -> The service's thread cannot start\n");
    }));
    // Threads start again: so do services.
    RpcLibrary::Client later;
    Calculator* calc = later.AquireRemoteInterface<Calculator>("127.0.0.1", port, 5000);
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(calc->Add(2, 3), 5);
}

// A server of our own that answers the service request, then one call with
// a chosen reply.
class FakeServer {
public:
    // closeAfterReply: the server goes as soon as its reply is sent.
    explicit FakeServer(std::string reply, bool closeAfterReply = false) : m_reply(std::move(reply)) {
        m_listener.ListenOnPort(0, 1);
        m_thread = std::thread([this, closeAfterReply] {
            try {
                std::unique_ptr<IpcLibrary::Connection> connection(m_listener.Accept());
                unsigned char record[56];
                if (!connection->ReadExactly(reinterpret_cast<char*>(record), 56)) return;
                record[0] = record[1] = record[2] = record[3] = 0;
                connection->Write(reinterpret_cast<char*>(record), 56);
                unsigned char header[8];
                uint32_t length = 0;
                if (!connection->ReadExactly(reinterpret_cast<char*>(header), 8)) return;
                IpcLibrary::DecodeFrameHeader(header, &length);
                std::string call(length, '\0');
                if (!connection->ReadExactly(&call[0], length)) return;
                connection->Write(m_reply.data(), m_reply.size());
                if (closeAfterReply) return;
                char b;
                connection->Read(&b, 1);  // until the client closes
            } catch (const char*) {
            }
        });
    }
    ~FakeServer() {
        m_thread.join();
    }
    int Port() const { return m_listener.BoundPort(); }

private:
    std::string m_reply;
    IpcLibrary::Listener m_listener;
    std::thread m_thread;
};

std::string ReplyDocument(const char* className, const char* methodName) {
    return std::string("<?xml version=\"1.0\"?>\n<Archive Name=\"RpcLibrary\">\n <Method>\n  <ClassName>") + className +
           "</ClassName>\n  <MethodName>" + methodName +
           "</MethodName>\n  <NumberOfParameter>2</NumberOfParameter>\n  <Parameter>\n   "
           "<Return>7</Return>\n  </Parameter>\n </Method>\n</Archive>\n";
}

TEST(Rpc, BadRepliesAreRefusedAndCloseTheConnection) {
    std::string badMagic = Frame(ReplyDocument("Calculator", "Add"));
    badMagic[5] = 0;
    std::string oversized = Frame("");
    oversized[0] = 0x7F;  // about 2 GB, over the cap
    const std::string document = ReplyDocument("Calculator", "Add");
    struct Case {
        const char* name;
        std::string reply;
        std::string expected;
        bool closes = false;  // the server goes right after its reply
    };
    const Case cases[] = {
        {"good", Frame(ReplyDocument("Calculator", "Add")), ""},
        {"other method", Frame(ReplyDocument("Calculator", "Sub")), "reply does not answer the call"},
        {"other class", Frame(ReplyDocument("Abacus", "Add")), "reply does not answer the call"},
        {"bad magic", badMagic, "invalid header received"},
        {"oversized", oversized, "over the frame length limit"},
        {"not a document", Frame("<<<"), "reply is not a valid document"},
        {"server leaves", "", "connection closed by the server"},
        {"cut short", Frame(ReplyDocument("Calculator", "Add")).substr(0, 20), "timeout"},
        {"server closes in the header", Frame(document).substr(0, 3),
         "fail -> the server closed the connection in the middle of its reply (3 of 8 header bytes)]", true},
        {"server closes in the document", Frame(document).substr(0, 20),
         "fail -> the server closed the connection in the middle of its reply (12 of " +
             std::to_string(document.size()) + " document bytes)]",
         true},
    };
    for (const Case& c : cases) {
        ZelTest::CaptureTrace capture;
        FakeServer fake(c.reply, c.closes);
        RpcLibrary::Client client;
        client.SetRequestTimeOut(10000);
        Calculator* calc = client.AquireRemoteInterface<Calculator>("127.0.0.1", fake.Port(), 5000);
        ASSERT_NE(calc, nullptr) << c.name;
        if (c.expected.empty()) {
            EXPECT_EQ(calc->Add(3, 4), 7) << c.name;
            client.RequestEndService();
            continue;
        }
        if (!c.reply.empty()) {
            if (!strcmp(c.name, "cut short")) client.SetRequestTimeOut(300);  // the rest never comes
            const std::string text = ErrorText([&] { calc->Add(3, 4); });
            EXPECT_NE(text.find(c.expected), std::string::npos) << c.name << ": " << text;
        } else {
            // The fake closes after an empty reply only once the client closes;
            // an empty reply is no reply: the call times out instead.
            client.SetRequestTimeOut(100);
            EXPECT_NE(ErrorText([&] { calc->Add(3, 4); }).find("timeout"), std::string::npos);
        }
        EXPECT_FALSE(client.IsConnected()) << c.name;
    }
}

TEST(Rpc, RegistrationRules) {
    RpcLibrary::Server server(0);
    RpcLibrary::Service first(new Calculator);
    RpcLibrary::Service second(new Calculator);
    server.RegisterService(&first, false);
    server.RegisterService(&second, false);  // same name: ignored, still ours
    server.RegisterService(&first, false);
    RpcLibrary::Service empty;
    ZelTest::CaptureTrace capture;
    try {
        server.RegisterService(&empty, false);
        ADD_FAILURE() << "registered a service without interface";
    } catch (const char* text) {
        EXPECT_STREQ(text,
                     "RpcLibrary::Service::RegisterService FAIL because the service has not been binded with any "
                     "interface");
    }
    EXPECT_EQ(empty.Clone(&server), nullptr);
    EXPECT_TRUE(capture.Contains("Service::Clone(void) FAIL"));

    Calculator alone;
    EXPECT_FALSE(alone.IsAlive());
    alone.Release();
    EXPECT_TRUE(capture.Contains("Trace -> RpcLibrary::Interface::IsAlive is ONLY for caller to use\n"));
    EXPECT_TRUE(capture.Contains("Trace -> RpcLibrary::Interface::Release is ONLY for caller to use\n"));
}

TEST(Rpc, CollectionReusesOnlyReleasedClients) {
    RpcLibrary::Uninitialize();  // empty cells from earlier runs
    auto server = std::make_unique<TestServer>();
    const int port = server->Start();
    RpcLibrary::VectorOfClient& clients = RpcLibrary::CollectionOfClient();
    const size_t emptyCells = clients.Size();  // left by earlier tests in this process, free for reuse
    auto cellOf = [&](RpcLibrary::Interface* interface) {
        for (size_t i = 0; i < clients.Size(); ++i)
            if (clients.At(static_cast<int>(i)) && clients.At(static_cast<int>(i))->GetInterface() == interface)
                return static_cast<int>(i);
        return -1;
    };
    Calculator* a = RpcLibrary::AquireRemoteInterface<Calculator>("127.0.0.1", port, 5000);
    Calculator* b = RpcLibrary::AquireRemoteInterface<Calculator>("127.0.0.1", port, 5000);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const int cellA = cellOf(a), cellB = cellOf(b);
    ASSERT_GE(cellA, 0);
    ASSERT_GE(cellB, 0);
    EXPECT_NE(cellA, cellB);
    EXPECT_EQ(a->Add(1, 2), 3);

    // The server goes away: the holders' clients are dead but still theirs.
    server = std::make_unique<TestServer>();
    const int port2 = server->Start();
    Calculator* c = RpcLibrary::AquireRemoteInterface<Calculator>("127.0.0.1", port2, 5000);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(cellOf(a), cellA);
    EXPECT_EQ(cellOf(b), cellB);
    EXPECT_NE(ErrorText([&] { a->Add(1, 1); }), "");  // fails, does not crash

    // A released client's cell is reused.
    b->Release();
    Calculator* d = RpcLibrary::AquireRemoteInterface<Calculator>("127.0.0.1", port2, 5000);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(cellOf(d), cellB);
    EXPECT_EQ(cellOf(a), cellA);
    EXPECT_EQ(d->Add(2, 2), 4);

    // A holder whose call failed (the connection is closed) releases too.
    a->Release();
    Calculator* e = RpcLibrary::AquireRemoteInterface<Calculator>("127.0.0.1", port2, 5000);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(cellOf(e), cellA);
    EXPECT_EQ(clients.Size(), std::max<size_t>(emptyCells, 3u));
    RpcLibrary::Uninitialize();
}

TEST(Rpc, ClientsOfManyThreadsShareTheCollectionAndTheServer) {
    RpcLibrary::Uninitialize();
    TestServer server;
    server.AttachMonitor(new RecordingMonitor);
    const int port = server.Start();
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                Calculator* calc = RpcLibrary::AquireRemoteInterface<Calculator>("127.0.0.1", port, 5000);
                if (!calc) continue;
                for (int i = 0; i < 20; ++i)
                    if (calc->Add(t, i) == t + i) ++good;
                calc->Release();
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(good.load(), 8 * 3 * 20);
    RpcLibrary::Uninitialize();
}

// Grants the service, then reads nothing more until it leaves.
class DeafServer {
public:
    DeafServer() {
        const int small = 4096;  // accepted sockets take it over
        setsockopt(m_listener.Socket(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        m_listener.ListenOnPort(0, 1);
        m_thread = std::thread([this] {
            std::unique_ptr<IpcLibrary::Connection> connection;
            try {
                connection.reset(m_listener.Accept());
                unsigned char record[56];
                if (!connection->ReadExactly(reinterpret_cast<char*>(record), 56)) return;
                record[0] = record[1] = record[2] = record[3] = 0;
                connection->Write(reinterpret_cast<char*>(record), 56);
            } catch (const char*) {
                return;
            }
            std::unique_lock<std::mutex> lock(m_lock);
            m_changed.wait(lock, [this] { return m_bLeave; });
        });
    }
    ~DeafServer() {
        Leave();
        m_thread.join();
    }
    void Leave() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bLeave = true;
        m_changed.notify_all();
    }
    int Port() const { return m_listener.BoundPort(); }

private:
    IpcLibrary::Listener m_listener;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_bLeave = false;
    std::thread m_thread;
};

// The counts of "Write error, S of T bytes sent to 127.0.0.1 within <ms> ms"
// in text; false when it has no such part.
bool CutShortSend(const std::string& text, unsigned ms, unsigned long long* sent, unsigned long long* total) {
    std::smatch found;
    const std::regex pattern("Write error, ([0-9]+) of ([0-9]+) bytes sent to 127\\.0\\.0\\.1 within " +
                             std::to_string(ms) + " ms");
    if (!std::regex_search(text, found, pattern)) return false;
    *sent = std::stoull(found[1]);
    *total = std::stoull(found[2]);
    return true;
}

TEST(Rpc, ACallTheServerDoesNotTakeFailsWithinTheRequestTimeOut) {
    // The request time-out is the budget of the whole call, its sending
    // included: a call of 16 MiB to a server that has stopped reading.
    ZelTest::CaptureTrace capture;
    DeafServer deaf;
    RpcLibrary::Client client;
    Calculator* calc = client.AquireRemoteInterface<Calculator>("127.0.0.1", deaf.Port(), 5000);
    ASSERT_NE(calc, nullptr);
    client.SetRequestTimeOut(1000);
    const std::string large(16u << 20, 'x');
    std::atomic<bool> done{false};
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    std::thread calling([&] {
        error = ErrorText([&] { calc->Concat(large, ""); });
        done = true;
    });
    const bool ended = Eventually([&] { return done.load(); }, 10000);
    const auto took = std::chrono::steady_clock::now() - start;
    deaf.Leave();  // a send without a deadline ends with its peer
    calling.join();
    ASSERT_TRUE(ended) << "still sending after 10 s";
    EXPECT_LT(took, std::chrono::seconds(5));
    unsigned long long sent = 0, total = 0;
    EXPECT_NE(error.find("RpcLibrary::Client::RequestRemoteCall fail -> Write error, "), std::string::npos) << error;
    ASSERT_TRUE(CutShortSend(error, 1000, &sent, &total)) << error;
    EXPECT_LT(sent, total);
    EXPECT_GT(total, large.size());
    EXPECT_TRUE(CutShortSend(capture.Text(), 1000, &sent, &total)) << capture.Text();
    // Half a frame went: the connection cannot carry another call.
    EXPECT_FALSE(client.IsConnected());
    EXPECT_FALSE(calc->IsAlive());
}

TEST(Rpc, AReplyThePeerDoesNotTakeEndsTheServiceWithinTheRequestTimeOut) {
    // The server's request time-out bounds the sending of a reply as it
    // bounds the coming of a call: a peer asks for 16 MiB and reads nothing.
    ZelTest::CaptureTrace capture;
    TestServer server;
    server.SetRequestTimeOut(300);
    const int port = server.Start();
    RawPeer greedy(port, "Calculator", 4096);
    RpcLibrary::OutputChannel call;
    {
        RpcLibrary::MethodEncoder encoder("Calculator", "Fill", 1, call);
        encoder.Parameter().Write(0, 16 << 20);
    }
    call.Send(greedy);
    ASSERT_TRUE(Eventually([&] { return server.NumberOfConnectionWorker() == 1; }));
    EXPECT_TRUE(Eventually([&] { return RunningServices(server) == 0; }, 5000)) << "the reply still goes";
    unsigned long long sent = 0, total = 0;
    EXPECT_TRUE(Eventually([&] { return CutShortSend(capture.Text(), 300, &sent, &total); })) << capture.Text();
    EXPECT_TRUE(capture.Contains("RpcLibrary::Service::OnDataArrived: service exception: Write error, ")) << capture.Text();
    EXPECT_LT(sent, total);
    // Others are served all the same.
    RpcLibrary::Client client;
    Calculator* calc = client.AquireRemoteInterface<Calculator>("127.0.0.1", port, 5000);
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(calc->Add(1, 2), 3);
}

// A client granted a service that calls every 500 ms on a thread of its own
// until it is stopped, as a remote display does.
class KeptClient {
public:
    explicit KeptClient(int port) {
        m_pCalc = m_client.AquireRemoteInterface<Calculator>("127.0.0.1", port, 5000);
        m_client.SetRequestTimeOut(5000);
        if (m_pCalc) m_thread = std::thread([this] { Calling(); });
    }
    ~KeptClient() { Stop(); }
    bool IsGranted() const { return m_pCalc != nullptr; }
    // Waits for the end of a call and lets the service be idle for a while
    // after it, longer than anything granted from here on.
    void LetItIdle() {
        const int calls = m_calls;
        EXPECT_TRUE(Eventually([&] { return m_calls > calls; }, 5000));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // Calls made from here on went through.
    void ExpectCallsThrough(int atLeast) {
        const int calls = m_calls;
        EXPECT_TRUE(Eventually([&] { return m_calls >= calls + atLeast || !Failure().empty(); }, 10000));
        EXPECT_EQ(Failure(), "");
    }
    void Stop() {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_bStop = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }
    std::string Failure() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_failure;
    }
    int Calls() const { return m_calls; }

private:
    void Calling() {
        std::unique_lock<std::mutex> lock(m_lock);
        for (int i = 0; !m_bStop && m_failure.empty(); ++i) {
            lock.unlock();
            int sum = 0;
            const std::string error = ErrorText([&] { sum = m_pCalc->Add(i, 1); });
            lock.lock();
            if (!error.empty() || sum != i + 1)
                m_failure = "call " + std::to_string(i) + ": " + (error.empty() ? "wrong sum" : error);
            else
                ++m_calls;
            m_changed.wait_for(lock, std::chrono::milliseconds(500), [this] { return m_bStop; });
        }
    }

    RpcLibrary::Client m_client;
    Calculator* m_pCalc = nullptr;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_bStop = false;
    std::string m_failure;
    std::atomic<int> m_calls{0};
    std::thread m_thread;
};

// A newcomer is refused within 1 s and says so.
void ExpectANewcomerRefused(int port) {
    RpcLibrary::Client newcomer;
    const auto start = std::chrono::steady_clock::now();
    const std::string error = ErrorText([&] { newcomer.AquireRemoteInterface<Calculator>("127.0.0.1", port, 5000); });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_NE(error.find(Refused("Calculator")), std::string::npos) << error;
}

// A newcomer is served, once the server has room again.
void ExpectANewcomerServed(int port) {
    RpcLibrary::Client newcomer;
    const std::string error = ErrorText([&] {
        Calculator* calc = newcomer.AquireRemoteInterface<Calculator>("127.0.0.1", port, 5000);
        ASSERT_NE(calc, nullptr);
        EXPECT_EQ(calc->Add(20, 22), 42);
    });
    EXPECT_EQ(error, "");
}

// Peers that each ask for a service as they connect, all before any answer
// is read; the ids the server gave (-2: no answer).
struct Flood {
    Flood(int port, int n) {
        unsigned char record[56];
        RpcLibrary::EncodeServiceRecord(-1, "Calculator", record);
        for (int i = 0; i < n; ++i) {
            peers.emplace_back(new IpcLibrary::Caller);
            peers.back()->ConnectTo("127.0.0.1", port);
            peers.back()->Write(reinterpret_cast<char*>(record), sizeof record);
        }
        for (auto& peer : peers) {
            int id = -2;
            std::string name;
            if (IpcLibrary::TimedReader(*peer, 10000).Read(record, sizeof record) == IpcLibrary::TimedReader::eDone)
                RpcLibrary::DecodeServiceRecord(record, &id, &name);
            ids.push_back(id);
        }
    }
    int Count(bool granted) const {
        return static_cast<int>(std::count_if(ids.begin(), ids.end(), [&](int id) { return granted ? id >= 0 : id == -1; }));
    }
    std::vector<std::unique_ptr<IpcLibrary::Caller>> peers;
    std::vector<int> ids;
};

TEST(Rpc, AGrantedServiceKeepsEveryCallThroughAFloodOfNewcomers) {
    // A service carries its client's state and the client does not come
    // back: at its cap the server refuses newcomers and never closes a
    // live service to make room.
    struct Case {
        const char* name;
        bool partialFrames;  // one byte of a frame header on every other flooding service
    };
    for (const Case& c : {Case{"300 service requests at once", false}, Case{"partial frames on every other service", true}}) {
        SCOPED_TRACE(c.name);
        ZelTest::CaptureTrace capture;
        TestServer server;
        const int port = server.Start();
        KeptClient kept(port);
        ASSERT_TRUE(kept.IsGranted());
        kept.LetItIdle();

        std::unique_ptr<Flood> flood(new Flood(port, c.partialFrames ? 255 : 300));
        // Each is answered: granted up to the cap of 256 (the kept client's
        // service among them), refused past it; each asked at once, so none
        // is refused for the others that wait.
        EXPECT_EQ(flood->Count(true), 255);
        EXPECT_EQ(flood->Count(false), static_cast<int>(flood->peers.size()) - 255);
        EXPECT_EQ(server.NumberOfRunningConnectionWorker(), 256u);
        if (c.partialFrames)
            for (size_t i = 0; i < flood->peers.size(); i += 2)
                if (flood->ids[i] >= 0) flood->peers[i]->Write("\0", 1);
        ExpectANewcomerRefused(port);
        // Traced once the refusal is sent: the newcomer may read it first.
        EXPECT_TRUE(Eventually([&] {
            return capture.Contains("Trace -> RpcLibrary::Server refuses Calculator to 127.0.0.1: it serves as many "
                                    "clients as it may (256)\n");
        })) << capture.Text().substr(0, 2000);
        EXPECT_FALSE(capture.Contains("closes")) << capture.Text().substr(0, 2000);
        kept.ExpectCallsThrough(3);

        flood.reset();  // the flood ends: its services end with their peers
        ASSERT_TRUE(Eventually([&] { return server.NumberOfRunningConnectionWorker() == 1; }));
        ExpectANewcomerServed(port);
        kept.ExpectCallsThrough(1);
    }
}

TEST(Rpc, AtItsCapTheServerRefusesNewcomersAndKeepsItsServices) {
    ZelTest::CaptureTrace capture;
    TestServer server;
    server.SetMaximumServices(1);
    const int port = server.Start();
    RpcLibrary::Client first;
    Calculator* calc = first.AquireRemoteInterface<Calculator>("127.0.0.1", port, 5000);
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(calc->Count(), 1);
    ExpectANewcomerRefused(port);
    EXPECT_TRUE(Eventually([&] {
        return capture.Contains("Trace -> RpcLibrary::Server refuses Calculator to 127.0.0.1: it serves as many "
                                "clients as it may (1)\n");
    })) << capture.Text();
    EXPECT_EQ(calc->Count(), 2);  // the same service, its state kept
    calc->Release();
    ASSERT_TRUE(Eventually([&] { return server.NumberOfRunningConnectionWorker() == 0; }));
    ExpectANewcomerServed(port);
}

// Keeps n connections that never send a byte, each opened again as soon as
// the server closes it, on a thread of its own.
class SilentFlood {
public:
    SilentFlood(int port, int n) : m_port(port), m_fds(static_cast<size_t>(n), -1) {
        for (int& fd : m_fds) fd = ZelTest::ConnectedToLoopback(port);
        m_thread = std::thread([this] { Keep(); });
    }
    ~SilentFlood() {
        m_bStop = true;
        m_thread.join();
        for (int fd : m_fds)
            if (fd >= 0) close(fd);
    }
    int Reopened() const { return m_nReopened; }

private:
    void Keep() {
        std::vector<pollfd> entries(m_fds.size());
        while (!m_bStop) {
            for (size_t i = 0; i < m_fds.size(); ++i) {
                if (m_fds[i] < 0) m_fds[i] = ZelTest::ConnectedToLoopback(m_port);
                entries[i] = pollfd{m_fds[i], POLLIN, 0};
            }
            if (poll(entries.data(), entries.size(), 10) <= 0) continue;
            for (size_t i = 0; i < entries.size(); ++i) {
                if (!entries[i].revents) continue;
                close(m_fds[i]);  // the server closed it: it sends nothing else
                m_fds[i] = ZelTest::ConnectedToLoopback(m_port);
                ++m_nReopened;
            }
        }
    }

    const int m_port;
    std::vector<int> m_fds;  // the flood's thread only, once it runs
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nReopened{0};
    std::thread m_thread;
};

TEST(Rpc, SilentConnectionsOpenedAgainAndAgainLockNoNewcomerOut) {
    // As many silent connections as may wait for their service request,
    // each opened again as soon as the server closes it: a newcomer that
    // asks at once takes the place of the one that has waited longest and
    // is served, and the granted client keeps every call.
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    ZelTest::CaptureTrace capture;
    TestServer server;
    const int port = server.Start();
    KeptClient kept(port);
    ASSERT_TRUE(kept.IsGranted());
    const int keptCalls = kept.Calls();
    SilentFlood flood(port, static_cast<int>(RpcLibrary::kMaximumWaitingRequests));
    ASSERT_TRUE(Eventually([&] {
        return ZelTest::Count(capture.Text(), "IpcLibrary::Listener::Accept connection from") >=
               RpcLibrary::kMaximumWaitingRequests + 1;
    }));

    // A newcomer every 500 ms for 6 s: through the silent ones' 5 s too,
    // when they are all dropped and come back at once.
    std::string failures;
    long slowest = 0;
    int tries = 0;
    const auto begin = Clock::now();
    for (int i = 0; i < 12; ++i) {
        const auto first = begin + milliseconds(500 * i);
        std::this_thread::sleep_until(first);
        bool served = false;
        std::string error;
        // Asked again should it be dropped: served within 1 s of its first try.
        while (!served && Clock::now() - first < std::chrono::seconds(1)) {
            ++tries;
            RpcLibrary::Client newcomer;
            newcomer.SetRequestTimeOut(1000);
            error = ErrorText([&] {
                Calculator* calc = newcomer.AquireRemoteInterface<Calculator>("127.0.0.1", port, 1000);
                served = calc && calc->Add(i, 1) == i + 1;
            });
        }
        const long took = static_cast<long>(std::chrono::duration_cast<milliseconds>(Clock::now() - first).count());
        slowest = std::max(slowest, took);
        if (!served || took > 1000)
            failures += "newcomer " + std::to_string(i) + (served ? " served after " + std::to_string(took) + " ms"
                                                                  : " not served: " + error) + "\n";
    }
    EXPECT_EQ(failures, "");
    EXPECT_EQ(kept.Failure(), "");
    EXPECT_GE(kept.Calls() - keptCalls, 6);  // about 12, one every 500 ms
    EXPECT_GT(flood.Reopened(), 0);
    EXPECT_TRUE(capture.Contains("RpcLibrary::Server drops the connection from 127.0.0.1 that has waited longest for "
                                 "its service request"))
        << capture.Text().substr(0, 2000);
    RecordProperty("SlowestNewcomerMs", static_cast<int>(slowest));
    RecordProperty("NewcomerTries", tries);
    RecordProperty("SilentReopened", flood.Reopened());
}

// The service request record, and the end-of-service message a peer may
// send right after it.
std::string ServiceRequest(bool endAtOnce) {
    unsigned char record[56];
    RpcLibrary::EncodeServiceRecord(-1, "Calculator", record);
    const unsigned char end[16] = {0, 0, 0, 8, 0xAD, 0xDE, 0xED, 0xFE, 0, 0, 0, 0, 0xAD, 0xDE, 0xED, 0xFE};
    return std::string(reinterpret_cast<char*>(record), sizeof record) +
           (endAtOnce ? std::string(reinterpret_cast<const char*>(end), sizeof end) : "");
}

// Reads each peer's answer; the indices of those not granted, and why.
std::string NotGranted(const std::vector<std::unique_ptr<IpcLibrary::Caller>>& peers) {
    std::string which;
    for (size_t i = 0; i < peers.size(); ++i) {
        unsigned char record[56];
        int id = -2;
        std::string name;
        if (IpcLibrary::TimedReader(*peers[i], 10000).Read(record, sizeof record) == IpcLibrary::TimedReader::eDone)
            RpcLibrary::DecodeServiceRecord(record, &id, &name);
        if (id < 0) which += " " + std::to_string(i) + (id == -1 ? " (refused)" : " (no answer)");
    }
    return which;
}

TEST(Rpc, ABurstHalfSilentRefusesNoClientThatAsks) {
    // 200 connections at once, every other one silent: each that asks at
    // once is granted, the silent ones past the bound of waiting
    // connections are dropped at once, and a client the server served
    // before is served again.
    TestServer server;
    const int port = server.Start();
    ExpectANewcomerServed(port);
    const std::string request = ServiceRequest(false);
    std::vector<std::unique_ptr<IpcLibrary::Caller>> asking, silent;
    for (int i = 0; i < 200; ++i) {
        auto& peers = i % 2 ? silent : asking;
        peers.emplace_back(new IpcLibrary::Caller);
        peers.back()->ConnectTo("127.0.0.1", port);
        if (i % 2 == 0) peers.back()->Write(request.data(), request.size());
    }
    EXPECT_EQ(NotGranted(asking), "");
    const auto again = std::chrono::steady_clock::now();
    ExpectANewcomerServed(port);
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::seconds(1));
    // The bound holds: no more silent ones wait than it allows.
    const size_t beyond = silent.size() - RpcLibrary::kMaximumWaitingRequests;
    size_t dropped = 0;
    EXPECT_TRUE(Eventually(
        [&] {
            dropped = static_cast<size_t>(std::count_if(silent.begin(), silent.end(), [](const auto& peer) {
                return peer->Wait(IpcLibrary::eWaitRead, 1);
            }));
            return dropped >= beyond;
        },
        1000))
        << dropped << " of " << silent.size() << " dropped";
}

TEST(Rpc, AnHonestBurstIsServedWhole) {
    // 8 threads open 2000 connections as fast as they can, 25 at a time,
    // each asking at once (and ending its service at once, so that the
    // cap of services is never met): the server reads their requests more
    // slowly than they come, and grants every one.
    TestServer server;
    const int port = server.Start();
    const std::string request = ServiceRequest(true);
    std::mutex lock;
    std::string notGranted;
    std::vector<std::thread> opening;
    for (int t = 0; t < 8; ++t)
        opening.emplace_back([&] {
            for (int round = 0; round < 10; ++round) {
                std::vector<std::unique_ptr<IpcLibrary::Caller>> peers;
                for (int i = 0; i < 25; ++i) {
                    peers.emplace_back(new IpcLibrary::Caller);
                    peers.back()->ConnectTo("127.0.0.1", port);
                    peers.back()->Write(request.data(), request.size());
                }
                const std::string which = NotGranted(peers);
                std::lock_guard<std::mutex> guard(lock);
                notGranted += which;
            }
        });
    for (std::thread& each : opening) each.join();
    EXPECT_EQ(notGranted, "");
    ExpectANewcomerServed(port);
}

TEST(Rpc, APeerThatResetsAsItIsGrantedIsTracedAsAReset) {
    // 8 threads of peers that ask and reset the connection at once, while
    // the server writes the grant and the service's thread begins to read:
    // whichever meets the reset first, neither traces a socket it never
    // closed.
    ZelTest::CaptureTrace capture;
    TestServer server;
    const int port = server.Start();
    const std::string request = ServiceRequest(false);
    std::vector<std::thread> peers;
    for (int t = 0; t < 8; ++t)
        peers.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                const int fd = ZelTest::ConnectedToLoopback(port);
                if (fd < 0) continue;
                const linger abort{1, 0};
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
                if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size()))
                    std::this_thread::sleep_for(std::chrono::microseconds(i % 50));
                close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));  // within what the listener takes
            }
        });
    for (std::thread& each : peers) each.join();
    ExpectANewcomerServed(port);
    const std::string text = capture.Text();
    const size_t invalid = text.find("Invalid socket");
    EXPECT_EQ(ZelTest::Count(text, "Invalid socket"), 0u) << text.substr(invalid > 300 ? invalid - 300 : 0, 600);
    EXPECT_GT(ZelTest::Count(text, "the peer closed the connection (Connection reset by peer)"), 0u);
}

TEST(Rpc, ACallAfterAQuietSpellIsTakenAtOnce) {
    // Calls after 5.1 to 5.9 s of quiet, since the grant or since the last
    // call, each on a service of its own and all at once: answered well
    // within a request time-out of 500 ms.
    using Clock = std::chrono::steady_clock;
    TestServer server;
    const int port = server.Start();
    std::mutex lock;
    std::string failures;
    long slowest = 0;
    std::vector<std::thread> quiet;
    for (int tenths = 51; tenths <= 59; ++tenths)
        quiet.emplace_back([&, tenths] {
            RpcLibrary::Client client;
            client.SetRequestTimeOut(500);
            long took = -1;
            const std::string error = ErrorText([&] {
                Calculator* calc = client.AquireRemoteInterface<Calculator>("127.0.0.1", port, 5000);
                if (!calc) return;
                if (tenths % 2 == 0) calc->Add(0, 0);  // quiet since a call, else since the grant
                std::this_thread::sleep_for(std::chrono::milliseconds(100 * tenths));
                const auto start = Clock::now();
                if (calc->Add(tenths, 1) == tenths + 1)
                    took = static_cast<long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
            });
            std::lock_guard<std::mutex> guard(lock);
            slowest = std::max(slowest, took);
            if (took < 0 || took >= 150)
                failures += "after " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s: " +
                            (took < 0 ? "failed: " + error : std::to_string(took) + " ms") + "\n";
        });
    for (std::thread& each : quiet) each.join();
    EXPECT_EQ(failures, "");
    RecordProperty("SlowestCallAfterQuietMs", static_cast<int>(slowest));
}

TEST(Rpc, AnIdleTimeOutClosesASilentServiceOnTime) {
    // Counted from the grant and from the end of the last frame: the close
    // comes after 1000 ms of silence, not before, and within 1.25 s. Each
    // bound is taken from the instant that makes it hold whatever the
    // travel times (from when the peer asked, from when it saw the answer).
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    TestServer server;
    server.SetIdleTimeOut(1000);
    const int port = server.Start();

    const auto asked = Clock::now();
    RawPeer granted(port, "Calculator");
    const auto grantSeen = Clock::now();

    RawPeer calling(port, "Calculator");
    const auto sent = Clock::now();
    RpcLibrary::OutputChannel call;
    {
        RpcLibrary::MethodEncoder encoder("Calculator", "Add", 2, call);
        encoder.Parameter().Write(0, 2);
        encoder.Parameter().Write(1, 3);
    }
    call.Send(calling);
    unsigned char header[8];
    uint32_t length = 0;
    ASSERT_TRUE(calling.ReadExactly(reinterpret_cast<char*>(header), sizeof header));
    ASSERT_TRUE(IpcLibrary::DecodeFrameHeader(header, &length));
    std::string reply(length, '\0');
    ASSERT_TRUE(calling.ReadExactly(&reply[0], length));
    const auto answered = Clock::now();

    // When each sees its close (0: not within 3 s).
    Clock::time_point closed[2] = {};
    pollfd entries[2] = {{granted.Socket(), POLLIN, 0}, {calling.Socket(), POLLIN, 0}};
    while ((closed[0] == Clock::time_point() || closed[1] == Clock::time_point()) &&
           Clock::now() - asked < std::chrono::seconds(3)) {
        if (poll(entries, 2, 50) <= 0) continue;
        for (int i = 0; i < 2; ++i)
            if (entries[i].revents) {
                closed[i] = Clock::now();
                entries[i].fd = -1;
            }
    }
    ASSERT_NE(closed[0], Clock::time_point()) << "the silent service was not closed";
    ASSERT_NE(closed[1], Clock::time_point()) << "the service that had a call was not closed";
    char byte;
    EXPECT_EQ(granted.Read(&byte, 1), 0u);  // closed without a word
    EXPECT_EQ(calling.Read(&byte, 1), 0u);
    auto ms = [](Clock::duration d) { return static_cast<long>(std::chrono::duration_cast<milliseconds>(d).count()); };
    EXPECT_GE(ms(closed[0] - asked), 1000);
    EXPECT_LE(ms(closed[0] - grantSeen), 1250);
    EXPECT_GE(ms(closed[1] - sent), 1000);
    EXPECT_LE(ms(closed[1] - answered), 1250);
    RecordProperty("ClosedAfterGrantMs", static_cast<int>(ms(closed[0] - grantSeen)));
    RecordProperty("ClosedAfterLastFrameMs", static_cast<int>(ms(closed[1] - answered)));
}

TEST(Rpc, AnIdleTimeOutTheServerSetsClosesSilentServicesOnly) {
    ZelTest::CaptureTrace capture;
    TestServer server;
    EXPECT_EQ(server.IdleTimeOut(), 0u);  // none unless set
    server.SetIdleTimeOut(1000);
    const int port = server.Start();
    RpcLibrary::Client silent, talking;
    Calculator* quiet = silent.AquireRemoteInterface<Calculator>("127.0.0.1", port, 5000);
    Calculator* busy = talking.AquireRemoteInterface<Calculator>("127.0.0.1", port, 5000);
    ASSERT_TRUE(quiet && busy);
    silent.SetRequestTimeOut(5000);
    const std::string closed =
        "Trace -> IpcLibrary::Monitor::ReadLoop(void) no frame from 127.0.0.1 within 1000 ms; closing the connection\n";
    // A call every 100 ms, well within the time-out even on a loaded
    // machine, until the silent one is closed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int i = 0; !capture.Contains(closed) && std::chrono::steady_clock::now() < end; ++i) {
        EXPECT_EQ(busy->Add(i, 1), i + 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(capture.Contains(closed)) << capture.Text();
    EXPECT_EQ(busy->Add(2, 1), 3);
    // Traced as it closes: its thread ends just after.
    EXPECT_TRUE(Eventually([&] { return server.NumberOfRunningConnectionWorker() == 1u; }))
        << server.NumberOfRunningConnectionWorker();
    const std::string error = ErrorText([&] { quiet->Add(1, 1); });
    EXPECT_NE(error.find("RpcLibrary::Client::RequestRemoteCall fail -> the server closed the connection"),
              std::string::npos)
        << error;
}

TEST(Rpc, ACallOnAServiceTheServerEndedSaysTheServerClosedIt) {
    // The server ends a service (its stop, a frame time-out, its idle
    // time-out): the client's next calls say so, not that this side closed.
    ZelTest::CaptureTrace capture;
    TestServer server;
    const int port = server.Start();
    RpcLibrary::Client client;
    Calculator* calc = client.AquireRemoteInterface<Calculator>("127.0.0.1", port, 5000);
    ASSERT_NE(calc, nullptr);
    client.SetRequestTimeOut(5000);
    EXPECT_EQ(calc->Add(1, 1), 2);
    server.ForEachConnectionWorker([](size_t, RpcLibrary::Service& service) {
        // A reset, as a server that goes away with calls unread does.
        const linger abort{1, 0};
        setsockopt(service.GetConnection()->Socket(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    });
    std::vector<RpcLibrary::Service*> services;
    server.ForEachConnectionWorker([&](size_t, RpcLibrary::Service& service) { services.push_back(&service); });
    for (RpcLibrary::Service* each : services) each->Quit();
    for (int call = 0; call < 2; ++call) {
        const std::string error = ErrorText([&] { calc->Add(1, 1); });
        EXPECT_TRUE(std::regex_search(error, std::regex("RpcLibrary::Client::RequestRemoteCall fail -> (the connection "
                                                        "was closed: )?the server closed the connection( \\(.*\\))?\\]")))
            << call << ": " << error;
        EXPECT_EQ(error.find("this side"), std::string::npos) << error;
        EXPECT_EQ(error.find("Invalid socket"), std::string::npos) << error;
    }
    EXPECT_FALSE(capture.Contains("unknown")) << capture.Text();
}

TEST(Rpc, AServiceRequestTheServerClosesUnansweredSaysSo) {
    IpcLibrary::Listener listener;
    listener.ListenOnPort(0, 1);
    std::thread closing([&] {
        std::unique_ptr<IpcLibrary::Connection> connection(listener.Accept());
        unsigned char record[56];
        connection->ReadExactly(reinterpret_cast<char*>(record), sizeof record);
    });
    RpcLibrary::Client client;
    const std::string error =
        ErrorText([&] { client.AquireRemoteInterface<Calculator>("127.0.0.1", listener.BoundPort(), 5000); });
    closing.join();
    EXPECT_NE(error.find("fail -> The server closed the connection without answering the service request"),
              std::string::npos)
        << error;
}

#ifdef ZEL_RPC_SERVER_WITH_FEW_DESCRIPTORS
// The threads of process pid; 0 when it cannot be read.
int ThreadsOf(pid_t pid) {
    const std::string status = ZelTest::ReadFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("\nThreads:");
    return at == std::string::npos ? 0 : atoi(status.c_str() + at + 9);
}

// The Calculator server of a process of its own whose soft descriptor limit
// is the one given (it traces on its standard output); killed should the
// test end before it is stopped.
class ServerWithFewDescriptors {
public:
    explicit ServerWithFewDescriptors(int limit)
        : m_folder("rpc-few-descriptors"), m_output(m_folder.File("output")), m_errors(m_folder.File("errors")) {
        m_pid = ZelTest::StartProgram({ZEL_RPC_SERVER_WITH_FEW_DESCRIPTORS, std::to_string(limit)}, m_output, m_errors);
        if (m_pid <= 0) return;
        Eventually(
            [&] {
                const std::string text = "\n" + Output();  // traces may come first
                const size_t at = text.find("\nport ");
                return at != std::string::npos && sscanf(text.c_str() + at, "\nport %d", &m_port) == 1;
            },
            20000);
    }
    ~ServerWithFewDescriptors() {
        if (m_pid > 0) ZelTest::KillProgram(m_pid);
    }
    ServerWithFewDescriptors(const ServerWithFewDescriptors&) = delete;
    ServerWithFewDescriptors& operator=(const ServerWithFewDescriptors&) = delete;

    int Port() const { return m_port; }  // 0: it does not serve
    pid_t Pid() const { return m_pid; }
    std::string Output() const { return ZelTest::ReadFile(m_output); }
    std::string Errors() const { return ZelTest::ReadFile(m_errors); }
    // Stops it as a user would: its exit status, -1 when it did not end
    // within 30 s (it is killed on the way out).
    int Stop() {
        kill(m_pid, SIGTERM);
        const int status = ZelTest::ExitStatusWithin(m_pid, 30000);
        if (status != -1) m_pid = 0;
        return status;
    }

private:
    ZelTest::TemporaryFolder m_folder;
    const std::string m_output, m_errors;
    pid_t m_pid = -1;
    int m_port = 0;
};

TEST(Rpc, AGrantedServiceKeepsEveryCallWhileTheServerRunsShortOfDescriptors) {
    // A server limited to 64 descriptors, in a process of its own, and 100
    // peers that connect and say nothing: short of descriptors, the server
    // drops the one that has waited longest for each that comes; the
    // granted client's calls all go through, a newcomer that asks at once
    // is served at once, and so it is once the flood ends.
    ServerWithFewDescriptors helper(64);
    const int port = helper.Port();
    ASSERT_NE(port, 0) << helper.Errors();

    KeptClient kept(port);
    ASSERT_TRUE(kept.IsGranted());
    kept.LetItIdle();
    std::vector<std::unique_ptr<IpcLibrary::Caller>> flood;
    for (int i = 0; i < 100; ++i) {
        flood.emplace_back(new IpcLibrary::Caller);
        flood.back()->ConnectTo("127.0.0.1", port);
    }
    {
        const auto start = std::chrono::steady_clock::now();
        ExpectANewcomerServed(port);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
    kept.ExpectCallsThrough(3);
    EXPECT_TRUE(Eventually([&] {
        return helper.Output().find("RpcLibrary::Server drops the connection from 127.0.0.1 that has waited "
                                    "longest for its service request") != std::string::npos;
    })) << helper.Output().substr(0, 3000);
    EXPECT_EQ(helper.Output().find("closes"), std::string::npos);
    EXPECT_EQ(helper.Output().find("trying again"), std::string::npos);
    EXPECT_LT(ThreadsOf(helper.Pid()), 64);

    flood.clear();
    ASSERT_TRUE(Eventually([&] {
        RpcLibrary::Client probe;
        return ErrorText([&] { probe.AquireRemoteInterface<Calculator>("127.0.0.1", port, 5000); }).empty();
    }));
    ExpectANewcomerServed(port);
    kept.ExpectCallsThrough(1);
    kept.Stop();
    EXPECT_EQ(helper.Stop(), 0) << helper.Errors();
}

TEST(Rpc, AClientThatAsksAtOnceIsNotClosedUnansweredNearTheDescriptorLimit) {
    // Servers whose descriptor limit keeps them within their reserve, and 8
    // threads that each connect and ask at once, again and again, as a
    // client does: each request is granted or refused with the record. A
    // connection the server accepted a moment ago whose request is on its
    // way is not the one to close for a newcomer.
    using Clock = std::chrono::steady_clock;
    for (int limit : {46, 50, 55}) {
        SCOPED_TRACE("descriptor limit " + std::to_string(limit));
        ServerWithFewDescriptors helper(limit);
        const int port = helper.Port();
        ASSERT_NE(port, 0) << helper.Errors();
        const std::string request = ServiceRequest(false);
        const std::string end = ServiceRequest(true).substr(request.size());
        std::atomic<int> granted{0}, refused{0}, closedAfterGrace{0};
        std::mutex lock;
        int failures = 0;
        std::string unanswered;  // the first few
        const auto stop = Clock::now() + std::chrono::milliseconds(2500);
        std::vector<std::thread> clients;
        for (int t = 0; t < 8; ++t)
            clients.emplace_back([&] {
                while (Clock::now() < stop) {
                    IpcLibrary::Caller peer;
                    peer.SetConnectTimeOut(10000);
                    std::string failure;
                    try {
                        // Timed from before the connect: the server accepts
                        // the connection after that, whenever this thread
                        // gets to run again.
                        const auto asking = Clock::now();
                        peer.ConnectTo("127.0.0.1", port);
                        peer.Write(request.data(), request.size());
                        // A request that took the client itself a while to
                        // send may have had its grace: that one may be closed.
                        const bool atOnce = Clock::now() - asking < std::chrono::milliseconds(2);
                        unsigned char answer[56];
                        switch (IpcLibrary::TimedReader(peer, 10000).Read(answer, sizeof answer)) {
                            case IpcLibrary::TimedReader::eDone: {
                                int id = -2;
                                std::string name;
                                RpcLibrary::DecodeServiceRecord(answer, &id, &name);
                                if (id >= 0) {
                                    ++granted;
                                    peer.Write(end.data(), end.size());
                                } else if (id == -1) {
                                    ++refused;
                                } else {
                                    failure = "answered with id " + std::to_string(id);
                                }
                                break;
                            }
                            case IpcLibrary::TimedReader::eClosed:
                                if (atOnce)
                                    failure = "The server closed the connection without answering the service request";
                                else
                                    ++closedAfterGrace;
                                break;
                            case IpcLibrary::TimedReader::eTimedOut: failure = "no answer within 10 s"; break;
                        }
                    } catch (const char* text) {
                        failure = text;
                    }
                    if (failure.empty()) continue;
                    std::lock_guard<std::mutex> guard(lock);
                    if (++failures <= 3) unanswered += failure + "\n";
                }
            });
        for (std::thread& each : clients) each.join();
        EXPECT_EQ(failures, 0) << "of " << granted + refused + closedAfterGrace + failures << " requests, first:\n"
                               << unanswered;
        EXPECT_GT(granted, 0);
        // Every connection the server dropped had had its grace to ask.
        const std::string output = helper.Output();
        const std::regex drop("that has waited longest for its service request \\((\\d+) ms\\)");
        int early = 0;
        for (auto it = std::sregex_iterator(output.begin(), output.end(), drop); it != std::sregex_iterator(); ++it)
            if (std::stoi((*it)[1]) < 5) ++early;
        EXPECT_EQ(early, 0) << "connections dropped within 5 ms of their accept";
        RecordProperty("Limit" + std::to_string(limit) + "Granted", granted.load());
        RecordProperty("Limit" + std::to_string(limit) + "Refused", refused.load());
        RecordProperty("Limit" + std::to_string(limit) + "ClosedAfterGrace", closedAfterGrace.load());
        EXPECT_EQ(helper.Stop(), 0) << helper.Errors();
    }
}

TEST(Rpc, AFloodOfSilentConnectsNearTheDescriptorLimitHoldsNoClientUp) {
    // A server within its reserve of descriptors, 2,000 silent connects a
    // second that come whatever it does, and a client that asks for a
    // service every 50 ms beside them: the server makes room for each
    // newcomer without waiting for anyone's grace, so it takes connections
    // as fast as they come and the client is answered at once.
    ServerWithFewDescriptors helper(46);
    const int port = helper.Port();
    ASSERT_NE(port, 0) << helper.Errors();
    std::vector<double> ms;
    std::string failures;
    unsigned started = 0;
    {
        ZelTest::OpenLoopFlood flood(port, 2000);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; std::chrono::steady_clock::now() < start + std::chrono::seconds(5); ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(50 * i));
            const ZelTest::ServiceAnswer answer = ZelTest::AskForService(port, "Calculator", 5000);
            ms.push_back(answer.ms);
            if (answer.outcome != ZelTest::ServiceAnswer::eGranted)
                failures += "ask " + std::to_string(i) + ": " +
                            (answer.outcome == ZelTest::ServiceAnswer::eRefused ? std::string("refused")
                             : answer.outcome == ZelTest::ServiceAnswer::eClosed ? std::string("closed unanswered")
                                                                                 : answer.failure) +
                            "\n";
        }
        started = flood.Started();
    }
    EXPECT_EQ(failures, "");
    EXPECT_GE(started, 9000u);  // the flood kept its pace
    const double p90 = ZelTest::Percentile(ms, 0.9), most = ZelTest::Percentile(ms, 1);
    EXPECT_LE(p90, 50) << "90th percentile of the answers' times, ms";
    EXPECT_LE(most, 500) << "the longest answer's time, ms";
    RecordProperty("MedianMs", std::to_string(ZelTest::Percentile(ms, 0.5)));
    RecordProperty("P90Ms", std::to_string(p90));
    RecordProperty("MaxMs", std::to_string(most));
    EXPECT_EQ(helper.Stop(), 0) << helper.Errors();
}
#endif

TEST(Rpc, AnAcceptWithoutADescriptorIsRefusedAndNoServiceIsClosed) {
    ZelTest::CaptureTrace capture;
    TestServer server;
    const int port = server.Start();
    RawPeer silent(port, "Calculator");  // service 0, idle from here on
    // A peer whose socket is open before the descriptors run out.
    const int late = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(late, 0);
    unsigned char record[56];
    RpcLibrary::EncodeServiceRecord(-1, "Calculator", record);
    // UndefinedBehaviorSanitizer checks a virtual call's object once, and
    // that check needs a free descriptor: make it before they are all used.
    EXPECT_FALSE(capture.Contains("no descriptor is free"));
    ssize_t got = 0;
    {
        ZelTest::NoFreeDescriptor load;
        ASSERT_TRUE(ZelTest::ConnectToLoopback(late, port));
        ASSERT_EQ(write(late, record, sizeof record), static_cast<ssize_t>(sizeof record));
        pollfd entry{late, POLLIN, 0};
        if (poll(&entry, 1, 1000) == 1) got = read(late, record, sizeof record);
    }
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof record)) << capture.Text();
    int id = 0;
    std::string name;
    RpcLibrary::DecodeServiceRecord(record, &id, &name);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(name, "Calculator");
    EXPECT_TRUE(Eventually([&] {
        return capture.Contains("Trace -> RpcLibrary::Server refuses a connection from 127.0.0.1: no descriptor is "
                                "free\n");
    })) << capture.Text();
    EXPECT_FALSE(capture.Contains("closes")) << capture.Text();
    // The silent service lives on and answers.
    EXPECT_FALSE(silent.Wait(IpcLibrary::eWaitRead, 300));
    RpcLibrary::OutputChannel call;
    {
        RpcLibrary::MethodEncoder encoder("Calculator", "Add", 2, call);
        encoder.Parameter().Write(0, 2);
        encoder.Parameter().Write(1, 3);
    }
    call.Send(silent);
    ASSERT_TRUE(silent.Wait(IpcLibrary::eWaitRead, 5000));
    unsigned char header[8];
    EXPECT_TRUE(silent.ReadExactly(reinterpret_cast<char*>(header), sizeof header));
    close(late);
}

}  // namespace
