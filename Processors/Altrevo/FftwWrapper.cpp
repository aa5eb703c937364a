#include "FftwWrapper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>

#include "Debug.h"
#include "DynamicLoadLibrary.h"
#include "ProcessLibrary.h"

namespace fftw {

namespace {

// Never destroyed: plans may be destroyed from static destructors in any
// order.
std::mutex& PlannerLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

// What fftwf_alignment_of says of fftwf_malloc's blocks.
constexpr int kMallocAlignment = 0;
// How often a measurement under way looks whether it was stopped or its
// program ended while something it started holds the pipe.
constexpr int kPollMilliseconds = 100;

int Direction(int sign) { return sign == FFTW_FORWARD ? 0 : 1; }

struct Size {
    int width, height, alignment;
    bool operator<(const Size& o) const {
        return std::tie(width, height, alignment) < std::tie(o.width, o.height, o.alignment);
    }
    bool operator==(const Size& o) const {
        return width == o.width && height == o.height && alignment == o.alignment;
    }
    std::size_t Values() const { return std::size_t(width) * std::size_t(height); }
};

using Clock = std::chrono::steady_clock;

}  // namespace

class MeasuredPlan {
public:
    explicit MeasuredPlan(fftwf_plan plan) : m_Plan(plan) {}
    ~MeasuredPlan() {
        std::lock_guard<std::mutex> planner(PlannerLock());
        fftwf_destroy_plan(m_Plan);
    }
    MeasuredPlan(const MeasuredPlan&) = delete;
    MeasuredPlan& operator=(const MeasuredPlan&) = delete;
    fftwf_plan Get() const { return m_Plan; }

private:
    fftwf_plan m_Plan;
};

namespace {

using SharedPlan = std::shared_ptr<const MeasuredPlan>;

// Asked for: waiting for the planning thread, then measured by it. Done
// without a plan: failed.
enum class Step { kUnasked, kQueued, kMeasuring, kDone };

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// How often a size is met lately: its meetings, each fading with the time
// constant kSecondsBeforeForgotten, over the time it has been met (at least
// a second, so a short burst is not taken for a size met often).
struct Meetings {
    double count = 0;
    Clock::time_point first, last;
    void Meet(Clock::time_point now) {
        if (count == 0 || now - last > std::chrono::seconds(kSecondsBeforeForgotten)) {
            count = 0;  // met again after it was forgotten: counted anew
            first = now;
        }
        count = Faded(now) + 1;
        last = now;
    }
    double Faded(Clock::time_point now) const {
        return count * std::exp(-Seconds(now - last) / kSecondsBeforeForgotten);
    }
    double PerSecond(Clock::time_point now) const {
        const double window = kSecondsBeforeForgotten * (1 - std::exp(-Seconds(now - first) / kSecondsBeforeForgotten));
        return Faded(now) / std::max(window, 1.0);
    }
};

// A size the library keeps, for both directions (index: Direction).
struct Entry {
    SharedPlan measured[2];
    Step step[2] = {Step::kUnasked, Step::kUnasked};
    Clock::time_point metIn[2];
    Meetings met;             // in either direction
    Clock::time_point since;  // it took its place, or was last measured
    bool Kept() const { return measured[0] || measured[1] || step[0] != Step::kUnasked || step[1] != Step::kUnasked; }
    bool Measuring() const { return step[0] == Step::kMeasuring || step[1] == Step::kMeasuring; }
    // Waiting for the planning thread, and nothing measured or failed.
    bool OnlyAsked() const {
        return !measured[0] && !measured[1] && (step[0] == Step::kQueued || step[1] == Step::kQueued) &&
               step[0] != Step::kMeasuring && step[1] != Step::kMeasuring && step[0] != Step::kDone &&
               step[1] != Step::kDone;
    }
    void Meet(int direction, Clock::time_point now) {
        metIn[direction] = now;
        met.Meet(now);
    }
    Clock::time_point LastMet() const { return std::max(metIn[0], metIn[1]); }  // in either direction
};

// A size met that the library does not keep: how often, and whether it
// lost its place to a size met more often, when.
struct Unkept {
    Meetings met;
    bool lost = false;
    Clock::time_point lostAt;
    bool LostLately(Clock::time_point now) const {
        return lost && now - lostAt < std::chrono::seconds(kSecondsBeforeForgotten);
    }
};

// The most sizes not kept whose meetings the library counts; past it the
// one met least recently is forgotten.
constexpr std::size_t kMaxUnkept = 4 * kMaxMeasuredSizes;

struct Request {
    Size size;
    int sign;
};

// The measuring program: the one set, else "AltrevoMeasure" in the
// Resources folder of the bundle this code was loaded from.
std::mutex& ProgramLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}
std::string& SetProgram() {
    static std::string* program = new std::string;
    return *program;
}
std::string MeasuringProgram() {
    {
        std::lock_guard<std::mutex> hold(ProgramLock());
        if (!SetProgram().empty()) return SetProgram();
    }
    return DynamicLoadLibrary::ResourceOfModule(reinterpret_cast<const void*>(&MeasuringProgram), "AltrevoMeasure");
}

// Appends what fd (non-blocking) holds to text, up to just past
// kMaxWisdomBytes (then tooMuch). False once it ended or failed.
bool ReadWhatIsThere(int fd, std::string& text, bool& tooMuch) {
    char block[4096];
    for (;;) {
        const ssize_t got = read(fd, block, sizeof block);
        if (got > 0) {
            text.append(block, std::size_t(got));
            if (text.size() <= kMaxWisdomBytes) continue;
            tooMuch = true;
            return false;
        }
        if (got < 0 && errno == EINTR) continue;
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// Whether the child has ended (not yet reaped, unless the process ignores
// SIGCHLD and so reaped it already).
bool Ended(pid_t child) {
    siginfo_t info;
    info.si_pid = 0;
    if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno != EINTR;
    return info.si_pid == child;
}

// The measured plans of the process and the thread that has them measured,
// one size and direction at a time, each by a process of its own. It keeps
// only the sizes asked for: each transformer counts its own frames.
class Planner {
public:
    Planner() { PlannerLock(); }
    // Plans that transformers still run are destroyed when they let go.
    ~Planner() { Stop(false); }

    // The measured plan for size and sign when it is ready, else null; held,
    // the one the caller runs, when it has one. Each call is a frame that
    // meets the size. One that recurs (for the caller) asks for it to be
    // measured, when there is room (see MakeRoom); settled, it met the
    // caller on kFramesInARowBeforeSettled frames in a row.
    SharedPlan MeasuredFor(const Size& size, int sign, bool recurs, bool settled, const SharedPlan& held) {
        const int d = Direction(sign);
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> hold(m_Lock);
        auto found = m_Sizes.find(size);
        if (found != m_Sizes.end()) {
            Entry& entry = found->second;
            entry.Meet(d, now);
            if (entry.measured[d]) return entry.measured[d];
            if (held) {
                entry.measured[d] = held;  // a plan given up, met again
                entry.step[d] = Step::kDone;
                return held;
            }
            // Met again, it may be the one the idle planning thread takes.
            if (entry.step[d] == Step::kQueued) m_Wake.notify_all();
            if (entry.step[d] != Step::kUnasked) return nullptr;  // asked for already, or failed
        } else if (held) {
            // Given up while the caller ran it: kept again when there is room.
            if (MakeRoom(now, MetUnkept(size, now), settled)) {
                Entry& entry = Keep(size, d, now);
                entry.measured[d] = held;
                entry.step[d] = Step::kDone;
            }
            return held;
        }
        if (size.alignment != kMallocAlignment) return nullptr;
        if (found == m_Sizes.end()) {
            const Unkept unkept = MetUnkept(size, now);
            if (!recurs || !MakeRoom(now, unkept, settled)) return nullptr;
        } else if (!recurs) {
            return nullptr;
        }
        if (!m_Thread.joinable()) {
            const unsigned generation = m_iGeneration;
            try {
                m_Thread = std::thread([this, generation] { Run(generation); });
            } catch (const std::system_error& e) {
                Debug::Trace("fftw: no planning thread (%s); %d x %d runs its estimated plan", e.what(),
                             size.width, size.height);
                return nullptr;
            }
        }
        Entry& entry = found != m_Sizes.end() ? found->second : Keep(size, d, now);
        entry.step[d] = Step::kQueued;
        m_Queue.push_back({size, sign});
        m_Wake.notify_all();
        return nullptr;
    }

    bool MeasuredReady(const Size& size, int sign) {
        std::lock_guard<std::mutex> hold(m_Lock);
        auto found = m_Sizes.find(size);
        return found != m_Sizes.end() && found->second.measured[Direction(sign)] != nullptr;
    }

    // Ends the planning thread and its measurement at once; what was asked
    // for and not measured is asked for again by its next frame. A frame
    // meanwhile starts a thread of its own. Forgetting, the library gives
    // up every size it keeps, in the same step.
    void Stop(bool forget) {
        std::thread ending;
        std::map<Size, Entry> forgotten;  // its plans destroyed unlocked, unless held
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            ++m_iGeneration;
            if (m_Child > 0) EndProgram(m_Child);
            m_Child = 0;
            // Here, not by the ending thread: a frame may ask for the same
            // size of the next one meanwhile.
            if (m_bMeasuring) Unask(m_Measuring);
            m_bMeasuring = false;
            for (const Request& unmeasured : m_Queue) Unask(unmeasured);
            m_Queue.clear();
            if (forget) {
                forgotten.swap(m_Sizes);
                m_Unkept.clear();
            }
            m_Wake.notify_all();
            ending = std::move(m_Thread);
        }
        if (ending.joinable()) ending.join();
    }

private:
    // The program and all it started: its process group, and the program
    // itself should it have left the group.
    static void EndProgram(pid_t child) {
        kill(-child, SIGKILL);
        kill(child, SIGKILL);
    }

    // A request that was not measured: asked for again by its next frame.
    void Unask(const Request& request) {
        auto found = m_Sizes.find(request.size);
        if (found == m_Sizes.end()) return;
        Step& step = found->second.step[Direction(request.sign)];
        if (step == Step::kQueued || step == Step::kMeasuring) step = Step::kUnasked;
        if (!found->second.Kept()) GiveUp(found, Clock::now(), false);
    }

    // The record of a size met and not kept, made when there is none (in
    // place of the one met least recently, when there are kMaxUnkept).
    Unkept& UnkeptRecord(const Size& size) {
        auto found = m_Unkept.find(size);
        if (found != m_Unkept.end()) return found->second;
        if (m_Unkept.size() >= kMaxUnkept) {
            auto oldest = m_Unkept.begin();
            for (auto it = m_Unkept.begin(); it != m_Unkept.end(); ++it)
                if (it->second.met.last < oldest->second.met.last) oldest = it;
            m_Unkept.erase(oldest);
        }
        return m_Unkept[size];
    }

    // A frame that meets a size the library does not keep.
    const Unkept& MetUnkept(const Size& size, Clock::time_point now) {
        Unkept& unkept = UnkeptRecord(size);
        unkept.met.Meet(now);
        return unkept;
    }

    // The library keeps size, met now in direction d: with the meetings
    // counted while it was not kept.
    Entry& Keep(const Size& size, int d, Clock::time_point now) {
        Entry& entry = m_Sizes[size];
        auto unkept = m_Unkept.find(size);
        if (unkept != m_Unkept.end()) {
            entry.met = unkept->second.met;
            m_Unkept.erase(unkept);
        } else {
            entry.met.Meet(now);
        }
        entry.metIn[d] = now;
        entry.since = now;
        return entry;
    }

    // The library no longer keeps a size (its requests are dropped by the
    // caller); its meetings still count. Its plans stay with the
    // transformers that run them.
    void GiveUp(std::map<Size, Entry>::iterator entry, Clock::time_point now, bool toOneMetMoreOften) {
        const Size size = entry->first;
        const Meetings met = entry->second.met;
        m_Sizes.erase(entry);
        Unkept& unkept = UnkeptRecord(size);
        unkept.met = met;
        if (toOneMetMoreOften) {
            unkept.lost = true;
            unkept.lostAt = now;
        }
    }

    // The planning thread of one generation: it ends when a stop moves the
    // generation on.
    void Run(unsigned generation) {
        std::unique_lock<std::mutex> hold(m_Lock);
        for (;;) {
            auto next = m_Queue.end();
            m_Wake.wait(hold, [&] {
                if (generation != m_iGeneration) return true;
                next = Next(Clock::now());
                return next != m_Queue.end();
            });
            if (generation != m_iGeneration) return;
            const Request request = *next;
            m_Queue.erase(next);
            m_Sizes.find(request.size)->second.step[Direction(request.sign)] = Step::kMeasuring;
            m_Measuring = request;
            m_bMeasuring = true;
            hold.unlock();
            fftwf_plan made = Measure(request, generation);
            SharedPlan plan = made ? std::make_shared<const MeasuredPlan>(made) : nullptr;
            hold.lock();
            if (generation != m_iGeneration) {
                hold.unlock();
                return;  // the plan, if any, is destroyed unused
            }
            m_bMeasuring = false;
            // Gone only when a plan met again made it done and it then gave
            // way: its place is another's now.
            auto found = m_Sizes.find(request.size);
            if (found == m_Sizes.end()) continue;
            Entry& entry = found->second;
            const int d = Direction(request.sign);
            entry.step[d] = Step::kDone;
            entry.since = Clock::now();  // its place is held a while after
            if (!entry.measured[d]) entry.measured[d] = plan;  // null: estimated plans stay
        }
    }

    // FFTW's planner is one per process and not thread-safe, and a
    // measurement takes over 15 s for large prime sides. It cannot be cut
    // into short turns: FFTW's time limit is checked only between steps of
    // up to seconds, and a call that runs out of time forgets what it
    // measured, so the next one starts again. So a program of its own
    // measures, on its own planner, and hands back its wisdom, from which
    // the plan is made here in a millisecond under the planner lock; the
    // measurement holds no lock of this process, and a stop kills the
    // program. Each failure is traced with the size and why; a stop is not
    // one.
    fftwf_plan Measure(const Request& request, unsigned generation) {
        const std::string program = MeasuringProgram();
        const std::string wisdom = MeasureInProgram(request, program, generation);
        if (wisdom.empty()) return nullptr;
        // Only its alignment and being in place matter: a plan made from
        // wisdom measures nothing.
        auto* scratch = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * request.size.Values()));
        if (!scratch) {
            Debug::Trace("fftw: %d x %d not measured: no memory for a block of its size", request.size.width,
                         request.size.height);
            return nullptr;
        }
        fftwf_plan plan = nullptr;
        bool wise = false;
        if (fftwf_alignment_of(reinterpret_cast<float*>(scratch)) == request.size.alignment) {
            const int dims[2] = {request.size.height, request.size.width};
            std::lock_guard<std::mutex> planner(PlannerLock());
            wise = fftwf_import_wisdom_from_string(wisdom.c_str()) != 0;
            if (wise) plan = fftwf_plan_dft(2, dims, scratch, scratch, request.sign, FFTW_MEASURE | FFTW_WISDOM_ONLY);
        }
        fftwf_free(scratch);
        if (!plan)
            Debug::Trace(wise ? "fftw: %d x %d not measured: the measuring program %s wrote wisdom that made no plan "
                                "of that size"
                              : "fftw: %d x %d not measured: the measuring program %s wrote what is not FFTW wisdom",
                         request.size.width, request.size.height, Debug::Escaped(program).c_str());
        return plan;
    }

