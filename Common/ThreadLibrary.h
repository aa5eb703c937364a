// ThreadLibrary: the thin layer over POSIX threads that the engine runs on.
//
// Promises:
// - Mutex: a plain (non-recursive) lock. Event: a manual-reset event; once
//   set, every wait returns at once until Reset. Waits measure time on the
//   monotonic clock and ride out spurious wake-ups.
// - Thread runs one RunableObject; a thread ends only when its Run returns
//   (no cancellation, no priorities). An exception escaping Run is caught at
//   the thread entry and reported through Debug::Error; the running flag is
//   cleared on every path.
// - Timer calls Tick on its own thread once per period until stopped; Stop
//   joins the timer thread (called from inside Tick it only signals).
// - LockableLinearContainer is a bounded blocking ring with timed put and get
//   at either end; it is the only way objects cross between threads. Its
//   non-throwing requests return their result and can be cancelled by a
//   check of the caller's that Wake makes waiters repeat.
//
// Ownership: a Thread owns its thread handle, not its runnable. A container
// owns its ring, not what the items point to.
//
// Threads: Mutex, Event and the containers may be used from any thread.
// A Thread and a Timer are started, stopped and waited for by one controlling
// thread; IsRunning may be read from anywhere.
#pragma once

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace ThreadLibrary {

// Anything that can be locked and unlocked (Adt::DataStructure builds on it).
class LockableObject {
public:
    virtual ~LockableObject() = default;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

// Holds a LockableObject locked for the life of the guard.
class Locker {
public:
    explicit Locker(LockableObject& object) : m_object(object) { m_object.Lock(); }
    ~Locker() { m_object.Unlock(); }
    Locker(const Locker&) = delete;
    Locker& operator=(const Locker&) = delete;

private:
    LockableObject& m_object;
};

class Mutex : public LockableObject {
public:
    Mutex();
    ~Mutex() override;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() override;
    void Unlock() override;
    bool IsLocked() const { return m_bLocked; }
    pthread_mutex_t* Native() { return &m_mutex; }

private:
    std::atomic<bool> m_bLocked{false};
    pthread_mutex_t m_mutex;
};

class WaitableObject {
public:
    virtual ~WaitableObject() = default;
    virtual int Wait(unsigned long ms) = 0;
};

// Fills *ts with a deadline ms milliseconds from now on the monotonic clock
// (the clock the events wait on) and returns ts. With a null pointer it fills
// a deadline of the calling thread's own and returns that.
timespec* GetTimeout(timespec* ts, unsigned long ms);

void Sleep(unsigned long ms);

class Event : public WaitableObject {
public:
    enum { eSignalled = 0, eTimeOut = 1, eFailed = 3 };

    Event();
    ~Event() override;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    bool IsSignalled() const { return m_bSignalled; }
    // 0 signalled, 1 the deadline passed, 3 the wait failed. ms 0 waits for ever.
    int Wait(unsigned long ms) override;

private:
    Mutex m_mutex;
    pthread_cond_t m_cond;
    std::atomic<bool> m_bSignalled{false};
};

// Thrown out of a Run to end the thread with the given exit code.
class RequestStopObject {
public:
    explicit RequestStopObject(int code) : m_nCode(code) {}
    int ExistCode() const { return m_nCode; }

private:
    int m_nCode;
};

class RunableObject {
public:
    RunableObject() = default;
    virtual ~RunableObject() = default;
    RunableObject(const RunableObject&) = delete;
    RunableObject& operator=(const RunableObject&) = delete;

    virtual int Run() = 0;
    bool IsRunning() const { return m_bRunning; }
    // The body every thread runs: running while Run runs; a RequestStopObject
    // thrown by Run becomes the result. Other exceptions pass on, with the
    // running flag cleared.
    int CallBack();

private:
    friend class Thread;
    std::atomic<bool> m_bRunning{false};
};

class Thread : public WaitableObject {
public:
    Thread() = default;
    ~Thread() override;  // detaches a thread still stored
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Joins the stored thread without limit (ms is not used). Returns
    // non-zero (true) when there was nothing to join or joining failed,
    // 0 when the thread was joined.
    int Wait(unsigned long ms) override;
    virtual bool Start(RunableObject* runnable, int nPriority = 0, unsigned uStackSize = 0);
    // Priority and stack size are accepted and not used.
    virtual bool Start(int nPriority = 0, unsigned uStackSize = 0);
    virtual bool Stop(unsigned long ms);  // does nothing: a thread ends when its Run returns
    int Id() const { return 0; }
    // The result of the last joined thread's CallBack (0 before any join).
    int ExitCode() const { return m_nExitCode; }

    static void* Proc(void* runnable);

private:
    pthread_t m_hThread{};
    bool m_bHasThread = false;
    RunableObject* m_pRunable = nullptr;
    int m_nExitCode = 0;
};

// Calls Tick on its own thread once per period until stopped. A class that
// derives from Timer must call Stop in its own destructor, so that Tick never
// runs on a half-destroyed object.
class Timer : public RunableObject {
public:
    Timer() = default;
    ~Timer() override;

    bool Start(unsigned long period = 1000);
    void Stop();
    unsigned long Period() const { return m_uPeriod; }
    int Run() override;
    virtual void Tick() = 0;

private:
    Thread m_thread;
    Event m_event;
    std::atomic<unsigned long> m_uPeriod{1000};
};

// Thrown by value from a container request that cannot be served. The
// non-throwing requests return these too (0 when served), and
// eRequestCancelled when the caller's cancel check ended the wait.
enum RequestResult { eRequestTimeOut = 2, eRequestWaitFailed = 4, eRequestCancelled = 5 };

// A check a waiting request makes, under the container's lock, before every
// wait: true ends the wait (see Wake). It must be cheap and take no lock of
// this container.
struct NeverCancel {
    bool operator()() const { return false; }
};

// A bounded blocking ring. where 1 is the back, any other value the front.
// Put waits while the ring holds capacity items; get waits while it is
// empty; a time-out of 0 waits for ever. Waiters sleep on the container's own
// conditions and are woken only when someone waits, so a hand-off between
// two busy threads costs one lock each way.
template <typename T>
class LockableLinearContainer {
public:
    explicit LockableLinearContainer(unsigned capacity) : m_uCapacity(capacity) {}
    LockableLinearContainer(const LockableLinearContainer&) = delete;
    LockableLinearContainer& operator=(const LockableLinearContainer&) = delete;

    // kind 0 puts item, any other kind gets into item.
    void DoRequest(T& item, int where, int kind, unsigned timeout) {
        if (kind == 0)
            DoPut(item, where, timeout);
        else
            DoGet(item, where, timeout);
    }

    // Throw a RequestResult when not served.
    void DoPut(const T& item, int where, unsigned timeout) { ThrowUnlessServed(TryPut(item, where, timeout)); }
    void DoGet(T& item, int where, unsigned timeout) { ThrowUnlessServed(TryGet(item, where, timeout)); }

    // 0 when served, else a RequestResult; nothing is thrown but what
    // storing an item may throw (the ring is left as it was).
    template <class Cancelled = NeverCancel>
    int TryPut(const T& item, int where, unsigned timeout, const Cancelled& cancelled = Cancelled()) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_count >= m_uCapacity) {
            const int waited = WaitFor(lock, m_notFull, m_waitingPuts, timeout, cancelled,
                                       [this] { return m_count < m_uCapacity; });
            if (waited != 0) return waited;
        }
        if (m_count == m_ring.size()) Grow();
        if (where == 1) {
            m_ring[Index(m_count)] = item;
        } else {
            const size_t front = m_head == 0 ? m_ring.size() - 1 : m_head - 1;
            m_ring[front] = item;
            m_head = front;
        }
        ++m_count;
        // Woken after the unlock, a waiter does not block on the lock at once.
        const bool wake = m_waitingGets != 0;
        lock.unlock();
        if (wake) m_notEmpty.notify_one();
        return 0;
    }

    template <class Cancelled = NeverCancel>
    int TryGet(T& item, int where, unsigned timeout, const Cancelled& cancelled = Cancelled()) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_count == 0) {
            const int waited = WaitFor(lock, m_notEmpty, m_waitingGets, timeout, cancelled,
                                       [this] { return m_count != 0; });
            if (waited != 0) return waited;
        }
        if (where == 1) {
            item = m_ring[Index(m_count - 1)];
        } else {
            item = m_ring[m_head];
            m_head = Index(1);
        }
        --m_count;
        // A lowered capacity can leave the ring full after a get.
        const bool wake = m_waitingPuts != 0 && m_count < m_uCapacity;
        lock.unlock();
        if (wake) m_notFull.notify_one();
        return 0;
    }

    // Wakes every waiter to make its cancel check again (a stop was
    // signalled). Whatever the check reads must be set before this call.
    void Wake() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notFull.notify_all();
        m_notEmpty.notify_all();
    }

    // True when an equal item is in the ring.
    bool Find(const T& item) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t i = 0; i < m_count; ++i)
            if (m_ring[Index(i)] == item) return true;
        return false;
    }

    size_t Size() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_count;
    }
    bool IsEmpty() { return Size() == 0; }

    unsigned Capacity() const { return m_uCapacity; }
    // Owners (ports, queues) set their own capacity after construction; a put
    // waiting for room is woken when the new capacity makes some.
    void SetCapacity(unsigned capacity) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_uCapacity = capacity;
        if (m_count < m_uCapacity) m_notFull.notify_all();
    }

