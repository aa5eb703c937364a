// zel-test-labels: threads
#include "IpcLibrary.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <arpa/inet.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "CapturingOutput.h"
#include "Eventually.h"
#include "Loopback.h"
#include "NoFreeDescriptor.h"

namespace {

using IpcLibrary::Connection;
using IpcLibrary::Listener;
using Clock = std::chrono::steady_clock;

using ZelTest::Eventually;

std::string Frame(const std::string& payload) {
    unsigned char header[8];
    IpcLibrary::EncodeFrameHeader(static_cast<uint32_t>(payload.size()), header);
    return std::string(reinterpret_cast<char*>(header), 8) + payload;
}

// Records the frames of one accepted connection. Payload "disconnect" makes
// the handler throw -1, "ignore" throws 1, "slow" sleeps before reading.
class Recorder : public IpcLibrary::Worker<Connection> {
public:
    ~Recorder() override { Quit(); }
    void OnDataArrived(Connection& connection, unsigned int length) override {
        std::string payload(length, '\0');
        if (length && !connection.ReadExactly(&payload[0], length)) throw "peer left inside a frame";
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_frames.push_back(payload);
        }
        if (payload == "disconnect") throw -1;
        if (payload == "ignore") throw 1;
    }
    void OnDisconnected(Connection&) override { ++disconnects; }
    std::vector<std::string> Frames() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_frames;
    }
    std::atomic<int> disconnects{0};

private:
    std::mutex m_lock;
    std::vector<std::string> m_frames;
};

class TestServer : public IpcLibrary::ListenerWorker<Recorder> {
public:
    TestServer() { m_listener.SetPort(0); }  // an ephemeral port
    ~TestServer() override { Quit(); }
    void OnNewConnection(Listener&, Connection* connection) override {
        Recorder* recorder = new Recorder;
        recorder->SetConnection(connection, true);
        AddNewConnectionWorker(recorder);
        // last before accepted: a waiter that sees the count must see its worker.
        last = recorder;
        ++accepted;
    }
    int StartAndGetPort() {
        EXPECT_TRUE(Run());
        EXPECT_TRUE(Eventually([&] { return m_listener.BoundPort() != 0; }));
        return m_listener.BoundPort();
    }
    Recorder* WaitForConnection(int count) {
        EXPECT_TRUE(Eventually([&] { return accepted >= count; }));
        return last;
    }
    std::atomic<int> accepted{0};
    std::atomic<Recorder*> last{nullptr};
};

struct Client : IpcLibrary::Caller {
    explicit Client(int port) { ConnectTo("127.0.0.1", port); }
    void Send(const std::string& bytes) { Write(bytes.data(), bytes.size()); }
};

TEST(Frame, HeaderEncodingAndValidation) {
    unsigned char header[8];
    IpcLibrary::EncodeFrameHeader(0x01020304u, header);
    const unsigned char expected[8] = {0x01, 0x02, 0x03, 0x04, 0xAD, 0xDE, 0xED, 0xFE};
    EXPECT_EQ(memcmp(header, expected, 8), 0);
    uint32_t length = 0;
    EXPECT_TRUE(IpcLibrary::DecodeFrameHeader(header, &length));
    EXPECT_EQ(length, 0x01020304u);
    for (int i = 4; i < 8; ++i) {
        unsigned char bad[8];
        memcpy(bad, expected, 8);
        bad[i] ^= 1;
        EXPECT_FALSE(IpcLibrary::DecodeFrameHeader(bad, &length)) << i;
    }
}

TEST(ErrorCodes, TableAndUnknown) {
    ZelTest::CaptureTrace capture;
    EXPECT_STREQ(IpcLibrary::ErrorCodeToString(ECONNREFUSED), "CONNECTION_REFUSED");
    EXPECT_STREQ(IpcLibrary::ErrorCodeToString(EAGAIN), "OPERATION_WOULD_BLOCK_EXECUTION");
    EXPECT_STREQ(IpcLibrary::ErrorCodeToString(EHOSTUNREACH), "HOST_UNREACHABLE");
    EXPECT_STREQ(IpcLibrary::ErrorCodeToString(ECONNRESET), "CONNECTION_RESET");
    EXPECT_STREQ(IpcLibrary::ErrorCodeToString(ECONNABORTED), "CONNECTION_CLOSED");
    // What a send to a peer that has closed gives.
    EXPECT_STREQ(IpcLibrary::ErrorCodeToString(EPIPE), "BROKEN_PIPE");
    EXPECT_EQ(capture.Text(), "");
    EXPECT_STREQ(IpcLibrary::ErrorCodeToString(123456), "ERROR UNKNOWN");
    EXPECT_EQ(capture.Text(), "Trace -> IpcLibrary::ErrorCodeToString(iErrorCode) Error Code 123456 unknown\n");
}

