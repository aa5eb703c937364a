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
// - LockableLinearContainer is a bounded blocking list with timed put and get
//   at either end; it is the only way objects cross between threads.
//
// Ownership: a Thread owns its thread handle, not its runnable. A container
// owns its list nodes, not what the items point to.
//
// Threads: Mutex, Event and the containers may be used from any thread.
// A Thread and a Timer are started, stopped and waited for by one controlling
// thread; IsRunning may be read from anywhere.
#pragma once

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <list>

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

// Thrown by value from a container request that cannot be served.
enum RequestResult { eRequestTimeOut = 2, eRequestWaitFailed = 4 };

// A bounded blocking list. where 1 is the back, any other value the front.
// Put waits while the list holds capacity items; get waits while it is
// empty; a time-out of 0 waits for ever. The events are manual-reset and are
// only changed under the mutex, so no wake-up between unlock and wait is lost.
template <typename T, typename ListType = std::list<T>>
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

    void DoPut(const T& item, int where, unsigned timeout) {
        m_mutex.Lock();
        while (m_list.size() >= m_uCapacity) {
            m_mutex.Unlock();
            WaitOn(m_notFull, timeout);
            m_mutex.Lock();
        }
        try {
            if (where == 1)
                m_list.push_back(item);
            else
                m_list.push_front(item);
        } catch (...) {
            m_mutex.Unlock();
            throw;
        }
        m_notEmpty.Set();
        if (m_list.size() >= m_uCapacity) m_notFull.Reset();
        m_mutex.Unlock();
    }

    void DoGet(T& item, int where, unsigned timeout) {
        m_mutex.Lock();
        while (m_list.empty()) {
            m_mutex.Unlock();
            WaitOn(m_notEmpty, timeout);
            m_mutex.Lock();
        }
        if (where == 1) {
            item = m_list.back();
            m_list.pop_back();
        } else {
            item = m_list.front();
            m_list.pop_front();
        }
        // A lowered capacity can leave the list full after a get.
        if (m_list.size() < m_uCapacity) m_notFull.Set();
        if (m_list.empty()) m_notEmpty.Reset();
        m_mutex.Unlock();
    }

    // True when an equal item is in the list.
    bool Find(const T& item) {
        Locker lock(m_mutex);
        for (const T& each : m_list)
            if (each == item) return true;
        return false;
    }

    size_t Size() {
        Locker lock(m_mutex);
        return m_list.size();
    }
    bool IsEmpty() { return Size() == 0; }

    unsigned Capacity() const { return m_uCapacity; }
    // Owners (ports, queues) set their own capacity after construction; a put
    // waiting for room is woken when the new capacity makes some.
    void SetCapacity(unsigned capacity) {
        Locker lock(m_mutex);
        m_uCapacity = capacity;
        if (m_list.size() < m_uCapacity)
            m_notFull.Set();
        else
            m_notFull.Reset();
    }

private:
    static void WaitOn(Event& event, unsigned timeout) {
        const int result = event.Wait(timeout);
        if (result == Event::eTimeOut) throw eRequestTimeOut;
        if (result != Event::eSignalled) throw eRequestWaitFailed;
    }

    Mutex m_mutex;
    Event m_notFull;
    Event m_notEmpty;
    ListType m_list;
    std::atomic<unsigned> m_uCapacity;
};

// The public face of the container as a first-in-first-out queue: put at
// the back, get from the front. Both throw RequestResult when not served.
template <typename T, typename ListType = std::list<T>>
class Queue {
public:
    explicit Queue(unsigned capacity = 10) : m_queue(capacity) {}
    virtual ~Queue() = default;

    void Put(const T& item, unsigned timeout) { m_queue.DoPut(item, 1, timeout); }
    void Get(T& item, unsigned timeout) { m_queue.DoGet(item, 0, timeout); }
    size_t Size() { return m_queue.Size(); }
    bool IsEmpty() { return m_queue.IsEmpty(); }

protected:
    LockableLinearContainer<T, ListType> m_queue;
};

}  // namespace ThreadLibrary
