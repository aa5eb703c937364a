// Load on a remote-call server at 127.0.0.1, for tests and benchmarks that
// measure what honest clients get beside a flood:
// - OpenLoopFlood connects at a fixed rate whatever the server does (an
//   open loop: a server that falls behind does not slow it), each
//   connection silent or sending the first bytes given, and holds each
//   until the server closes it or for at most a second; on a thread of its
//   own from construction to destruction.
// - AskForService asks for a service as a client does (connect, the whole
//   request at once), times the answer and ends a granted service.
//
// Ownership: a flood owns its connections and closes them all when it goes.
// Threads: a flood is made and destroyed by one thread; its counts may be
// read from any. AskForService may be called from any thread.
#pragma once

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "IpcLibrary.h"
#include "Loopback.h"
#include "RpcLibrary.h"

namespace ZelTest {

class OpenLoopFlood {
public:
    OpenLoopFlood(int port, unsigned perSecond, std::string firstBytes = std::string())
        : m_port(port), m_uPerSecond(perSecond), m_first(std::move(firstBytes)) {
        m_epoll = epoll_create1(EPOLL_CLOEXEC);
        m_thread = std::thread([this] { Run(); });
    }
    ~OpenLoopFlood() {
        m_bStop = true;
        m_thread.join();
        for (const Held& each : m_held)
            if (each.fd >= 0) close(each.fd);
        if (m_epoll >= 0) close(m_epoll);
    }
    OpenLoopFlood(const OpenLoopFlood&) = delete;
    OpenLoopFlood& operator=(const OpenLoopFlood&) = delete;

    unsigned Started() const { return m_uStarted; }  // connects begun
    unsigned Failed() const { return m_uFailed; }    // no socket, or refused at once

private:
    using Clock = std::chrono::steady_clock;
    struct Held {
        int fd;
        Clock::time_point since;
    };

    // At most a second of the flood, and half the descriptors this process may have.
    size_t MostHeld() const {
        rlimit limit{};
        size_t most = m_uPerSecond;
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            most = std::min<size_t>(most, limit.rlim_cur / 2);
        return std::max<size_t>(most, 1);
    }

    void Begin() {
        ++m_uStarted;
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            ++m_uFailed;
            return;
        }
        const sockaddr_in address = LoopbackAddress(m_port);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
            close(fd);
            ++m_uFailed;
            return;
        }
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP | (m_first.empty() ? 0u : static_cast<unsigned>(EPOLLOUT));
        event.data.u64 = m_uFirstSerial + m_held.size();
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event);
        m_held.push_back(Held{fd, Clock::now()});
    }

    void Run() {
        const size_t most = MostHeld();
        const auto start = Clock::now();
        const auto period = std::chrono::nanoseconds(1000000000LL / std::max(1u, m_uPerSecond));
        uint64_t due = 0;  // connects the schedule asked for so far
        std::vector<epoll_event> events(256);
        while (!m_bStop) {
            const auto now = Clock::now();
            // Late or not, the schedule is kept: the connects it asked for are made now.
            for (; start + period * static_cast<int64_t>(due) <= now; ++due) {
                if (m_held.size() >= most) Forget();
                Begin();
            }
            while (!m_held.empty() && (m_held.front().fd < 0 || now - m_held.front().since > std::chrono::seconds(1)))
                Forget();
            const auto next = start + period * static_cast<int64_t>(due);
            const int wait = static_cast<int>(
                std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count()));
            const int n = epoll_wait(m_epoll, events.data(), static_cast<int>(events.size()), wait);
            for (int i = 0; i < n; ++i) {
                const uint64_t serial = events[i].data.u64;
                if (serial < m_uFirstSerial || serial - m_uFirstSerial >= m_held.size()) continue;
                Held& each = m_held[serial - m_uFirstSerial];
                if (each.fd < 0) continue;
                if (events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
                    close(each.fd);  // the server closed it (or never took it): done
                    each.fd = -1;
                    continue;
                }
                if (events[i].events & EPOLLOUT) {  // connected: its first bytes, then silence
                    const ssize_t sent = send(each.fd, m_first.data(), m_first.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                    (void)sent;
                    epoll_event event{};
                    event.events = EPOLLIN | EPOLLRDHUP;
                    event.data.u64 = serial;
                    epoll_ctl(m_epoll, EPOLL_CTL_MOD, each.fd, &event);
                }
            }
            // A sub-millisecond period: epoll waits in whole milliseconds.
            if (n == 0 && wait == 0) std::this_thread::sleep_until(std::min(next, Clock::now() + period));
        }
    }

    // Closes the oldest held connection.
    void Forget() {
        if (m_held.front().fd >= 0) close(m_held.front().fd);
        m_held.pop_front();
        ++m_uFirstSerial;
    }

    const int m_port;
    const unsigned m_uPerSecond;
    const std::string m_first;
    int m_epoll = -1;
    std::deque<Held> m_held;  // the flood's thread only; oldest first
    uint64_t m_uFirstSerial = 0;  // of m_held.front()
    std::atomic<bool> m_bStop{false};
    std::atomic<unsigned> m_uStarted{0}, m_uFailed{0};
    std::thread m_thread;
};

struct ServiceAnswer {
    enum Outcome { eGranted, eRefused, eClosed, eNoAnswer } outcome;
    double ms;  // from before the connect to the answer
    std::string failure;  // the thrown text, for eNoAnswer
};

// Asks for the named service as a client does and times the answer, within
// limitMs for the connect and the answer each; a granted service is ended.
inline ServiceAnswer AskForService(int port, const char* name, unsigned limitMs) {
    unsigned char record[RpcLibrary::kServiceRecordSize];
    RpcLibrary::EncodeServiceRecord(-1, name, record);
    static const unsigned char kEnd[16] = {0, 0, 0, 8, 0xAD, 0xDE, 0xED, 0xFE, 0, 0, 0, 0, 0xAD, 0xDE, 0xED, 0xFE};
    const auto asked = std::chrono::steady_clock::now();
    ServiceAnswer answer{ServiceAnswer::eNoAnswer, 0, ""};
    try {
        IpcLibrary::Caller peer;
        peer.SetConnectTimeOut(limitMs);
        peer.ConnectTo("127.0.0.1", port);
        peer.Write(reinterpret_cast<const char*>(record), sizeof record);
        switch (IpcLibrary::TimedReader(peer, limitMs).Read(record, sizeof record)) {
            case IpcLibrary::TimedReader::eDone: {
                int id = -2;
                std::string echoed;
                RpcLibrary::DecodeServiceRecord(record, &id, &echoed);
                answer.outcome = id >= 0 ? ServiceAnswer::eGranted : ServiceAnswer::eRefused;
                break;
            }
            case IpcLibrary::TimedReader::eClosed: answer.outcome = ServiceAnswer::eClosed; break;
            case IpcLibrary::TimedReader::eTimedOut: answer.failure = "no answer in time"; break;
        }
        answer.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count();
        if (answer.outcome == ServiceAnswer::eGranted) peer.Write(reinterpret_cast<const char*>(kEnd), sizeof kEnd);
    } catch (const char* text) {
        answer.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count();
        answer.failure = text;
    }
    return answer;
}

// The value below which the given share of the sorted values lie (0.5: the median).
inline double Percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t at = static_cast<size_t>(share * static_cast<double>(values.size()) + 0.999999);
    return values[std::min(values.size(), std::max<size_t>(at, 1)) - 1];
}

}  // namespace ZelTest
