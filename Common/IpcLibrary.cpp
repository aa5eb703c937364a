#include "IpcLibrary.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

namespace IpcLibrary {

namespace {

constexpr unsigned char kMagic[4] = {0xAD, 0xDE, 0xED, 0xFE};

std::atomic<size_t>& FrameLengthCap() {
    static std::atomic<size_t> cap{64u * 1024u * 1024u};
    return cap;
}

std::atomic<unsigned>& UsingCounter() {
    static std::atomic<unsigned> g_uiUsingCount{0};
    return g_uiUsingCount;
}

int NewSocket() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

// A frame goes out as header and payload in two sends; without this the
// second waits for the peer's delayed acknowledgement (tens of ms a call).
void SendAtOnce(int fd) {
    const int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

}  // namespace

void SetMaximumFrameLength(size_t length) { FrameLengthCap() = length; }
size_t MaximumFrameLength() { return FrameLengthCap(); }

void EncodeFrameHeader(uint32_t length, unsigned char header[kFrameHeaderSize]) {
    header[0] = static_cast<unsigned char>(length >> 24);
    header[1] = static_cast<unsigned char>(length >> 16);
    header[2] = static_cast<unsigned char>(length >> 8);
    header[3] = static_cast<unsigned char>(length);
    for (int i = 0; i < 4; ++i) header[4 + i] = kMagic[i];
}

bool DecodeFrameHeader(const unsigned char header[kFrameHeaderSize], uint32_t* length) {
    for (int i = 0; i < 4; ++i)
        if (header[4 + i] != kMagic[i]) return false;
    *length = (static_cast<uint32_t>(header[0]) << 24) | (static_cast<uint32_t>(header[1]) << 16) |
              (static_cast<uint32_t>(header[2]) << 8) | static_cast<uint32_t>(header[3]);
    return true;
}

bool IsClosedByPeer(int error) { return error == EPIPE || error == ECONNRESET || error == ECONNABORTED; }

std::string SystemReason(int error) {
    char buffer[128];
    return strerror_r(error, buffer, sizeof buffer);  // the GNU form: the text, maybe not in buffer
}

const char* WithReason(const char* what, int error) {
    thread_local char text[160];
    snprintf(text, sizeof text, "%s (%s)", what, SystemReason(error).c_str());
    return text;
}

// ------------------------------------------------------------------ Deadline

Deadline::Deadline(unsigned int ms) : m_uLimit(ms), m_end(Clock::now() + std::chrono::milliseconds(ms)) {}

bool Deadline::HasPassed() const { return m_uLimit != 0 && Clock::now() >= m_end; }

namespace {

// Whole milliseconds from now to end, rounded up (0 once passed): a wait
// of that long has seen the end go by when it returns, so it never wakes
// just short of it with nothing to do but wait again.
long long MillisecondsUntil(std::chrono::steady_clock::time_point end) {
    const auto left = end - std::chrono::steady_clock::now();
    return left.count() <= 0 ? 0 : std::chrono::ceil<std::chrono::milliseconds>(left).count();
}

}  // namespace

unsigned int Deadline::Left() const {
    if (m_uLimit == 0) return 0;
    const long long left = MillisecondsUntil(m_end);
    return left < 1 ? 1 : static_cast<unsigned>(std::min<long long>(left, UINT_MAX));
}

int Deadline::PollTimeOut() const {
    if (m_uLimit == 0) return -1;
    return static_cast<int>(std::min<long long>(MillisecondsUntil(m_end), INT_MAX));
}

// ---------------------------------------------------------------- Connection

Connection::Connection() : m_socket(NewSocket()) {}

Connection::Connection(int socket, const char* address) : m_bConnected(true), m_socket(socket) {
    m_peerAddress = address ? address : "";
}

Connection::~Connection() { Close(); }

int Connection::EnsureSocket() {
    std::lock_guard<std::mutex> guard(m_fdLock);
    if (m_socket == -1) {
        m_socket = NewSocket();
        m_nLastError = 0;
    }
    return m_socket;
}

void Connection::Open() {
    EnsureSocket();
    m_bConnected = false;
}

class Connection::InUse {
public:
    explicit InUse(Connection& connection) : m_connection(connection), m_fd(connection.Acquire()) {}
    ~InUse() {
        if (m_fd != -1) m_connection.Release();
    }
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;
    int Fd() const { return m_fd; }

private:
    Connection& m_connection;
    const int m_fd;
};

int Connection::Acquire() {
    std::lock_guard<std::mutex> guard(m_fdLock);
    const int fd = m_socket;
    if (fd != -1) ++m_nUsers;
    return fd;
}

void Connection::Release() {
    std::lock_guard<std::mutex> guard(m_fdLock);
    if (--m_nUsers > 0) return;
    for (int fd : m_closing) close(fd);
    m_closing.clear();
}

void Connection::Close() {
    {
        std::lock_guard<std::mutex> guard(m_fdLock);
        const int fd = m_socket.exchange(-1);
        if (fd != -1) {
            if (m_nUsers == 0) {
                shutdown(fd, SHUT_WR);
                close(fd);
            } else {
                shutdown(fd, SHUT_RDWR);  // wakes the users; the last one closes
                m_closing.push_back(fd);
            }
        }
    }
    m_bConnected = false;
}

void Connection::Shutdown() {
    std::lock_guard<std::mutex> guard(m_fdLock);
    if (m_socket != -1) shutdown(m_socket, SHUT_RDWR);
}

std::string Connection::PeerAddress() const {
    std::lock_guard<std::mutex> guard(m_fdLock);
    return m_peerAddress;
}

void Connection::SetPeerAddress(const std::string& address) {
    std::lock_guard<std::mutex> guard(m_fdLock);
    m_peerAddress = address;
}

short Connection::Poll(short events, unsigned int ms) {
    InUse use(*this);
    if (use.Fd() == -1) return 0;
    pollfd entry{use.Fd(), events, 0};
    const Deadline deadline(ms);
    for (;;) {
        const int rc = poll(&entry, 1, deadline.PollTimeOut());
        if (rc < 0 && errno == EINTR) continue;
        return rc > 0 ? entry.revents : 0;
    }
}

bool Connection::Wait(EWaitType type, unsigned int ms) {
    short events;
    switch (type) {
        case eWaitRead: events = POLLIN; break;
        case eWaitWrite: events = POLLOUT; break;
        case eWaitException: events = POLLPRI; break;
        default: return false;
    }
    // An error or hang-up counts as ready: the next read or write sees it.
    return (Poll(events, ms) & (events | POLLERR | POLLHUP)) != 0;
}

Connection::EInput Connection::WaitForInput(unsigned int ms) {
    // A Close or Shutdown from another thread shuts the socket down, which
    // makes it readable: no wake-up of its own is needed.
    const short ready = Poll(POLLIN | POLLPRI, ms);
    if (ready & (POLLIN | POLLERR | POLLHUP)) return eInput;
    return ready & POLLPRI ? eExceptional : eNoInput;
}

bool Connection::PeerHasClosed(int* error) {
    *error = 0;
    InUse use(*this);
    if (use.Fd() == -1) return false;
    pollfd entry{use.Fd(), POLLIN | POLLRDHUP, 0};
    int rc;
    do {
        rc = poll(&entry, 1, 0);
    } while (rc < 0 && errno == EINTR);
    if (rc <= 0 || !entry.revents) return false;
    char byte;
    ssize_t n;
    do {
        n = recv(use.Fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n > 0) return false;  // bytes to read first
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
        *error = errno;
        m_nLastError = errno;
    }
    return true;
}

const char* Connection::NoSocket(bool reading) const {
    const int error = m_nLastError;
    if (IsClosedByPeer(error))
        return WithReason(reading ? "Read error, the peer closed the connection" : "Write error, the peer closed the connection",
                          error);
    return reading ? "Read error, Invalid socket" : "Write error, Invalid socket";
}

size_t Connection::Read(char* buffer, size_t length) {
    ssize_t n;
    int error = 0;
    {
        InUse use(*this);
        if (use.Fd() == -1) throw NoSocket(true);
        do {
            n = recv(use.Fd(), buffer, length, 0);
        } while (n < 0 && errno == EINTR);
        if (n < 0) error = errno;
    }
    if (n >= 0) return static_cast<size_t>(n);
    m_nLastError = error;
    Close();
    if (IsClosedByPeer(error)) throw WithReason("Read error, the peer closed the connection", error);
    Debug::Trace("Read error reason is %s (%s)", ErrorCodeToString(error), SystemReason(error).c_str());
    throw "Read error, connection has been closed from this side";
}

bool Connection::ReadExactly(char* buffer, size_t length) {
    size_t got = 0;
    while (got < length) {
        const size_t n = Read(buffer + got, length - got);
        if (n == 0) return false;
        got += n;
    }
    return true;
}

size_t Connection::Read(MemoryLibrary::Buffer* buffer) {
    if (!buffer) return 0;
    if (!ReadExactly(static_cast<char*>(buffer->Data()), buffer->Size())) return 0;
    return buffer->Size();
}

size_t Connection::Write(const char* data, size_t length) { return Write(data, length, Deadline()); }

size_t Connection::Write(const char* data, size_t length, const Deadline& deadline) {
    if (m_socket == -1) throw NoSocket(false);
    Send(data, length, deadline, 0, length);
    return length;
}

void Connection::Send(const char* data, size_t length, const Deadline& deadline, size_t already, size_t total) {
    size_t window = length < 65536 ? length : 65536;
    size_t sent = 0;
    while (sent < length) {
        const size_t piece = length - sent < window ? length - sent : window;
        ssize_t n;
        int error = 0;
        {
            InUse use(*this);
            if (use.Fd() == -1) throw NoSocket(false);
            // Never blocks: a peer that takes nothing is waited for below,
            // within the deadline.
            n = send(use.Fd(), data + sent, piece, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) error = errno;
        }
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n == 0) {
            Debug::Assert(true, "Assert at IpcLibrary::Connection::Write(const char* p, int len) i !=0");
            continue;
        }
        if (error == EINTR) continue;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            // Room, an error or a close from another thread all wake it;
            // the next send tells which.
            if (!deadline.HasPassed() && (Wait(eWaitWrite, deadline.Left()) || !deadline.HasPassed())) continue;
            Close();  // the rest of the message can never follow
            thread_local char late[160];
            snprintf(late, sizeof late, "Write error, %zu of %zu bytes sent to %s within %u ms; connection closed",
                     already + sent, total, Debug::Escaped(PeerAddress()).c_str(), deadline.Limit());
            Debug::Trace("%s", late);
            throw static_cast<const char*>(late);
        }
        if (error == ENOBUFS) {
            if (window <= 32) {
                Close();  // as above: what went cannot be taken back
                throw "Out of Buffer space";
            }
            window /= 2;
            Debug::Trace("Reducing send window size to %d\n", static_cast<int>(window));
            continue;
        }
        // A pipe the peer's reset broke, which another user of the socket
        // met first: the reset is the reason.
        if (error == EPIPE && m_nLastError == ECONNRESET) error = ECONNRESET;
        m_nLastError = error;
        Close();
        Debug::Trace("Write error reason is %s (%s)", ErrorCodeToString(error), SystemReason(error).c_str());
        if (IsClosedByPeer(error)) throw WithReason("Write error, the peer closed the connection", error);
        throw "Write error, connection has been closed from this side";
    }
}

