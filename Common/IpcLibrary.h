// IpcLibrary: IPv4 stream sockets as connections, a listener, a caller, an
// 8-byte message frame and a monitor thread per connection.
//
// Promises:
// - Frame on the wire: 4-byte big-endian payload length, the bytes
//   AD DE ED FE, the payload. A frame whose length passes
//   MaximumFrameLength() (64 MiB unless set) drops the connection.
// - A Monitor runs one loop on its own thread (listen, connect or read, by
//   the connection's type) and hands every event to its EventSink on that
//   thread. Monitor::Stop shuts the socket down, joins the thread, then
//   closes, so no descriptor is reused under a running read.
// - A read loop waits for the next frame in one wait, without limit but its
//   idle time-out: data, the peer's close, an error and the stop all end it
//   at once, so a frame is taken as it comes, whenever it comes.
// - Errors are thrown as plain texts (const char*), some also traced.
// - Sends never raise SIGPIPE (MSG_NOSIGNAL); every descriptor is
//   close-on-exec; interrupted calls are retried.
// - A Listener binds the loopback address unless SetBindAddress names
//   another; the peer of each accepted connection is traced. A monitor's
//   listen loop listens with a backlog of kListenBacklog and outlives failed
//   accepts (too many open files and the like): it traces, backs off for a
//   moment and listens on.
// - A Caller's connect gives up after its connect time-out, when one is set.
// - A Monitor with a frame time-out drops a connection whose frame header
//   does not come whole within it; its sink reads the payload within what
//   is left of it (FrameTimeLeft), so a peer that stalls mid-frame holds
//   nobody for ever.
// - A write given a Deadline ends within it: past it the connection is
//   closed (the rest of a message cannot follow later) and the failure is
//   traced and thrown with the peer and the bytes sent of the bytes asked.
//   A write without one waits for the peer as long as it lives.
// - A Monitor with an idle time-out (none unless set) drops a connection
//   on which no frame begins within it, counted from the start and from the
//   end of each frame's handler, as soon as it has passed. Nothing else here
//   closes a connection for being idle.
// - Time left to a Deadline is rounded up to whole milliseconds: a wait
//   given it never ends before the deadline.
// - A listen loop keeps one spare descriptor. When an accept fails for want
//   of descriptors it gives the spare up, takes the connection and hands it
//   to the sink (OnOutOfDescriptors), which takes it over, having freed a
//   descriptor of its own, or answers it, and the loop closes it; then it
//   takes the spare again: the peer is answered, and the loop never spins
//   on a connection it cannot take.
// - A peer that closes or resets a connection is said to have done so, with
//   the system's reason, in thrown texts and traces, and in the middle of a
//   frame when it was, also to a user of the connection that comes after
//   another met the reset and closed it; a connection closed from this side
//   keeps the words for that. A frame header with other bytes than
//   AD DE ED FE is invalid.
//
// Ownership: a Connection owns its descriptor. A Monitor owns neither its
// connection nor its sink. A Worker owns its connection when told so. A
// ListenerWorker owns the workers of its accepted connections.
//
// Threads: one reader per connection (its monitor's thread, or its owner
// when it has no monitor); writers on one connection must not overlap.
// Close and Shutdown may be called from any thread: a Close during a wait,
// read or write wakes it, and the descriptor is released when it returns.
// Monitor::Stop may be called from any thread, also from a handler (it then
// only signals) and from two threads at once. Monitor and Worker are
// started and stopped by one controlling thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Debug.h"
#include "MemoryLibrary.h"
#include "ThreadLibrary.h"

