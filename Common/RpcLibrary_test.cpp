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
#include "GuiDriving.h"
#include "NoFreeDescriptor.h"
#include "RpcCalculator.h"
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
    EXPECT_NE(text.find("[RpcLibrary::Client::RequestService(127.0.0.1, " + std::to_string(port) +
                        ") fail -> Service cannot provide the class][File-Common/RpcLibrary][Line-266]"),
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
         "service exception: Read Error, reason: client disconnected"},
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

    EXPECT_NE(error.find("fail -> Service cannot provide the class"), std::string::npos) << error;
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
    explicit FakeServer(std::string reply) : m_reply(std::move(reply)) {
        m_listener.ListenOnPort(0, 1);
        m_thread = std::thread([this] {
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
    struct Case {
        const char* name;
        std::string reply;
        const char* expected;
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
    };
    for (const Case& c : cases) {
        ZelTest::CaptureTrace capture;
        FakeServer fake(c.reply);
        RpcLibrary::Client client;
        client.SetRequestTimeOut(10000);
        Calculator* calc = client.AquireRemoteInterface<Calculator>("127.0.0.1", fake.Port(), 5000);
        ASSERT_NE(calc, nullptr) << c.name;
        if (!*c.expected) {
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

#ifdef ZEL_RPC_SERVER_WITH_FEW_DESCRIPTORS
// The threads of process pid; 0 when it cannot be read.
int ThreadsOf(pid_t pid) {
    const std::string status = ZelTest::ReadFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("\nThreads:");
    return at == std::string::npos ? 0 : atoi(status.c_str() + at + 9);
}

TEST(Rpc, SilentServicesGiveWayWhenTheServerRunsShortOfDescriptors) {
    // A server limited to 256 descriptors, in a process of its own, and 300
    // peers that are granted a service one after the other and stay silent:
    // the server closes its longest-idle services for the new ones, and a
    // good client that comes last is served.
    ZelTest::TemporaryFolder folder("rpc-few-descriptors");
    const std::string output = folder.File("output"), errors = folder.File("errors");
    struct Helper {
        pid_t pid;
        ~Helper() {
            if (pid > 0) ZelTest::KillProgram(pid);
        }
    } helper{ZelTest::StartProgram({ZEL_RPC_SERVER_WITH_FEW_DESCRIPTORS, "256"}, output, errors)};
    ASSERT_GT(helper.pid, 0);
    int port = 0;
    ASSERT_TRUE(Eventually(
        [&] {
            const std::string text = "\n" + ZelTest::ReadFile(output);  // traces may come first
            const size_t at = text.find("\nport ");
            return at != std::string::npos && sscanf(text.c_str() + at, "\nport %d", &port) == 1;
        },
        20000))
        << ZelTest::ReadFile(errors);

    std::vector<std::unique_ptr<RawPeer>> silent;
    for (int i = 0; i < 300; ++i) {
        try {
            silent.emplace_back(new RawPeer(port, "Calculator", 0, 5000));
        } catch (const char* text) {
            FAIL() << "silent peer " << i << ": " << text << "\n" << ZelTest::ReadFile(output).substr(0, 4000);
        }
        ASSERT_EQ(silent.back()->id, i);
    }
    const auto start = std::chrono::steady_clock::now();
    RpcLibrary::Client client;
    const std::string error = ErrorText([&] {
        Calculator* calc = client.AquireRemoteInterface<Calculator>("127.0.0.1", port, 5000);
        ASSERT_NE(calc, nullptr);
        client.SetRequestTimeOut(5000);
        EXPECT_EQ(calc->Add(2, 3), 5);
    });
    EXPECT_EQ(error, "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));  // some ms
    // The first to go silent went first, and said so; the threads stay
    // below one per descriptor.
    ASSERT_TRUE(silent.front()->Wait(IpcLibrary::eWaitRead, 5000));
    char byte;
    EXPECT_EQ(silent.front()->Read(&byte, 1), 0u);
    EXPECT_TRUE(Eventually([&] {
        return ZelTest::ReadFile(output).find("closes idle service 0 (Calculator from 127.0.0.1, idle ") !=
               std::string::npos;
    }));
    EXPECT_LT(ThreadsOf(helper.pid), 256);

    silent.clear();
    kill(helper.pid, SIGTERM);
    const int status = ZelTest::ExitStatusWithin(helper.pid, 30000);
    if (status != -1) helper.pid = 0;  // else killed on the way out
    EXPECT_EQ(status, 0) << ZelTest::ReadFile(errors);
}
#endif

// The port of a socket's own end, or of its peer's.
int PortOf(int fd, bool peer) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    const int rc = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size)
                        : getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return rc == 0 ? ntohs(address.sin_port) : -1;
}

// The service of server that serves client is inside a call.
bool InCall(RpcLibrary::Server& server, const IpcLibrary::Connection& client) {
    const int port = PortOf(client.Socket(), false);
    bool inCall = false;
    server.ForEachConnectionWorker([&](size_t, RpcLibrary::Service& service) {
        const IpcLibrary::Connection* connection = service.GetConnection();
        if (service.IsRunning() && connection && PortOf(connection->Socket(), true) == port)
            inCall = !service.IsIdle();
    });
    return inCall;
}

TEST(Rpc, AtItsCapTheServerClosesItsLongestIdleServiceNeverOneInACall) {
    ZelTest::CaptureTrace capture;
    TestServer server;
    server.SetMaximumServices(2);
    const int port = server.Start();
    auto begin = [&](RpcLibrary::Client& client) {
        Calculator* calc = client.AquireRemoteInterface<Calculator>("127.0.0.1", port, 5000);
        client.SetRequestTimeOut(10000);
        return calc;
    };
    // The older service is inside a long call, the younger one idle.
    RpcLibrary::Client first, second;
    Calculator* busy = begin(first);
    Calculator* idle = begin(second);
    ASSERT_TRUE(busy && idle);
    EXPECT_EQ(idle->Add(1, 1), 2);
    int slept = 0;
    std::string longError;
    std::thread longCall([&] { longError = ErrorText([&] { slept = busy->Sleep(3000); }); });
    struct Joining {  // on every way out, before the clients the threads use go
        std::thread& thread;
        ~Joining() {
            if (thread.joinable()) thread.join();
        }
    } joinLong{longCall};
    ASSERT_TRUE(Eventually([&] { return InCall(server, first); }));

    RpcLibrary::Client third;
    Calculator* newcomer = nullptr;
    EXPECT_EQ(ErrorText([&] { newcomer = begin(third); }), "");
    ASSERT_NE(newcomer, nullptr);
    EXPECT_EQ(newcomer->Add(2, 3), 5);
    EXPECT_TRUE(capture.Contains("Trace -> RpcLibrary::Server closes idle service 1 (Calculator from 127.0.0.1, idle "))
        << capture.Text();
    EXPECT_TRUE(capture.Contains(" ms): the cap of 2 services is reached\n"));
    // The closed one learns it at its next call.
    EXPECT_NE(ErrorText([&] { idle->Add(1, 1); }), "");
    EXPECT_FALSE(second.IsConnected());

    // Every service inside a call: a newcomer is refused, nobody is cut.
    int sleptToo = 0;
    std::string otherError;
    std::thread otherCall([&] { otherError = ErrorText([&] { sleptToo = newcomer->Sleep(1500); }); });
    Joining joinOther{otherCall};
    ASSERT_TRUE(Eventually([&] { return InCall(server, third) && InCall(server, first); }));
    RpcLibrary::Client fourth;
    EXPECT_NE(ErrorText([&] { begin(fourth); }).find("fail -> Service cannot provide the class"), std::string::npos);
    EXPECT_TRUE(Eventually([&] {
        return capture.Contains("error while etablishing connection -> The server runs its cap of 2 services and "
                                "every one is in a call");
    }));
    longCall.join();
    otherCall.join();
    EXPECT_EQ(slept, 3000) << longError;
    EXPECT_EQ(sleptToo, 1500) << otherError;

    // Idle again: the next newcomer is served in place of the longest idle.
    RpcLibrary::Client fifth;
    Calculator* last = nullptr;
    EXPECT_EQ(ErrorText([&] { last = begin(fifth); }), "");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->Add(4, 4), 8);
    EXPECT_EQ(RunningServices(server), 2u);
}

TEST(Rpc, AnAcceptThatFailsForWantOfDescriptorsClosesAnIdleService) {
    ZelTest::CaptureTrace capture;
    TestServer server;
    const int port = server.Start();
    RawPeer silent(port, "Calculator");  // service 0, idle from here on
    // A peer whose socket is open before the descriptors run out.
    const int late = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(late, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    unsigned char record[56];
    RpcLibrary::EncodeServiceRecord(-1, "Calculator", record);
    // UndefinedBehaviorSanitizer checks a virtual call's object once, and
    // that check needs a free descriptor: make it before they are all used.
    EXPECT_FALSE(capture.Contains("an accept fails for want of descriptors"));
    {
        // Only until the idle service is closed: the checks of what follows
        // need descriptors too.
        ZelTest::NoFreeDescriptor load;
        ASSERT_EQ(connect(late, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_TRUE(Eventually([&] { return capture.Contains("an accept fails for want of descriptors"); }, 5000));
    }
    ASSERT_EQ(write(late, record, sizeof record), static_cast<ssize_t>(sizeof record));
    pollfd entry{late, POLLIN, 0};
    ssize_t got = 0;
    if (poll(&entry, 1, 5000) == 1) got = read(late, record, sizeof record);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof record)) << capture.Text();
    int id = -1;
    std::string name;
    RpcLibrary::DecodeServiceRecord(record, &id, &name);
    EXPECT_EQ(id, 1);
    EXPECT_TRUE(capture.Contains("Trace -> RpcLibrary::Server closes idle service 0 (Calculator from 127.0.0.1, idle "))
        << capture.Text();
    EXPECT_TRUE(capture.Contains(" ms): an accept fails for want of descriptors\n"));
    ASSERT_TRUE(silent.Wait(IpcLibrary::eWaitRead, 5000));
    char byte;
    EXPECT_EQ(silent.Read(&byte, 1), 0u);
    close(late);
}

}  // namespace