    bool Stopped(unsigned generation) {
        std::lock_guard<std::mutex> hold(m_Lock);
        return generation != m_iGeneration;
    }

    // The wisdom the measuring program wrote; empty when it failed, could
    // not start, wrote too much or was stopped (each but the last traced).
    std::string MeasureInProgram(const Request& request, const std::string& program, unsigned generation) {
        const std::string shown = Debug::Escaped(program);  // a folder's name may hold a line end
        // Close-on-exec: a program another thread starts meanwhile does not
        // keep the pipe open.
        int pipeEnds[2];
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
            Debug::Trace("fftw: %d x %d not measured: no pipe (%s)", request.size.width, request.size.height,
                         std::strerror(errno));
            return std::string();
        }
        // Read as it comes, so a stop is seen while something the program
        // started holds the pipe.
        fcntl(pipeEnds[0], F_SETFL, fcntl(pipeEnds[0], F_GETFL) | O_NONBLOCK);
        // Its output is the pipe; it holds none of this process's other
        // descriptors (a socket closed here meanwhile closes for its peer).
        int failed = 0;
        const pid_t child = ProcessLibrary::Start({program, std::to_string(request.size.width),
                                                   std::to_string(request.size.height), std::to_string(request.sign),
                                                   std::to_string(getpid())},
                                                  pipeEnds[1], failed);
        close(pipeEnds[1]);
        if (failed) {
            Debug::Trace("fftw: %d x %d not measured: the measuring program %s cannot start (%s)",
                         request.size.width, request.size.height, shown.c_str(), std::strerror(failed));
            close(pipeEnds[0]);
            return std::string();
        }
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            if (generation == m_iGeneration)
                m_Child = child;
            else
                EndProgram(child);  // stopped while it was starting
        }
        std::string wisdom;
        bool open = true, tooMuch = false, stopped = false;
        // Until the program ends, or it wrote too much, or a stop; the pipe
        // ends with the program unless something it started holds it.
        for (;;) {
            if (open) {
                pollfd reader{pipeEnds[0], POLLIN, 0};
                if (poll(&reader, 1, kPollMilliseconds) < 0 && errno != EINTR)
                    open = false;
                else
                    open = ReadWhatIsThere(pipeEnds[0], wisdom, tooMuch);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (tooMuch || (stopped = Stopped(generation))) break;
            if (Ended(child)) {
                if (open) ReadWhatIsThere(pipeEnds[0], wisdom, tooMuch);  // its last words
                break;
            }
        }
        close(pipeEnds[0]);
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            if (m_Child == child) m_Child = 0;
        }
        // Nothing it started outlives it. Reaped only now, so no process of
        // the same number or group is ever signalled.
        EndProgram(child);
        int status = 0;
        pid_t reaped;
        while ((reaped = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        }
        // Killed by a stop that came after the last look: asked for again
        // when next met, not failed.
        if (stopped || Stopped(generation)) return std::string();
        const int w = request.size.width, h = request.size.height;
        if (tooMuch) {
            Debug::Trace("fftw: %d x %d not measured: the measuring program %s wrote more than %zu bytes", w, h,
                         shown.c_str(), kMaxWisdomBytes);
            return std::string();
        }
        // A process that ignores SIGCHLD reaps it itself: the wisdom, whole
        // or not, tells then.
        if (reaped == child && WIFSIGNALED(status)) {
            const char* name = sigabbrev_np(WTERMSIG(status));
            Debug::Trace("fftw: %d x %d not measured: the measuring program %s was killed by signal %d (SIG%s)", w,
                         h, shown.c_str(), WTERMSIG(status), name ? name : "?");
            return std::string();
        }
        if (reaped == child && WIFEXITED(status) && WEXITSTATUS(status) != 0) {
            Debug::Trace("fftw: %d x %d not measured: the measuring program %s exited with status %d", w, h,
                         shown.c_str(), WEXITSTATUS(status));
            return std::string();
        }
        if (wisdom.empty())
            Debug::Trace("fftw: %d x %d not measured: the measuring program %s %s but wrote no wisdom", w, h,
                         shown.c_str(), reaped == child ? "exited with status 0" : "ended");
        return wisdom;
    }

    // The request the planning thread takes next: of those whose size a
    // transformer met in that direction within kMillisecondsBeforePassedOver,
    // the one met last. Those passed over stay asked for. Drops requests a
    // plan met again has made needless. None: end.
    std::deque<Request>::iterator Next(Clock::time_point now) {
        m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(),
                                     [&](const Request& request) {
                                         auto found = m_Sizes.find(request.size);
                                         return found == m_Sizes.end() ||
                                                found->second.step[Direction(request.sign)] != Step::kQueued;
                                     }),
                      m_Queue.end());
        auto next = m_Queue.end();
        Clock::time_point nextMet;
        for (auto it = m_Queue.begin(); it != m_Queue.end(); ++it) {
            const Clock::time_point met = m_Sizes.find(it->size)->second.metIn[Direction(it->sign)];
            if (now - met > std::chrono::milliseconds(kMillisecondsBeforePassedOver)) continue;
            if (next == m_Queue.end() || met > nextMet) {
                next = it;
                nextMet = met;
            }
        }
        return next;
    }

    // A place for a new size when the library keeps kMaxMeasuredSizes. The
    // least recently met of those that may give way to any size does, with
    // its requests: one measured or failed once unmet for
    // kSecondsBeforeForgotten, one only asked for once passed over, as it
    // loses nothing. Else, to a size that settled, the one met least often
    // lately, when the newcomer is met kMetMoreOftenToTakeAPlace times as
    // often and the place was held kSecondsAPlaceIsHeld, and the newcomer
    // did not lose a place so lately: sizes met alike keep their places,
    // and two that take a place from each other in turn are each measured
    // at most once in kSecondsAPlaceIsHeld + kSecondsBeforeForgotten. None
    // being measured gives way. False when none may.
    bool MakeRoom(Clock::time_point now, const Unkept newcomer, bool settled) {
        if (m_Sizes.size() < std::size_t(kMaxMeasuredSizes)) return true;
        auto oldest = m_Sizes.end(), leastOften = m_Sizes.end();  // by the two measures
        double leastPerSecond = 0;
        for (auto it = m_Sizes.begin(); it != m_Sizes.end(); ++it) {
            const Entry& entry = it->second;
            if (entry.Measuring()) continue;
            const Clock::duration unmet = now - entry.LastMet();
            const bool passedOver =
                entry.OnlyAsked() && unmet > std::chrono::milliseconds(kMillisecondsBeforePassedOver);
            if ((passedOver || unmet >= std::chrono::seconds(kSecondsBeforeForgotten)) &&
                (oldest == m_Sizes.end() || entry.LastMet() < oldest->second.LastMet()))
                oldest = it;
            const double perSecond = entry.met.PerSecond(now);
            if (now - entry.since >= std::chrono::seconds(kSecondsAPlaceIsHeld) &&
                (leastOften == m_Sizes.end() || perSecond < leastPerSecond)) {
                leastOften = it;
                leastPerSecond = perSecond;
            }
        }
        const bool toOneMetMoreOften = oldest == m_Sizes.end();
        if (toOneMetMoreOften &&
            (!settled || newcomer.LostLately(now) || leastOften == m_Sizes.end() ||
             newcomer.met.PerSecond(now) < kMetMoreOftenToTakeAPlace * leastPerSecond))
            return false;
        const auto givingWay = toOneMetMoreOften ? leastOften : oldest;
        m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(),
                                     [&](const Request& request) { return request.size == givingWay->first; }),
                      m_Queue.end());
        GiveUp(givingWay, now, toOneMetMoreOften);
        return true;
    }

    std::mutex m_Lock;  // guards what follows, not FFTW
    std::condition_variable m_Wake;
    std::map<Size, Entry> m_Sizes;  // only sizes kept
    std::map<Size, Unkept> m_Unkept;  // sizes met lately, not kept
    std::deque<Request> m_Queue;  // asked for, not yet taken
    Request m_Measuring{};        // taken, when m_bMeasuring
    bool m_bMeasuring = false;
    std::thread m_Thread;        // the current generation's
    unsigned m_iGeneration = 0;  // moved on by each stop
    pid_t m_Child = 0;           // measuring for the current generation
};