namespace IpcLibrary {

enum EWaitType { eWaitRead = 0, eWaitWrite = 1, eWaitException = 2 };

constexpr size_t kFrameHeaderSize = 8;
// Connections the kernel holds for a listen loop before it accepts them.
constexpr int kListenBacklog = 128;

// Frame length cap for every length read from the wire.
void SetMaximumFrameLength(size_t length);
size_t MaximumFrameLength();

// The error numbers that say the peer closed or reset the connection.
bool IsClosedByPeer(int error);
// The system's words for an error number.
std::string SystemReason(int error);
// "what (the system's words for error)", in a buffer of the calling
// thread's own that its next call overwrites: for a text that is thrown.
const char* WithReason(const char* what, int error);

// The 8-byte header for a payload of length bytes (length must fit 32 bits).
void EncodeFrameHeader(uint32_t length, unsigned char header[kFrameHeaderSize]);
// False when bytes 4 to 7 are not AD DE ED FE; else the big-endian length.
bool DecodeFrameHeader(const unsigned char header[kFrameHeaderSize], uint32_t* length);

// A time limit counted from its construction; 0 ms: none.
class Deadline {
public:
    explicit Deadline(unsigned int ms = 0);
    bool IsLimited() const { return m_uLimit != 0; }
    unsigned int Limit() const { return m_uLimit; }  // as given
    bool HasPassed() const;
    // What is left, as Wait takes it, rounded up: 0 without limit, else at
    // least 1 (also once passed).
    unsigned int Left() const;
    // What is left, as poll takes it, rounded up: -1 without limit, else 0
    // or more.
    int PollTimeOut() const;

private:
    using Clock = std::chrono::steady_clock;
    unsigned int m_uLimit;
    Clock::time_point m_end;
};

class Connection {
public:
    Connection();  // a new IPv4 stream socket at once
    Connection(int socket, const char* address);  // wraps an accepted socket
    virtual ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Open();   // a new socket when there is none
    void Close();  // shuts the sending side down and closes
    // Wakes every wait and read on the socket without giving the descriptor up.
    void Shutdown();

    // True when the socket became ready within ms (0: no limit).
    bool Wait(EWaitType type, unsigned int ms);
    enum EInput { eNoInput, eInput, eExceptional };
    // One wait for what a reader waits for, within ms (0: no limit): eInput
    // for data, the peer's close or an error (the next read meets them),
    // and for a Close or Shutdown from any thread; eExceptional for an
    // exceptional condition alone (urgent data, which no frame carries);
    // eNoInput on time-out and without a socket.
    EInput WaitForInput(unsigned int ms);
    // Without waiting: true when the peer has closed or reset the
    // connection and nothing is left to read before it; error is the
    // reset's error number, 0 for a close.
    bool PeerHasClosed(int* error);

    // One receive of at most length bytes; 0 when the peer has closed.
    size_t Read(char* buffer, size_t length);
    // Fills the whole buffer; 0 as soon as the peer has closed.
    size_t Read(MemoryLibrary::Buffer* buffer);
    // Reads exactly length bytes; false when the peer closed first.
    bool ReadExactly(char* buffer, size_t length);
    size_t Write(const char* data, size_t length);
    // With the header: the frame header for the buffer's size, then its bytes.
    size_t Write(MemoryLibrary::Buffer* buffer, bool withHeader);
    // As above, all within the deadline; past it the connection is closed
    // and a text with the bytes sent of the bytes asked is traced and thrown.
    size_t Write(const char* data, size_t length, const Deadline& deadline);
    size_t Write(MemoryLibrary::Buffer* buffer, bool withHeader, const Deadline& deadline);

    bool IsConnected() const { return m_bConnected; }
    int Socket() const { return m_socket; }
    // The error number of the last receive or send that failed on this
    // socket (0: none since it was made).
    int LastError() const { return m_nLastError; }
    std::string PeerAddress() const;

protected:
    void SetConnected(bool connected) { m_bConnected = connected; }
    void SetPeerAddress(const std::string& address);
    int EnsureSocket();  // creates a socket when there is none; its descriptor
    // Holds the descriptor for one wait, read, write or accept; -1 when closed.
    class InUse;

private:
    // One poll for events within ms (0: no limit), again when interrupted:
    // the events that came, 0 on time-out, on error and without a socket.
    short Poll(short events, unsigned int ms);
    int Acquire();
    void Release();
    // What a read or write without a socket throws: the peer's close or
    // reset when another user of the connection met it and closed it, else
    // a socket closed from this side.
    const char* NoSocket(bool reading) const;
    // Sends length bytes of a message of total bytes whose first already
    // bytes went before.
    void Send(const char* data, size_t length, const Deadline& deadline, size_t already, size_t total);

    // Guards the descriptor, its users and the closes put off for them;
    // never held while waiting.
    mutable std::mutex m_fdLock;
    std::atomic<bool> m_bConnected{false};
    std::atomic<int> m_socket{-1};
    std::atomic<int> m_nLastError{0};
    int m_nUsers = 0;
    // Closed while in use: shut down at once, closed by the last user, so a
    // running call never meets a reused number.
    std::vector<int> m_closing;
    std::string m_peerAddress;
};

class Listener : public Connection {
public:
    Listener();  // port 3000
    ~Listener() override = default;