private:
    static void ThrowUnlessServed(int result) {
        if (result != 0) throw static_cast<RequestResult>(result);
    }

    // Slot of the i-th item from the front.
    size_t Index(size_t i) const {
        const size_t at = m_head + i;
        return at >= m_ring.size() ? at - m_ring.size() : at;
    }

    // Room for more items, the old ones moved to the start in order.
    void Grow() {
        std::vector<T> bigger(std::max<size_t>({m_ring.size() * 2, static_cast<size_t>(m_uCapacity), 4}));
        for (size_t i = 0; i < m_count; ++i) bigger[i] = m_ring[Index(i)];
        m_ring.swap(bigger);
        m_head = 0;
    }

    // Waits on condition until ready() holds: 0, or the time-out or the
    // cancel check ends the wait first. One deadline for the whole wait.
    template <class Cancelled, class Ready>
    static int WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& condition, unsigned& waiting,
                       unsigned timeout, const Cancelled& cancelled, Ready ready) {
        std::chrono::steady_clock::time_point deadline{};
        int result = 0;
        ++waiting;
        while (!ready()) {
            if (cancelled()) {
                result = eRequestCancelled;
                break;
            }
            if (timeout == 0) {
                condition.wait(lock);
                continue;
            }
            if (deadline == std::chrono::steady_clock::time_point{})
                deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
            if (condition.wait_until(lock, deadline) == std::cv_status::timeout && !ready()) {
                result = eRequestTimeOut;
                break;
            }
        }
        --waiting;
        return result;
    }

    std::mutex m_mutex;
    std::condition_variable m_notFull;
    std::condition_variable m_notEmpty;
    std::vector<T> m_ring;  // m_count items from m_head on, wrapping
    size_t m_head = 0;
    size_t m_count = 0;
    unsigned m_waitingPuts = 0;
    unsigned m_waitingGets = 0;
    std::atomic<unsigned> m_uCapacity;
};

// The public face of the container as a first-in-first-out queue: put at
// the back, get from the front. Both throw RequestResult when not served.
template <typename T>
class Queue {
public:
    explicit Queue(unsigned capacity = 10) : m_queue(capacity) {}
    virtual ~Queue() = default;

    void Put(const T& item, unsigned timeout) { m_queue.DoPut(item, 1, timeout); }
    void Get(T& item, unsigned timeout) { m_queue.DoGet(item, 0, timeout); }
    size_t Size() { return m_queue.Size(); }
    bool IsEmpty() { return m_queue.IsEmpty(); }

protected:
    LockableLinearContainer<T> m_queue;
};

}  // namespace ThreadLibrary