Planner& ThePlanner() {
    static Planner planner;
    return planner;
}

}  // namespace

bool MeasuredPlanReady(int width, int height, int sign) {
    return ThePlanner().MeasuredReady(Size{width, height, kMallocAlignment}, sign);
}

void StopPlanning() { ThePlanner().Stop(false); }

void ReleasePlans() {
    ThePlanner().Stop(true);
    std::lock_guard<std::mutex> planner(PlannerLock());
    fftwf_forget_wisdom();
}

void SetMeasuringProgram(const std::string& path) {
    std::lock_guard<std::mutex> hold(ProgramLock());
    SetProgram() = path;
}

Vector::~Vector() {
    if (m_pData) fftwf_free(m_pData);
}

bool Vector::Allocate(int width, int height) {
    if (width < 0 || height < 0) return false;
    const long long size = static_cast<long long>(width) * height;
    if (size > 0x7fffffff) return false;
    m_iWidth = width;
    m_iHeight = height;
    if (m_pData && size == m_iSize) return true;
    if (m_pData) fftwf_free(m_pData);
    m_pData = nullptr;
    m_pCursor = nullptr;
    m_iCursor = 0;
    m_iSize = 0;
    if (size == 0) return true;
    m_pData = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * static_cast<size_t>(size)));
    if (!m_pData) {
        m_iWidth = m_iHeight = 0;
        return false;
    }
    m_iSize = static_cast<int>(size);
    return true;
}