size_t Connection::Write(MemoryLibrary::Buffer* buffer, bool withHeader) { return Write(buffer, withHeader, Deadline()); }

size_t Connection::Write(MemoryLibrary::Buffer* buffer, bool withHeader, const Deadline& deadline) {
    if (m_socket == -1) throw NoSocket(false);
    const size_t size = buffer ? buffer->Size() : 0;
    const size_t header = withHeader ? kFrameHeaderSize : 0;
    if (withHeader) {
        if (size > 0xFFFFFFFFu) throw "Write error, message too long";
        unsigned char bytes[kFrameHeaderSize];
        EncodeFrameHeader(static_cast<uint32_t>(size), bytes);
        Send(reinterpret_cast<const char*>(bytes), sizeof bytes, deadline, 0, header + size);
    }
    if (size) Send(static_cast<const char*>(buffer->Data()), size, deadline, header, header + size);
    return size;
}

// --------------------------------------------------------------- TimedReader

TimedReader::TimedReader(Connection& connection, unsigned int ms) : m_connection(connection), m_deadline(ms) {}

TimedReader::TimedReader(Connection& connection, const Deadline& deadline)
    : m_connection(connection), m_deadline(deadline) {}

TimedReader::Outcome TimedReader::Read(void* buffer, size_t size) {
    size_t& got = m_uReceived;
    got = 0;
    // Once the deadline has passed, one last look takes what came in time:
    // a reader held up past it (a loaded machine) must not turn away bytes
    // that are there, and a peer still sending cannot keep it reading.
    bool lastLook = false;
    while (got < size) {
        if (m_deadline.HasPassed()) {
            if (lastLook) return eTimedOut;
            lastLook = true;
        }
        if (!m_connection.Wait(eWaitRead, m_deadline.Left())) return m_connection.Socket() == -1 ? eClosed : eTimedOut;
        const size_t n = m_connection.Read(static_cast<char*>(buffer) + got, size - got);
        if (n == 0) return eClosed;
        got += n;
    }
    return eDone;
}