    void Listen();  // ListenOnPort(port, 5)
    virtual void ListenOnPort(int port, int backlog);
    // The caller owns the new connection.
    Connection* Accept();
    // As Accept, but a failure gives null and its error number instead of
    // a throw.
    Connection* Accept(int* error);

    int Port() const { return m_nPort; }
    void SetPort(int port) { m_nPort = port; }
    // Where to bind: "127.0.0.1" unless set; "0.0.0.0" for every address.
    void SetBindAddress(const char* address);
    // The port the socket listens on now (0 when it does not listen).
    int BoundPort() const;

private:
    std::atomic<int> m_nPort{3000};
    std::string m_bindAddress = "127.0.0.1";
};

class Caller : public Connection {
public:
    Caller() = default;
    ~Caller() override = default;

    void SetHost(const char* host, int port);
    bool Connect();  // ConnectTo(host, port); false when it throws
    virtual void ConnectTo(const char* host, int port);
    // How long ConnectTo waits for the peer (ms, 0: as long as the system does).
    void SetConnectTimeOut(unsigned int ms) { m_uConnectTimeOut = ms; }
    unsigned int ConnectTimeOut() const { return m_uConnectTimeOut; }

private:
    std::string m_host;
    int m_nPort = 0;
    std::atomic<unsigned int> m_uConnectTimeOut{0};
};

// Reads exactly what is asked within one time limit counted from its
// construction (0 ms: no limit), over as many reads as it takes, so a peer
// that sends part of a message and goes silent cannot hold the reader.
class TimedReader {
public:
    enum Outcome { eDone, eClosed, eTimedOut };
    TimedReader(Connection& connection, unsigned int ms);
    TimedReader(Connection& connection, const Deadline& deadline);
    // eClosed when the peer closed first or the connection was closed or
    // shut down from this side.
    Outcome Read(void* buffer, size_t size);
    // The bytes the last Read took in.
    size_t Received() const { return m_uReceived; }

private:
    Connection& m_connection;
    Deadline m_deadline;
    size_t m_uReceived = 0;
};

class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void OnConnected(Caller&) {}
    virtual void OnDisconnected(Connection&) {}
    // Must consume exactly length bytes of payload. Throwing a negative int
    // asks the monitor to disconnect; a non-negative int is ignored.
    virtual void OnDataArrived(Connection&, unsigned int) {}
    // The sink takes the new connection over.
    virtual void OnNewConnection(Listener&, Connection*) {}
    // An accept failed for want of descriptors (EMFILE, ENFILE) and the
    // listen loop took the connection with its spare one. The sink may take
    // it over, as OnNewConnection does, once it has freed a descriptor for
    // the spare (true); else (false) it may answer it, without waiting for
    // the peer, and the loop closes it.
    virtual bool OnOutOfDescriptors(Listener&, Connection*) { return false; }
};

class Monitor : public ThreadLibrary::RunableObject {
public:
    Monitor() = default;
    ~Monitor() override;

    void SetEventSink(EventSink* sink) { m_pSink = sink; }
    bool Start(Connection* connection);
    void Stop();
    int Run() override;

    // How long a frame may take from its first byte to its last (ms, 0: no
    // limit, as at construction). Set before Start.
    void SetFrameTimeOut(unsigned int ms) { m_uFrameTimeOut = ms; }
    unsigned int FrameTimeOut() const { return m_uFrameTimeOut; }
    // In OnDataArrived: the time left for the payload, as a TimedReader
    // takes it (0: no limit; at least 1 when limited, also once passed).
    unsigned int FrameTimeLeft() const;
    // How long the read loop waits for a frame to begin before it drops the
    // connection (ms, 0: no limit, as at construction). Set before Start.
    void SetIdleTimeOut(unsigned int ms) { m_uIdleTimeOut = ms; }
    unsigned int IdleTimeOut() const { return m_uIdleTimeOut; }

private:
    void ReadLoop();
    void ConnectLoop(Caller& caller);
    void ListenLoop(Listener& listener);
    void Disconnect();

