/*
 * Wraps POSIX mutexes, condition variables and threads. Event pairs its own Mutex with a condition
 * variable on the monotonic clock, and GetTimeout builds the deadlines it waits until. Thread runs
 * Proc on a new pthread; Proc calls the runnable's CallBack and catches whatever escapes, and Wait
 * joins the thread to collect the result as the exit code. Timer is the runnable of its own
 * Thread: Run calls Tick each time Event::Wait times out, and Stop sets the event and joins. A
 * thread-local pointer marks the ticking timer so that a Stop from inside Tick does not join its
 * own thread.
 */
#include "ThreadLibrary.h"

#include <cxxabi.h>
#include <errno.h>
#include <stdint.h>

#include <cstdio>
#include <exception>

#include "Debug.h"

namespace ThreadLibrary {

namespace {

// The timer whose Tick runs on the calling thread, so that Stop from inside
// Tick signals instead of joining itself.
thread_local const Timer* tl_pTickingTimer = nullptr;

}  // namespace

Mutex::Mutex() { pthread_mutex_init(&m_mutex, nullptr); }

Mutex::~Mutex() { pthread_mutex_destroy(&m_mutex); }

void Mutex::Lock() {
    pthread_mutex_lock(&m_mutex);
    m_bLocked = true;
}

void Mutex::Unlock() {
    // The flag is cleared before the release, so it cannot overwrite the true written by the next
    // thread that takes the lock.
    m_bLocked = false;
    pthread_mutex_unlock(&m_mutex);
}

// The sub-millisecond part of now is dropped. Example: tv_nsec 999,400,000 gives 999 ms; with ms
// 1500 the total is 2499, so the deadline is tv_sec + 2 with tv_nsec 499,000,000.
timespec* GetTimeout(timespec* ts, unsigned long ms) {
    // One static deadline per thread, so null-pointer callers on different threads never share it.
    thread_local timespec ownDeadline;
    if (!ts) ts = &ownDeadline;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole milliseconds of now, plus ms.
    const unsigned long long total = static_cast<unsigned long long>(now.tv_nsec / 1000000) + ms;
    ts->tv_sec = now.tv_sec + static_cast<time_t>(total / 1000);
    ts->tv_nsec = static_cast<long>(total % 1000) * 1000000L;
    return ts;
}

void Sleep(unsigned long ms) {
    // After an interrupting signal, the loop sleeps for the time still remaining.
    timespec request{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    timespec remaining;
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
}

Event::Event() {
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    // The monotonic clock matches GetTimeout, so changes to the wall clock neither shorten nor
    // stretch a wait.
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&m_cond, &attributes);
    pthread_condattr_destroy(&attributes);
}

Event::~Event() { pthread_cond_destroy(&m_cond); }

void Event::Set() {
    Locker lock(m_mutex);
    // Broadcasts only on the change to signalled; setting an event that is already set does
    // nothing.
    if (!m_bSignalled) {
        pthread_cond_broadcast(&m_cond);
        m_bSignalled = true;
    }
}

void Event::Reset() {
    Locker lock(m_mutex);
    m_bSignalled = false;
}

int Event::Wait(unsigned long ms) {
    Locker lock(m_mutex);
    if (m_bSignalled) return eSignalled;
    timespec deadline;
    // With ms 0 no deadline is built, and the loop uses the untimed wait.
    if (ms != 0) GetTimeout(&deadline, ms);
    // A wake-up without Set (spurious, or a Set followed by a Reset before
    // we ran) waits again until the same deadline.
    while (!m_bSignalled) {
        const int rc = ms == 0 ? pthread_cond_wait(&m_cond, m_mutex.Native())
                               : pthread_cond_timedwait(&m_cond, m_mutex.Native(), &deadline);
        // The flag is checked before rc, so a Set that lands together with the time-out still
        // counts as signalled.
        if (m_bSignalled) break;
        if (rc == ETIMEDOUT) return eTimeOut;
        if (rc != 0) return eFailed;
    }
    return eSignalled;
}

int RunableObject::CallBack() {
    // The flag was already claimed by Thread::Start; it is set again for a direct call to
    // CallBack.
    m_bRunning = true;
    try {
        const int result = Run();
        m_bRunning = false;
        return result;
    } catch (const RequestStopObject& stop) {
        m_bRunning = false;
        return stop.ExistCode();
    } catch (...) {
        m_bRunning = false;
        throw;
    }
}

Thread::~Thread() {
    // Detaching lets the system reclaim a thread that was never joined, once it ends.
    if (m_bHasThread) pthread_detach(m_hThread);
    m_pRunable = nullptr;
}

bool Thread::Start(RunableObject* runnable, int nPriority, unsigned uStackSize) {
    m_pRunable = runnable;
    return Start(nPriority, uStackSize);
}

bool Thread::Start(int, unsigned) {
    if (!m_pRunable) return false;
    // Claim the runnable before the thread exists, so two quick starts can
    // never run one body on two threads.
    if (m_pRunable->m_bRunning.exchange(true)) {
        // A runnable that is already running is not started again, and Start still returns true.
        fputs("bool Thread::Start(int nPriority, unsigned uStackSize) is alreadying running", stderr);
        return true;
    }
    // A handle from an earlier run that was never joined is detached before it is overwritten.
    if (m_bHasThread) {
        pthread_detach(m_hThread);
        m_bHasThread = false;
    }
    if (pthread_create(&m_hThread, nullptr, &Thread::Proc, m_pRunable) != 0) {
        // The claim is released when creation fails, so a later Start can try again.
        m_pRunable->m_bRunning = false;
        return false;
    }
    m_bHasThread = true;
    return true;
}

void* Thread::Proc(void* runnable) {
    RunableObject* body = static_cast<RunableObject*>(runnable);
    int result = -1;
    try {
        result = body->CallBack();
    } catch (abi::__forced_unwind&) {
        body->m_bRunning = false;
        throw;  // thread exit or cancellation must unwind to its end
    } catch (const Debug::ErrorReport& report) {
        body->m_bRunning = false;
        Debug::Error("ThreadLibrary::Thread::Proc(void*) Run ended by ErrorReport: %s", report.Text());
    } catch (const std::exception& e) {
        body->m_bRunning = false;
        Debug::Error("ThreadLibrary::Thread::Proc(void*) Run ended by exception: %s", e.what());
    } catch (int code) {
        body->m_bRunning = false;
        Debug::Error("ThreadLibrary::Thread::Proc(void*) Run ended by thrown int %d", code);
    } catch (...) {
        body->m_bRunning = false;
        Debug::Error("ThreadLibrary::Thread::Proc(void*) Run ended by an unknown exception");
    }
    // The result travels through the void* exit value; it is -1 when an exception ended Run.
    return reinterpret_cast<void*>(static_cast<intptr_t>(result));
}

int Thread::Wait(unsigned long) {
    if (!m_bHasThread) return 1;
    // Joining the calling thread itself would deadlock, so that case returns at once.
    if (pthread_equal(m_hThread, pthread_self())) return 1;
    void* result = nullptr;
    if (pthread_join(m_hThread, &result) != 0) return 1;
    m_bHasThread = false;
    m_nExitCode = static_cast<int>(reinterpret_cast<intptr_t>(result));
    return 0;
}

bool Thread::Stop(unsigned long) { return true; }

Timer::~Timer() { Stop(); }

bool Timer::Start(unsigned long period) {
    // Any running timer is stopped first. The event is then reset so that the new Run's first wait
    // does not return at once.
    Stop();
    m_uPeriod = period;
    m_event.Reset();
    return m_thread.Start(this, 0, 0);
}

void Timer::Stop() {
    m_event.Set();
    // Stop called from inside Tick only signals: joining would wait for this same thread.
    if (tl_pTickingTimer == this) return;  // inside Tick: the loop ends after it
    m_thread.Wait(0);
}

int Timer::Run() {
    // The guard clears the thread-local marker even when Tick throws. The loop ends as soon as a
    // wait returns anything other than a time-out.
    struct Ticking {
        explicit Ticking(const Timer* timer) { tl_pTickingTimer = timer; }
        ~Ticking() { tl_pTickingTimer = nullptr; }
    } ticking(this);
    while (m_event.Wait(m_uPeriod) == Event::eTimeOut) Tick();
    return 0;
}

}  // namespace ThreadLibrary