// ------------------------------------------------------------------ Listener

Listener::Listener() = default;

void Listener::Listen() { ListenOnPort(m_nPort, 5); }

void Listener::SetBindAddress(const char* address) { m_bindAddress = address ? address : "127.0.0.1"; }

void Listener::ListenOnPort(int port, int backlog) {
    const int fd = EnsureSocket();
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (fd == -1 || port < 0 || port > 65535 || inet_pton(AF_INET, m_bindAddress.c_str(), &address.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        Close();
        throw "INVALID_SOCKET fail to bind socket";
    }
    if (listen(fd, backlog) != 0) {
        Close();
        throw "INVALID_SOCKET fail to listen on socket";
    }
}

int Listener::BoundPort() const {
    const int fd = Socket();
    sockaddr_in address{};
    socklen_t size = sizeof address;
    int listening = 0;
    socklen_t flagSize = sizeof listening;
    if (fd == -1 || getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flagSize) != 0 || !listening ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return 0;
    return ntohs(address.sin_port);
}

Connection* Listener::Accept() {
    int error = 0;
    Connection* connection = Accept(&error);
    if (!connection) throw "Invalid Connection";
    return connection;
}

Connection* Listener::Accept(int* error) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    int accepted;
    {
        InUse use(*this);
        if (use.Fd() == -1) {
            *error = EBADF;
            return nullptr;
        }
        do {
            accepted = accept4(use.Fd(), reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
        } while (accepted < 0 && errno == EINTR);
        if (accepted < 0) {
            *error = errno;
            return nullptr;
        }
    }
    SendAtOnce(accepted);
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    Debug::Trace("IpcLibrary::Listener::Accept connection from %s", text);
    *error = 0;
    return new Connection(accepted, text);
}

// -------------------------------------------------------------------- Caller

void Caller::SetHost(const char* host, int port) {
    m_host = host ? host : "";
    m_nPort = port;
}

bool Caller::Connect() {
    try {
        ConnectTo(m_host.c_str(), m_nPort);
    } catch (...) {
        return false;
    }
    return true;
}

void Caller::ConnectTo(const char* host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (!host || getaddrinfo(host, nullptr, &hints, &found) != 0 || !found)
        throw "Caller::ConnectTo ::gethostbyname returns NULL";
    sockaddr_in address = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
    freeaddrinfo(found);
    address.sin_port = htons(static_cast<uint16_t>(port));

    const int fd = EnsureSocket();
    const unsigned limit = m_uConnectTimeOut;
    // With a time-out the connect runs in the background while we wait:
    // a peer whose queue is full drops our attempts, and the system would
    // retry them for more than a minute.
    const int flags = limit && fd != -1 ? fcntl(fd, F_GETFL) : -1;
    if (flags != -1) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int rc = fd == -1 || port < 0 || port > 65535 ? -1 : connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (rc != 0 && (errno == EINTR || (flags != -1 && errno == EINPROGRESS))) {
        // Wait for the outcome of the connect going on in the background.
        const Deadline deadline(limit);
        pollfd entry{fd, POLLOUT, 0};
        for (;;) {
            rc = poll(&entry, 1, deadline.PollTimeOut());
            if (rc >= 0 || errno != EINTR) break;
        }
        if (rc == 0) Debug::Trace("Caller::ConnectTo(%s, %d) no answer within %u ms", Debug::Escaped(host).c_str(), port, limit);
        int error = 0;
        socklen_t size = sizeof error;
        rc = rc > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0 ? 0 : -1;
    }
    if (rc == 0 && flags != -1) fcntl(fd, F_SETFL, flags);
    if (rc != 0) {
        Close();  // a socket whose connect failed cannot be used again
        throw "FAIL TO CONNECT";
    }
    SendAtOnce(fd);
    SetPeerAddress(host);
    SetConnected(true);
}

// ------------------------------------------------------------------- Monitor

namespace {

// The monitor whose loop runs on the calling thread, so that Start and Stop
// from its handlers neither wait for the control lock nor join themselves.
thread_local const Monitor* tl_pLoopMonitor = nullptr;

}  // namespace

Monitor::~Monitor() { Stop(); }

bool Monitor::Start(Connection* connection) {
    if (tl_pLoopMonitor == this) return true;  // from a handler: running
    std::lock_guard<std::mutex> guard(m_controlLock);
    if (IsRunning()) return true;
    if (!m_pSink) {
        Debug::Error("IpcLibrary::Monitor::Start(...) m_pEvtSink is null");
        return false;
    }
    m_thread.Wait(0);  // a loop that ended by itself is joined before a new one starts
    m_pConnection = connection;
    m_bStop = false;
    m_stopEvent.Reset();
    if (!connection) return false;
    return m_thread.Start(this, 0, 0);
}

void Monitor::Stop() {
    if (tl_pLoopMonitor == this) {  // from a handler: the loop ends on its own
        m_bStop = true;
        m_stopEvent.Set();
        m_pConnection->Shutdown();
        return;
    }
    std::lock_guard<std::mutex> guard(m_controlLock);
    Connection* connection = m_pConnection;
    if (!connection) return;
    m_bStop = true;
    m_stopEvent.Set();
    connection->Shutdown();
    m_thread.Wait(0);
    connection->Close();
    m_pConnection = nullptr;
}

int Monitor::Run() {
    struct Looping {
        explicit Looping(const Monitor* monitor) { tl_pLoopMonitor = monitor; }
        ~Looping() { tl_pLoopMonitor = nullptr; }
    } looping(this);
    Connection* connection = m_pConnection;
    if (Listener* listener = dynamic_cast<Listener*>(connection))
        ListenLoop(*listener);
    else if (Caller* caller = dynamic_cast<Caller*>(connection))
        ConnectLoop(*caller);
    else
        ReadLoop();
    return 0;
}

unsigned int Monitor::FrameTimeLeft() const { return m_frameDeadline.Left(); }

void Monitor::Disconnect() {
    m_pConnection->Close();
    m_pSink->OnDisconnected(*m_pConnection);
}

void Monitor::ReadLoop() {
    Connection& connection = *m_pConnection;
    // The idle time runs from the start and from the end of each frame's
    // handler to the first byte of the next frame.
    const unsigned idleTimeOut = m_uIdleTimeOut;
    Deadline idle(idleTimeOut);
    while (!m_bStop) {
        try {
            // One wait for the next frame, an error, an exceptional
            // condition and the stop (which shuts the socket down), without
            // limit but the idle time-out's.
            const Connection::EInput input = connection.WaitForInput(idle.Left());
            if (connection.Socket() == -1) {  // closed by another thread (which wakes the wait)
                if (!m_bStop) Disconnect();
                return;
            }
            if (m_bStop) return;
            if (input == Connection::eNoInput) {
                if (!idle.HasPassed()) continue;  // a poll that failed, or met a closed descriptor
                Debug::Trace("IpcLibrary::Monitor::ReadLoop(void) no frame from %s within %u ms; closing the "
                             "connection",
                             Debug::Escaped(connection.PeerAddress()).c_str(), idleTimeOut);
                Disconnect();
                return;
            }
            if (input == Connection::eExceptional) {
                Disconnect();
                Debug::Trace("IpcLibrary::Monitor::ReadLoop(void) urgent data from %s, which no frame carries; the "
                             "connection is closed",
                             Debug::Escaped(connection.PeerAddress()).c_str());
                return;
            }
            // The frame's time runs from its first byte.
            const unsigned frameTimeOut = m_uFrameTimeOut;
            m_frameDeadline = Deadline(frameTimeOut);
            unsigned char header[kFrameHeaderSize];
            uint32_t length = 0;
            TimedReader reader(connection, m_frameDeadline);
            TimedReader::Outcome got;
            try {
                got = reader.Read(header, sizeof header);
            } catch (const char* text) {  // a reset, as a rule
                if (m_bStop) return;
                Disconnect();
                Debug::Trace("IpcLibrary::Monitor::ReadLoop(void) %s", text);
                return;
            }
            if (got == TimedReader::eClosed && m_bStop) return;  // stopped from this side
            if (got == TimedReader::eTimedOut) {
                Debug::Trace("IpcLibrary::Monitor::ReadLoop(void) frame header did not come whole within %u ms",
                             frameTimeOut);
                Disconnect();
                return;
            }
            if (got == TimedReader::eClosed) {
                const bool fromThisSide = connection.Socket() == -1;  // by another thread
                Disconnect();
                if (fromThisSide) return;
                if (reader.Received() == 0)
                    Debug::Trace("IpcLibrary::Monitor::ReadLoop(void) the peer %s closed the connection",
                                 Debug::Escaped(connection.PeerAddress()).c_str());
                else
                    Debug::Trace("IpcLibrary::Monitor::ReadLoop(void) the peer %s closed the connection in the middle "
                                 "of a frame (%zu of %zu header bytes)",
                                 Debug::Escaped(connection.PeerAddress()).c_str(), reader.Received(), kFrameHeaderSize);
                return;
            }
            if (!DecodeFrameHeader(header, &length)) {
                Debug::Trace("IpcLibrary::Monitor::ReadLoop(void) Invalid header");
                Disconnect();
                return;
            }
            if (length > MaximumFrameLength()) {
                Debug::Trace("IpcLibrary::Monitor::ReadLoop(void) frame of %u bytes is over the limit of %zu",
                             length, MaximumFrameLength());
                Disconnect();
                return;
            }
            m_pSink->OnDataArrived(connection, length);
            idle = Deadline(idleTimeOut);
        } catch (int code) {
            if (code < 0) {
                Disconnect();
                Debug::Trace(
                    "IpcLibrary::Monitor::ReadLoop(void) derive class throw exception(int -1 wants to disconnect) from "
                    "OnDataArrived");
                return;
            }
            idle = Deadline(idleTimeOut);
        } catch (...) {
            Disconnect();
            Debug::Trace("IpcLibrary::Monitor::ReadLoop(void) derive class throw unknown exception from OnDataArrived");
            return;
        }
    }
}

void Monitor::ConnectLoop(Caller& caller) {
    while (!m_bStop) {
        if (caller.Connect()) {
            m_pSink->OnConnected(caller);
            ReadLoop();
        }
        if (m_bStop) break;
        m_stopEvent.Wait(2000);
    }
}

namespace {

// Accept errors that pass: the process or the system is out of descriptors
// or memory for now, or the peer gave up before we took it.
bool AcceptMayWorkLater(int error) {
    switch (error) {
        case EBADF:
        case EINVAL:
        case ENOTSOCK:
        case EFAULT: return false;
        default: return true;
    }
}

constexpr unsigned kFirstAcceptBackOff = 10;   // ms
constexpr unsigned kLastAcceptBackOff = 1000;  // ms

}  // namespace

namespace {

// A descriptor kept for the moment none is left: given up, it lets the
// listen loop take a connection it has no descriptor for, so that the peer
// is answered rather than left queued, and the loop does not wake for it
// again and again.
class SpareDescriptor {
public:
    SpareDescriptor() { Take(); }
    ~SpareDescriptor() { GiveUp(); }
    SpareDescriptor(const SpareDescriptor&) = delete;
    SpareDescriptor& operator=(const SpareDescriptor&) = delete;
    bool IsHeld() const { return m_fd != -1; }
    void Take() {
        if (m_fd == -1) m_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    void GiveUp() {
        if (m_fd != -1) close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

}  // namespace

void Monitor::ListenLoop(Listener& listener) {
    try {
        listener.ListenOnPort(listener.Port(), kListenBacklog);
    } catch (const char* text) {
        Debug::Trace("1)%s\n going to exit\n", text);
        return;
    }
    Debug::Trace("Waiting for connection");
    SpareDescriptor spare;
    unsigned backOff = 0;
    try {
        while (!m_bStop) {
            if (!listener.Wait(eWaitRead, 5000)) {
                if (listener.Socket() == -1) return;
                continue;
            }
            if (m_bStop) break;
            spare.Take();  // again, once a shortage that took it has passed
            int error = 0;
            Connection* connection = listener.Accept(&error);
            if (!connection && (error == EMFILE || error == ENFILE) && spare.IsHeld()) {
                spare.GiveUp();
                std::unique_ptr<Connection> taken(listener.Accept(&error));
                if (taken) {
                    if (m_pSink->OnOutOfDescriptors(listener, taken.get())) {
                        taken.release();  // the sink's now
                        Debug::Trace("got new connection");
                    } else {
                        taken.reset();
                        Debug::Trace("IpcLibrary::Monitor::ListenLoop(void) no descriptor is free for a new "
                                     "connection: it is closed");
                    }
                    spare.Take();  // on what the sink freed, or what the close did
                    continue;
                }
                spare.Take();
            }
            if (!connection) {
                if (m_bStop || !AcceptMayWorkLater(error)) throw "Invalid Connection";
                // The pending connection stays queued: wait a little before
                // the next try instead of spinning on it.
                backOff = backOff ? std::min(2 * backOff, kLastAcceptBackOff) : kFirstAcceptBackOff;
                Debug::Trace("IpcLibrary::Monitor::ListenLoop(void) accept fails (%s), trying again in %u ms",
                             strerror(error), backOff);
                m_stopEvent.Wait(backOff);
                continue;
            }
            backOff = 0;
            m_pSink->OnNewConnection(listener, connection);
            Debug::Trace("got new connection");
        }
    } catch (const char* text) {
        Debug::Trace("2)%s\n going to exit\n", text);
    }
}

// --------------------------------------------------------------------- Using

namespace {

// Set when the handler's own trace met a broken pipe: that raised a SIGPIPE
// of its own, which the next call lets pass, or the two would take turns
// for ever.
volatile sig_atomic_t g_bOwnSigpipe = 0;

}  // namespace

void CatchSIGPIPE(int) {
    // Only async-signal-safe work here.
    if (g_bOwnSigpipe) {
        g_bOwnSigpipe = 0;
        return;
    }
    const int saved = errno;
    static const char text[] = "Trace -> IpcLibrary caught SIGPIPE\n";
    if (write(STDERR_FILENO, text, sizeof text - 1) < 0 && errno == EPIPE) g_bOwnSigpipe = 1;
    errno = saved;
}

Using::Using() {
    if (UsingCounter().fetch_add(1) == 0) {
        struct sigaction action {};
        action.sa_handler = &CatchSIGPIPE;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGPIPE, &action, nullptr);
    }
}

Using::~Using() { UsingCounter().fetch_sub(1); }

unsigned UsingCount() { return UsingCounter(); }

bool Start() { return true; }
void Stop() {}

const char* ErrorCodeToString(int code) {
    switch (code) {
        case EACCES: return "PERMISSION_DENIED";
        case EAGAIN: return "OPERATION_WOULD_BLOCK_EXECUTION";
        case EINPROGRESS: return "EINPROGRESS";
        case EALREADY: return "NON_BLOCKING_OPERATION";
        case ENOTSOCK: return "NOT_SOCKET";
        case EDESTADDRREQ: return "EDESTADDRREQ";
        case EMSGSIZE: return "EMSGSIZE";
        case EPROTOTYPE: return "EPROTOTYPE";
        case ENOPROTOOPT: return "ENOPROTOOPT";
        case EPROTONOSUPPORT: return "EPROTONOSUPPORT";
        case ESOCKTNOSUPPORT: return "ESOCKTNOSUPPORT";
        case EOPNOTSUPP: return "EOPNOTSUPP";
        case EPFNOSUPPORT: return "EPFNOSUPPORT";
        case EAFNOSUPPORT: return "EAFNOSUPPORT";
        case EADDRINUSE: return "ADDRESS_ALREADY_IN_USE";
        case EADDRNOTAVAIL: return "ADDRESS_NOT_AVAILABLE";
        case ENETDOWN: return "ENETDOWN";
        case ENETUNREACH: return "NETWORK_UNREACHABLE";
        case ESTALE: return "ESTALE";
        case ENETRESET: return "ENETRESET";
        case ECONNABORTED: return "CONNECTION_CLOSED";
        case ECONNRESET: return "CONNECTION_RESET";
        case EPIPE: return "BROKEN_PIPE";
        case ENOBUFS: return "ENOBUFS";
        case EISCONN: return "EISCONN";
        case ENOTCONN: return "NOT_CONNECTED";
        case ESHUTDOWN: return "SOCKET_SHUT_DOWN";
        case ETOOMANYREFS: return "ETOOMANYREFS";
        case ETIMEDOUT: return "CONNECTION_TIMEOUT";
        case ECONNREFUSED: return "CONNECTION_REFUSED";
        case ELOOP: return "ELOOP";
        case ENAMETOOLONG: return "ENAMETOOLONG";
        case EHOSTDOWN: return "EHOSTDOWN";
        case EHOSTUNREACH: return "HOST_UNREACHABLE";
        case ENOTEMPTY: return "ENOTEMPTY";
        case EUSERS: return "EUSERS";
        case EDQUOT: return "EDQUOT";
        case EREMOTE: return "EREMOTE";
        default: break;
    }
    Debug::Trace("IpcLibrary::ErrorCodeToString(iErrorCode) Error Code %d unknown", code);
    return "ERROR UNKNOWN";
}

}  // namespace IpcLibrary