TEST(Deadline, WhatIsLeftIsRoundedUp) {
    // A wait given what is left must not end before the deadline: 1000 ms
    // less a few microseconds is 1000, not 999.
    EXPECT_EQ(IpcLibrary::Deadline().Left(), 0u);
    EXPECT_EQ(IpcLibrary::Deadline().PollTimeOut(), -1);
    int checked = 0;
    for (int attempt = 0; attempt < 100 && checked < 5; ++attempt) {
        const auto before = Clock::now();
        const IpcLibrary::Deadline deadline(1000);
        const unsigned left = deadline.Left();
        const int pollTimeOut = deadline.PollTimeOut();
        if (Clock::now() - before >= std::chrono::milliseconds(1)) continue;  // preempted: it may be 999 by now
        EXPECT_EQ(left, 1000u);
        EXPECT_EQ(pollTimeOut, 1000);
        ++checked;
    }
    EXPECT_EQ(checked, 5);
    const IpcLibrary::Deadline passed(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    EXPECT_EQ(passed.Left(), 1u);  // at least 1, also once passed
    EXPECT_EQ(passed.PollTimeOut(), 0);
}

TEST(Connection, ClosedSocketsAndRefusedCalls) {
    struct Case {
        const char* name;
        void (*action)();
        const char* expected;
    };
    const Case cases[] = {
        {"read", [] { Connection c; c.Close(); char b[4]; c.Read(b, 4); }, "Read error, Invalid socket"},
        {"write", [] { Connection c; c.Close(); c.Write("x", 1); }, "Write error, Invalid socket"},
        {"accept", [] { Listener l; l.Accept(); }, "Invalid Connection"},
        {"no host", [] { IpcLibrary::Caller c; c.ConnectTo(nullptr, 1); }, "Caller::ConnectTo ::gethostbyname returns NULL"},
        {"bind", [] { Listener l; l.SetBindAddress("not an address"); l.ListenOnPort(0, 5); }, "INVALID_SOCKET fail to bind socket"},
    };
    for (const Case& c : cases) {
        try {
            c.action();
            ADD_FAILURE() << c.name << ": nothing thrown";
        } catch (const char* text) {
            EXPECT_STREQ(text, c.expected) << c.name;
        }
    }
    // Nobody listens on a port we had and gave up.
    int freePort;
    {
        Listener probe;
        probe.ListenOnPort(0, 1);
        freePort = probe.BoundPort();
    }
    IpcLibrary::Caller caller;
    try {
        caller.ConnectTo("127.0.0.1", freePort);
        ADD_FAILURE() << "connected to a closed port";
    } catch (const char* text) {
        EXPECT_STREQ(text, "FAIL TO CONNECT");
    }
    EXPECT_FALSE(caller.IsConnected());
    caller.SetHost("127.0.0.1", freePort);
    EXPECT_FALSE(caller.Connect());
    Connection empty;
    EXPECT_FALSE(IpcLibrary::Connection().Wait(static_cast<IpcLibrary::EWaitType>(7), 10));
    empty.Close();
    EXPECT_FALSE(empty.Wait(IpcLibrary::eWaitRead, 0));  // no socket: false at once, even without limit
}

TEST(Monitor, FramesReachTheSinkInOrder) {
    ZelTest::CaptureTrace capture;
    TestServer server;
    const int port = server.StartAndGetPort();
    Client client(port);
    Recorder* recorder = server.WaitForConnection(1);
    EXPECT_TRUE(capture.Contains("Trace -> Waiting for connection\n"));
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->GetConnection()->PeerAddress(), "127.0.0.1");
    EXPECT_TRUE(capture.Contains("Trace -> IpcLibrary::Listener::Accept connection from 127.0.0.1\n"));

    MemoryLibrary::DynamicBuffer empty;
    EXPECT_EQ(client.Write(&empty, true), 0u);  // only the 8-byte header with length 0
    client.Send(Frame("one") + Frame("two"));
    client.Send(Frame("ignore"));  // a non-negative int keeps the connection
    client.Send(Frame("three"));
    ASSERT_TRUE(Eventually([&] { return recorder->Frames().size() == 5; }));
    EXPECT_EQ(recorder->Frames(), (std::vector<std::string>{"", "one", "two", "ignore", "three"}));
    EXPECT_EQ(recorder->disconnects.load(), 0);

    client.Send(Frame("disconnect"));
    ASSERT_TRUE(Eventually([&] { return recorder->disconnects == 1; }));
    // The reason is traced after OnDisconnected, on the monitor's thread.
    EXPECT_TRUE(Eventually([&] {
        return capture.Contains(
            "IpcLibrary::Monitor::ReadLoop(void) derive class throw exception(int -1 wants to disconnect) from "
            "OnDataArrived");
    }));
    EXPECT_EQ(recorder->GetConnection()->Socket(), -1);
    char b;
    EXPECT_EQ(client.Read(&b, 1), 0u);  // the server side closed
}