    Connection* m_pConnection = nullptr;
    EventSink* m_pSink = nullptr;
    // Held by Start and Stop (not from a handler): a second Stop waits for
    // the first instead of joining the same thread again.
    std::mutex m_controlLock;
    ThreadLibrary::Thread m_thread;
    std::atomic<bool> m_bStop{false};
    ThreadLibrary::Event m_stopEvent;
    std::atomic<unsigned int> m_uFrameTimeOut{0};
    std::atomic<unsigned int> m_uIdleTimeOut{0};
    Deadline m_frameDeadline;  // the loop's thread only
};

// Binds a sink, a connection and its monitor together.
template <class ConnectionType>
class Worker : public EventSink {
public:
    Worker() : m_pConnection(nullptr), m_bOwnsConnection(true) {}
    Worker(ConnectionType* connection, bool owns) : m_pConnection(connection), m_bOwnsConnection(owns) {
        m_monitor.SetEventSink(this);
    }
    // Derived workers call Quit in their own destructor so that no handler
    // runs on a half-destroyed object.
    ~Worker() override {
        Quit();
        if (m_bOwnsConnection) delete m_pConnection;
    }

    bool SetConnection(ConnectionType* connection, bool owns) {
        if (m_pConnection) {
            Debug::Trace(
                "IpcLibrary::Worker::SetConnection Fail, because there is a connection already associate with this "
                "worker");
            return false;
        }
        m_pConnection = connection;
        m_bOwnsConnection = owns;
        m_monitor.SetEventSink(this);
        return true;
    }
    ConnectionType* GetConnection() const { return m_pConnection; }
    bool IsRunning() const { return m_monitor.IsRunning(); }

    virtual bool Run() { return m_monitor.Start(m_pConnection); }
    virtual void Quit() { m_monitor.Stop(); }

protected:
    ConnectionType* m_pConnection;
    Monitor m_monitor;
    bool m_bOwnsConnection;
};

// Listens on its own listener and keeps one worker per accepted connection;
// the derived class's OnNewConnection makes them.
template <class WorkerType>
class ListenerWorker : public Worker<Listener> {
public:
    ListenerWorker() : Worker<Listener>(&m_listener, false) {}
    ~ListenerWorker() override {
        Quit();
        std::vector<WorkerType*> workers;
        {
            std::lock_guard<std::mutex> guard(m_workersLock);
            workers.swap(m_workers);
        }
        for (WorkerType* each : workers) delete each;  // each joins its own thread
        m_listener.Close();
    }

    // Into the first slot whose worker has ended (that worker is joined and
    // deleted), or appended; then the worker runs. A worker that cannot run
    // (its thread does not start) is taken out again and stays the
    // caller's: false.
    bool AddNewConnectionWorker(WorkerType* worker) {
        WorkerType* finished = nullptr;
        bool running;
        {
            std::lock_guard<std::mutex> guard(m_workersLock);
            bool placed = false;
            for (WorkerType*& slot : m_workers) {
                if (!slot->IsRunning()) {
                    finished = slot;
                    slot = worker;
                    placed = true;
                    break;
                }
            }
            if (!placed) m_workers.push_back(worker);
            // Started under the lock: a listed worker that is not running
            // has ended, never one that has yet to start.
            running = worker->Run();
            if (!running) m_workers.erase(std::find(m_workers.begin(), m_workers.end(), worker));
        }
        delete finished;  // outside the lock: its last handler may take it
        return running;
    }

    Listener& GetListener() { return m_listener; }
    size_t NumberOfConnectionWorker() const {
        std::lock_guard<std::mutex> guard(m_workersLock);
        return m_workers.size();
    }
    size_t NumberOfRunningConnectionWorker() const {
        std::lock_guard<std::mutex> guard(m_workersLock);
        return static_cast<size_t>(
            std::count_if(m_workers.begin(), m_workers.end(), [](const WorkerType* each) { return each->IsRunning(); }));
    }
    // Calls visit(index, worker) for every slot under the list's lock.
    template <typename Visitor>
    void ForEachConnectionWorker(Visitor visit) const {
        std::lock_guard<std::mutex> guard(m_workersLock);
        for (size_t i = 0; i < m_workers.size(); ++i) visit(i, *m_workers[i]);
    }

protected:
    Listener m_listener;
    mutable std::mutex m_workersLock;
    std::vector<WorkerType*> m_workers;
};

// Counts its live objects; the first installs the SIGPIPE handler.
class Using {
public:
    Using();
    ~Using();
};
unsigned UsingCount();
void CatchSIGPIPE(int);

bool Start();
void Stop();

const char* ErrorCodeToString(int code);

}  // namespace IpcLibrary