void Vector::NormalizeInto(float* out) const {
    if (m_iSize <= 0) return;
    float maxRe = m_pData[0][0], minRe = m_pData[0][0];
    float maxIm = m_pData[0][1], minIm = m_pData[0][1];
    for (int i = 1; i < m_iSize; ++i) {
        const float re = m_pData[i][0], im = m_pData[i][1];
        if (re > maxRe) maxRe = re;
        if (re < minRe) minRe = re;
        if (im > maxIm) maxIm = im;
        if (im < minIm) minIm = im;
    }
    float rangeRe = maxRe - minRe;
    float rangeIm = maxIm - minIm;
    if (rangeRe == 0 || !std::isfinite(rangeRe)) rangeRe = 1;
    if (rangeIm == 0 || !std::isfinite(rangeIm)) rangeIm = 1;
    const float* in = reinterpret_cast<const float*>(m_pData);
    for (int i = 0; i < 2 * m_iSize; i += 2) {
        out[i] = in[i] / rangeRe;
        out[i + 1] = in[i + 1] / rangeIm;
    }
}

InplaceTransformer::~InplaceTransformer() { DestroyPlan(); }

void InplaceTransformer::DestroyPlan() {
    if (!m_Plan) return;
    std::lock_guard<std::mutex> lock(PlannerLock());
    fftwf_destroy_plan(m_Plan);
    m_Plan = nullptr;
}