TEST(Monitor, BadFramesEndTheConnection) {
    struct Case {
        const char* name;
        std::string bytes;
        bool closeAfter;
        const char* trace;
    };
    std::string badMagic = Frame("x");
    badMagic[6] = 0;
    std::string huge = Frame("");
    huge[1] = 0x01;  // 65536 bytes, over the 1024-byte cap below
    const Case cases[] = {
        {"peer closes between frames", "", true,
         "Trace -> IpcLibrary::Monitor::ReadLoop(void) the peer 127.0.0.1 closed the connection\n"},
        {"peer resets between frames", "", false,
         "Trace -> IpcLibrary::Monitor::ReadLoop(void) Read error, the peer closed the connection (Connection reset by "
         "peer)\n"},
        {"peer closes in the header", std::string("\0\0\0", 3), true,
         "Trace -> IpcLibrary::Monitor::ReadLoop(void) the peer 127.0.0.1 closed the connection in the middle of a "
         "frame (3 of 8 header bytes)\n"},
        {"wrong magic", badMagic, false, "IpcLibrary::Monitor::ReadLoop(void) Invalid header"},
        {"over the cap", huge, false, "over the limit of 1024"},
        {"peer closes in the payload", Frame("payload").substr(0, 10), true,
         "IpcLibrary::Monitor::ReadLoop(void) derive class throw unknown exception from OnDataArrived"},
        // Sent as urgent data below: nothing to read, an exceptional condition only.
        {"urgent data", "u", false,
         "Trace -> IpcLibrary::Monitor::ReadLoop(void) urgent data from 127.0.0.1, which no frame carries; the "
         "connection is closed\n"},
    };
    const size_t oldCap = IpcLibrary::MaximumFrameLength();
    IpcLibrary::SetMaximumFrameLength(1024);
    for (const Case& c : cases) {
        ZelTest::CaptureTrace capture;
        TestServer server;
        const int port = server.StartAndGetPort();
        Recorder* recorder = nullptr;
        if (!strcmp(c.name, "peer resets between frames")) {
            // Closed without linger before sending anything: a reset alone.
            const int fd = ZelTest::ConnectedToLoopback(port);
            ASSERT_GE(fd, 0);
            recorder = server.WaitForConnection(1);
            const linger abort{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            close(fd);
        } else {
            Client client(port);
            recorder = server.WaitForConnection(1);
            if (!strcmp(c.name, "urgent data"))
                ASSERT_EQ(send(client.Socket(), c.bytes.data(), c.bytes.size(), MSG_OOB), 1);
            else
                client.Send(c.bytes);
            if (c.closeAfter) client.Close();
            ASSERT_NE(recorder, nullptr) << c.name;
            EXPECT_TRUE(Eventually([&] { return recorder->disconnects == 1; })) << c.name;
        }
        ASSERT_NE(recorder, nullptr) << c.name;
        EXPECT_TRUE(Eventually([&] { return recorder->disconnects == 1; })) << c.name;
        EXPECT_TRUE(Eventually([&] { return capture.Contains(c.trace); })) << c.name << "\n" << capture.Text();
        EXPECT_EQ(recorder->GetConnection()->Socket(), -1) << c.name;
        EXPECT_TRUE(recorder->Frames().empty()) << c.name;
    }
    IpcLibrary::SetMaximumFrameLength(oldCap);
}

TEST(Monitor, StartStopAndSinks) {
    ZelTest::CaptureTrace capture;
    IpcLibrary::Monitor noSink;
    Connection connection;
    EXPECT_FALSE(noSink.Start(&connection));
    EXPECT_TRUE(capture.Contains("Error -> IpcLibrary::Monitor::Start(...) m_pEvtSink is null\n"));

    TestServer server;
    const int port = server.StartAndGetPort();
    EXPECT_TRUE(server.Run());  // running already: no second thread
    Client client(port);
    Recorder* recorder = server.WaitForConnection(1);
    ASSERT_NE(recorder, nullptr);

    // A second connection for a worker that has one is refused.
    Connection* other = new Connection;
    EXPECT_FALSE(recorder->SetConnection(other, true));
    EXPECT_TRUE(capture.Contains(
        "IpcLibrary::Worker::SetConnection Fail, because there is a connection already associate with this worker"));
    delete other;

    // Stop returns promptly (the shutdown wakes the 5-second wait) and closes.
    const auto start = Clock::now();
    recorder->Quit();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    EXPECT_FALSE(recorder->IsRunning());
    EXPECT_EQ(recorder->GetConnection()->Socket(), -1);
    recorder->Quit();  // twice is harmless

    // A finished worker's slot is reused by the next connection.
    Client second(port);
    server.WaitForConnection(2);
    EXPECT_EQ(server.NumberOfConnectionWorker(), 1u);
    Client third(port);
    server.WaitForConnection(3);
    EXPECT_EQ(server.NumberOfConnectionWorker(), 2u);

    const auto quit = Clock::now();
    server.Quit();
    EXPECT_LT(Clock::now() - quit, std::chrono::seconds(3));
    EXPECT_FALSE(server.IsRunning());
}

// Stop from two threads at once (an owner quitting while another tears the
// worker down): the second waits for the first instead of joining again.
TEST(Monitor, StopFromTwoThreadsAtOnce) {
    for (int round = 0; round < 20; ++round) {
        TestServer server;
        Client client(server.StartAndGetPort());
        Recorder* recorder = server.WaitForConnection(1);
        ASSERT_NE(recorder, nullptr);
        std::atomic<int> ready{0};
        auto quit = [&] {
            ++ready;
            while (ready < 2) std::this_thread::yield();
            recorder->Quit();
        };
        std::thread first(quit), second(quit);
        first.join();
        second.join();
        EXPECT_FALSE(recorder->IsRunning());
        EXPECT_EQ(recorder->GetConnection()->Socket(), -1);
    }
}

// Counts frames and bytes; reads each payload in small pieces, slowly.
class SlowReader : public IpcLibrary::Worker<Connection> {
public:
    ~SlowReader() override { Quit(); }
    void OnDataArrived(Connection& connection, unsigned int length) override {
        std::vector<char> piece(4096);
        unsigned done = 0;
        while (done < length) {
            const size_t want = std::min<size_t>(piece.size(), length - done);
            const size_t n = connection.Read(piece.data(), want);
            if (n == 0) throw "peer left";
            for (size_t i = 0; i < n; ++i) sum += static_cast<unsigned char>(piece[i]) * ((done + i) % 7 + 1);
            done += static_cast<unsigned>(n);
            if (done % (256 * 1024) < n) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        bytes += length;
    }
    std::atomic<unsigned long long> sum{0}, bytes{0};
};

class SlowServer : public IpcLibrary::ListenerWorker<SlowReader> {
public:
    SlowServer() { m_listener.SetPort(0); }
    ~SlowServer() override { Quit(); }
    void OnNewConnection(Listener&, Connection* connection) override {
        SlowReader* reader = new SlowReader;
        reader->SetConnection(connection, true);
        AddNewConnectionWorker(reader);
        last = reader;
    }
    std::atomic<SlowReader*> last{nullptr};
};

TEST(Connection, BackPressureWithASmallSendBufferLosesNothing) {
    struct Case {
        const char* name;
        bool nonBlocking;
        unsigned deadline;  // ms, 0: none
    };
    for (const Case& c : {Case{"blocking", false, 0}, Case{"non-blocking", true, 0}, Case{"within 60 s", false, 60000}}) {
        SCOPED_TRACE(c.name);
        const bool nonBlocking = c.nonBlocking;
        SlowServer server;
        ASSERT_TRUE(server.Run());
        ASSERT_TRUE(Eventually([&] { return server.GetListener().BoundPort() != 0; }));
        IpcLibrary::Caller client;
        const int small = 4096;
        setsockopt(client.Socket(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        client.ConnectTo("127.0.0.1", server.GetListener().BoundPort());
        // A non-blocking socket meets EAGAIN and waits for room.
        if (nonBlocking) fcntl(client.Socket(), F_SETFL, fcntl(client.Socket(), F_GETFL) | O_NONBLOCK);

        std::string payload(3 * 1024 * 1024 + 17, '\0');
        unsigned long long expected = 0;
        for (size_t i = 0; i < payload.size(); ++i) {
            payload[i] = static_cast<char>(i * 31 + 7);
            expected += static_cast<unsigned char>(payload[i]) * (i % 7 + 1);
        }
        const std::string frame = Frame(payload);
        EXPECT_EQ(client.Write(frame.data(), frame.size(), IpcLibrary::Deadline(c.deadline)), frame.size());
        ASSERT_TRUE(Eventually([&] { return server.last && server.last.load()->bytes == payload.size(); }, 30000));
        EXPECT_EQ(server.last.load()->sum.load(), expected);
    }
}

TEST(Connection, AWriteThePeerDoesNotTakeGivesUpAtItsDeadline) {
    ZelTest::CaptureTrace capture;
    Listener listener;
    const int small = 4096;  // the accepted socket takes it over
    setsockopt(listener.Socket(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    listener.ListenOnPort(0, 1);
    IpcLibrary::Caller client;
    client.ConnectTo("127.0.0.1", listener.BoundPort());
    std::unique_ptr<Connection> deaf(listener.Accept());  // reads nothing
    const std::string payload(16u << 20, 'p');
    std::string thrown;
    const auto start = Clock::now();
    try {
        client.Write(payload.data(), payload.size(), IpcLibrary::Deadline(300));
    } catch (const char* text) {
        thrown = text;
    }
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    std::smatch found;
    ASSERT_TRUE(std::regex_match(
        thrown, found,
        std::regex("Write error, ([0-9]+) of 16777216 bytes sent to 127\\.0\\.0\\.1 within 300 ms; connection closed")))
        << thrown;
    EXPECT_LT(std::stoull(found[1]), payload.size());
    EXPECT_TRUE(capture.Contains("Trace -> " + thrown + "\n"));
    EXPECT_EQ(client.Socket(), -1);  // the rest of the message can never follow
}

TEST(Connection, WritingToAClosedPeerFailsWithoutSignal) {
    IpcLibrary::Using usingSockets;
    EXPECT_GE(IpcLibrary::UsingCount(), 1u);
    Listener listener;
    listener.ListenOnPort(0, 1);
    IpcLibrary::Caller client;
    client.ConnectTo("127.0.0.1", listener.BoundPort());
    Connection* accepted = listener.Accept();
    delete accepted;  // the peer goes away
    ZelTest::CaptureTrace capture;
    std::string block(65536, 'x');
    bool thrown = false;
    for (int i = 0; i < 100 && !thrown; ++i) {
        try {
            client.Write(block.data(), block.size());
        } catch (const char* text) {
            // Said as it is, with the system's reason: a reset, or a send after it.
            EXPECT_TRUE(std::regex_match(text, std::regex("Write error, the peer closed the connection "
                                                          "\\((Broken pipe|Connection reset by peer)\\)")))
                << text;
            thrown = true;
        }
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(client.Socket(), -1);
    EXPECT_TRUE(std::regex_search(capture.Text(), std::regex("Trace -> Write error reason is (BROKEN_PIPE \\(Broken "
                                                             "pipe\\)|CONNECTION_RESET \\(Connection reset by peer\\))\n")))
        << capture.Text();
    EXPECT_FALSE(capture.Contains("unknown"));
}

// The handler's own trace goes to standard error: when that is a pipe
// nobody reads, the trace raises SIGPIPE in turn, and a handler that wrote
// again for that one would run for ever. Each SIGPIPE raised from outside
// still reaches it.
TEST(Using, ASigpipeWhileStandardErrorIsABrokenPipeEnds) {
    IpcLibrary::Using usingSockets;
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        int ends[2];
        if (pipe(ends) != 0) _exit(2);
        close(ends[0]);
        dup2(ends[1], STDERR_FILENO);
        for (int i = 0; i < 3; ++i) raise(SIGPIPE);
        _exit(0);
    }
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    pid_t reaped = 0;
    while ((reaped = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (reaped == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the handler still runs 10 s after the signals";
    }
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A Close from another thread must wake a read or wait that is running on
// the socket, and keep the descriptor until it has returned: closing it under
// the call would leave it blocked, or reading from whatever socket gets the
// number next.
TEST(Connection, CloseFromAnotherThreadWakesARunningCall) {
    for (bool wait : {false, true}) {
        SCOPED_TRACE(wait ? "wait" : "read");
        Listener listener;
        listener.ListenOnPort(0, 1);
        IpcLibrary::Caller peer;
        peer.ConnectTo("127.0.0.1", listener.BoundPort());
        Connection* accepted = listener.Accept();
        std::atomic<bool> done{false};
        std::thread reader([&] {
            try {
                char b;
                if (wait)
                    accepted->Wait(IpcLibrary::eWaitRead, 0);
                else
                    accepted->Read(&b, 1);
            } catch (const char*) {  // closed before the call began
            }
            done = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // most likely inside the call by now
        accepted->Close();
        EXPECT_EQ(accepted->Socket(), -1);
        EXPECT_TRUE(Eventually([&] { return done.load(); }, 5000));
        peer.Close();  // lets a call that was not woken end
        reader.join();
        delete accepted;
    }
}

// Two users of one connection, as a server's writer of a grant and the
// service's reader are: the first meets the peer's reset and closes the
// connection; the second, on its way in, is told of the reset too, not of a
// socket it never closed.
TEST(Connection, AUserAfterTheOneThatMetAResetIsToldOfTheReset) {
    struct Case {
        const char* name;
        bool readFirst, readSecond;
    };
    const Case cases[] = {{"write, then read", false, true},
                          {"read, then write", true, false},
                          {"read, then read", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZelTest::CaptureTrace capture;
        Listener listener;
        listener.ListenOnPort(0, 1);
        const int peer = ZelTest::ConnectedToLoopback(listener.BoundPort());
        ASSERT_GE(peer, 0);
        std::unique_ptr<Connection> accepted(listener.Accept());
        const linger abort{1, 0};
        setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        close(peer);
        ASSERT_TRUE(accepted->Wait(IpcLibrary::eWaitRead, 5000));
        const std::regex reset(std::string(".* error, the peer closed the connection \\((Connection reset by "
                                           "peer|Broken pipe)\\)"));
        for (bool read : {c.readFirst, c.readSecond}) {
            std::string thrown = "nothing";
            try {
                char byte = 'x';
                if (read)
                    accepted->Read(&byte, 1);
                else
                    accepted->Write(&byte, 1);
            } catch (const char* text) {
                thrown = text;
            }
            EXPECT_TRUE(std::regex_match(thrown, reset)) << (read ? "read: " : "write: ") << thrown;
            EXPECT_EQ(accepted->Socket(), -1);
        }
    }
}

// A reader held up past its deadline (a loaded machine, a slow thread)
// still takes what came in time; only a wait for more is cut short, and a
// peer that keeps sending after the deadline cannot hold it.
TEST(TimedReader, WhatCameBeforeTheDeadlineIsTakenEvenWhenTheReaderIsLate) {
    Listener listener;
    listener.ListenOnPort(0, 1);
    const int peer = ZelTest::ConnectedToLoopback(listener.BoundPort());
    ASSERT_GE(peer, 0);
    std::unique_ptr<Connection> accepted(listener.Accept());
    const char sent[8] = {'r', 'e', 'q', 'u', 'e', 's', 't', '!'};
    ASSERT_EQ(write(peer, sent, sizeof sent), ssize_t(sizeof sent));
    ASSERT_TRUE(accepted->Wait(IpcLibrary::eWaitRead, 5000));

    IpcLibrary::TimedReader late(*accepted, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    char got[8] = {};
    EXPECT_EQ(late.Read(got, sizeof got), IpcLibrary::TimedReader::eDone);
    EXPECT_EQ(std::string(got, sizeof got), std::string(sent, sizeof sent));

    // Half of a message, and the rest only after the deadline: timed out
    // with what came, however the peer goes on.
    ASSERT_EQ(write(peer, sent, 4), 4);
    IpcLibrary::TimedReader half(*accepted, 50);
    std::atomic<bool> stop{false};
    std::thread dribbler([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        while (!stop) {
            if (write(peer, "x", 1) != 1) break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    std::vector<char> buffer(100000);
    EXPECT_EQ(half.Read(buffer.data(), buffer.size()), IpcLibrary::TimedReader::eTimedOut);
    const auto took = std::chrono::steady_clock::now() - start;
    stop = true;
    dribbler.join();
    EXPECT_LT(took, std::chrono::seconds(2));
    close(peer);
}

// Connects by itself, retrying until a listener appears.
class ConnectingWorker : public IpcLibrary::Worker<IpcLibrary::Caller> {
public:
    ConnectingWorker(IpcLibrary::Caller* caller) : IpcLibrary::Worker<IpcLibrary::Caller>(caller, true) {}
    ~ConnectingWorker() override { Quit(); }
    void OnConnected(IpcLibrary::Caller&) override { ++connected; }
    void OnDataArrived(Connection& connection, unsigned int length) override {
        std::string payload(length, '\0');
        if (length && !connection.ReadExactly(&payload[0], length)) throw "short";
        std::lock_guard<std::mutex> guard(lock);
        received += payload;
    }
    std::atomic<int> connected{0};
    std::mutex lock;
    std::string received;
};

TEST(Monitor, CallerConnectsAndReadsFrames) {
    Listener listener;
    listener.ListenOnPort(0, 1);
    IpcLibrary::Caller* caller = new IpcLibrary::Caller;
    caller->SetHost("127.0.0.1", listener.BoundPort());
    ConnectingWorker worker(caller);
    ASSERT_TRUE(worker.Run());
    Connection* accepted = listener.Accept();
    ASSERT_TRUE(Eventually([&] { return worker.connected == 1; }));
    const std::string frames = Frame("hello") + Frame(" world");
    accepted->Write(frames.data(), frames.size());
    EXPECT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> guard(worker.lock);
        return worker.received == "hello world";
    }));
    worker.Quit();
    EXPECT_FALSE(worker.IsRunning());
    delete accepted;
}

}  // namespace

using ZelTest::NoFreeDescriptor;

TEST(Monitor, AnAcceptWithoutADescriptorIsAnsweredAndTheListenerGoesOn) {
    // The listen loop keeps a spare descriptor: when an accept fails for
    // want of one, it gives the spare up to take the connection, lets the
    // sink answer it and closes it, instead of leaving it queued and trying
    // again and again.
    ZelTest::CaptureTrace capture;
    TestServer server;
    const int port = server.StartAndGetPort();
    const int early = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(early, 0);
    // UndefinedBehaviorSanitizer checks a virtual call's object once, and
    // that check needs a free descriptor: make it before they are all used.
    EXPECT_FALSE(capture.Contains("accept fails"));
    {
        Connection unused;
        EXPECT_FALSE(static_cast<IpcLibrary::EventSink&>(server).OnOutOfDescriptors(server.GetListener(), &unused));
    }
    ssize_t got = -1;
    {
        NoFreeDescriptor load;
        // The kernel completes the connection; the listener has no
        // descriptor of its own to take it with.
        ASSERT_TRUE(ZelTest::ConnectToLoopback(early, port));
        pollfd entry{early, POLLIN, 0};
        char byte;
        if (poll(&entry, 1, 1000) == 1) got = read(early, &byte, 1);
    }
    EXPECT_EQ(got, 0) << "the peer was left waiting\n" << capture.Text();
    EXPECT_TRUE(Eventually([&] {
        return capture.Contains("Trace -> IpcLibrary::Monitor::ListenLoop(void) no descriptor is free for a new "
                                "connection: it is closed\n");
    })) << capture.Text();
    EXPECT_FALSE(capture.Contains("trying again")) << capture.Text();
    EXPECT_EQ(server.accepted, 0);
    // The load is gone: later peers are served.
    Client late(port);
    late.Send(Frame("late"));
    Recorder* first = server.WaitForConnection(1);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(Eventually([&] { return first->Frames() == std::vector<std::string>{"late"}; }));
    EXPECT_FALSE(capture.Contains("going to exit"));
    close(early);
}