int InplaceTransformer::Meet() {
    int place = 0;
    for (int i = 0; i < kMaxMeasuredSizes; ++i) {
        const Met& met = m_Met[i];
        if (met.frames > 0 && met.width == m_iWidth && met.height == m_iHeight && met.sign == m_iSign &&
            met.alignment == m_iAlignment)
            return i;
        if (met.lastFrame < m_Met[place].lastFrame) place = i;
    }
    m_Met[place] = Met{m_iWidth, m_iHeight, m_iSign, m_iAlignment, 0, 0};
    return place;
}

bool InplaceTransformer::Transform(Vector& buffer, int sign) {
    if (!buffer.Data() || buffer.Size() <= 0) return false;
    const Size size{buffer.Width(), buffer.Height(), fftwf_alignment_of(reinterpret_cast<float*>(buffer.Data()))};
    const bool changed = !m_bSetUp || m_iWidth != size.width || m_iHeight != size.height || m_iSign != sign ||
                         m_iAlignment != size.alignment;
    if (changed) {
        DestroyPlan();
        m_iWidth = size.width;
        m_iHeight = size.height;
        m_iSign = sign;
        m_iAlignment = size.alignment;
        m_bSetUp = false;
        m_Measured.reset();
        m_iMet = Meet();
        m_iInARow = 0;
    }
    Met& met = m_Met[m_iMet];
    if (met.frames < kFramesBeforeMeasuring) ++met.frames;
    met.lastFrame = ++m_iFrames;
    if (m_iInARow < kFramesInARowBeforeSettled) ++m_iInARow;
    // The library is asked on every frame, so it knows which sizes are met
    // and how often; a plan it gave up meanwhile stays this transformer's.
    SharedPlan measured = ThePlanner().MeasuredFor(size, sign, met.frames >= kFramesBeforeMeasuring,
                                                   m_iInARow >= kFramesInARowBeforeSettled, m_Measured);
    if (measured != m_Measured) {
        m_Measured = std::move(measured);
        DestroyPlan();
    }
    if (!m_Measured && !m_Plan) {
        // FFTW_ESTIMATE leaves the buffer's values alone.
        const int dims[2] = {size.height, size.width};
        std::lock_guard<std::mutex> lock(PlannerLock());
        m_Plan = fftwf_plan_dft(2, dims, buffer.Data(), buffer.Data(), sign, FFTW_ESTIMATE);
    }
    fftwf_plan plan = m_Measured ? m_Measured->Get() : m_Plan;
    if (!plan) return false;
    if (!m_bSetUp) {
        m_bSetUp = true;
        ++m_iPlansMade;
    }
    fftwf_execute_dft(plan, buffer.Data(), buffer.Data());
    m_bLastMeasured = m_Measured != nullptr;
    return true;
}

}  // namespace fftw
