#include "FftwWrapper.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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
// Sizes seen but not measured that the library remembers (the least
// recently seen is forgotten first), so a size that comes back now and then
// still counts as recurring.
constexpr std::size_t kMaxRememberedSizes = 4 * kMaxMeasuredSizes;

int Direction(int sign) { return sign == FFTW_FORWARD ? 0 : 1; }

struct Size {
    int width, height, alignment;
    bool operator<(const Size& o) const {
        return std::tie(width, height, alignment) < std::tie(o.width, o.height, o.alignment);
    }
    std::size_t Values() const { return std::size_t(width) * std::size_t(height); }
};

// What the library knows of one size, for both directions (index:
// Direction).
struct Entry {
    fftwf_plan measured[2] = {nullptr, nullptr};
    bool requested[2] = {false, false};
    int frames[2] = {0, 0};  // asked for before it was requested
    unsigned long lastSeen = 0;
    // Measured or being measured: counts against the cap, never forgotten.
    bool Kept() const { return measured[0] || measured[1] || requested[0] || requested[1]; }
};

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

// The measured plans of the process, kept until it ends, and the thread
// that has them measured, one size and direction at a time, each by a
// process of its own.
class Planner {
public:
    Planner() { PlannerLock(); }
    ~Planner() {
        Stop();
        std::lock_guard<std::mutex> planner(PlannerLock());
        for (auto& entry : m_Sizes)
            for (fftwf_plan plan : entry.second.measured)
                if (plan) fftwf_destroy_plan(plan);
    }

    // The measured plan for size and sign when it is ready, else null. Each
    // call counts a frame of the size; the one that makes it recur asks for
    // it to be measured (while fewer than kMaxMeasuredSizes sizes are).
    fftwf_plan MeasuredFor(const Size& size, int sign) {
        const int d = Direction(sign);
        std::lock_guard<std::mutex> hold(m_Lock);
        auto found = m_Sizes.find(size);
        if (found == m_Sizes.end()) {
            if (!MakeRoom()) return nullptr;
            found = m_Sizes.emplace(size, Entry()).first;
        }
        Entry& entry = found->second;
        entry.lastSeen = ++m_iClock;
        if (entry.measured[d] || entry.requested[d]) return entry.measured[d];
        if (++entry.frames[d] < kFramesBeforeMeasuring || size.alignment != kMallocAlignment) return nullptr;
        if (!entry.Kept() && KeptSizes() >= std::size_t(kMaxMeasuredSizes)) return nullptr;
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
        entry.requested[d] = true;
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
    // meanwhile starts a thread of its own.
    void Stop() {
        std::thread ending;
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            ++m_iGeneration;
            if (m_Child > 0) kill(m_Child, SIGKILL);
            m_Child = 0;
            for (const Request& forgotten : m_Queue)
                m_Sizes[forgotten.size].requested[Direction(forgotten.sign)] = false;
            m_Queue.clear();
            m_Wake.notify_all();
            ending = std::move(m_Thread);
        }
        if (ending.joinable()) ending.join();
    }

private:
    // The planning thread of one generation: it ends when a stop moves the
    // generation on.
    void Run(unsigned generation) {
        std::unique_lock<std::mutex> hold(m_Lock);
        for (;;) {
            m_Wake.wait(hold, [&] { return generation != m_iGeneration || !m_Queue.empty(); });
            if (generation != m_iGeneration) return;
            const Request request = m_Queue.front();
            m_Queue.pop_front();
            hold.unlock();
            fftwf_plan plan = Measure(request, generation);
            hold.lock();
            Entry& entry = m_Sizes[request.size];  // kept, so still there
            if (generation == m_iGeneration) {
                entry.measured[Direction(request.sign)] = plan;  // null: estimated plans stay
                continue;
            }
            entry.requested[Direction(request.sign)] = false;  // stopped: asked again by its next frame
            hold.unlock();
            if (plan) {
                std::lock_guard<std::mutex> planner(PlannerLock());
                fftwf_destroy_plan(plan);
            }
            return;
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
    // program.
    fftwf_plan Measure(const Request& request, unsigned generation) {
        const std::string wisdom = MeasureInProgram(request, generation);
        if (wisdom.empty()) return nullptr;
        // Only its alignment and being in place matter: a plan made from
        // wisdom measures nothing.
        auto* scratch = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * request.size.Values()));
        if (!scratch) return nullptr;
        fftwf_plan plan = nullptr;
        if (fftwf_alignment_of(reinterpret_cast<float*>(scratch)) == request.size.alignment) {
            const int dims[2] = {request.size.height, request.size.width};
            std::lock_guard<std::mutex> planner(PlannerLock());
            if (fftwf_import_wisdom_from_string(wisdom.c_str()))
                plan = fftwf_plan_dft(2, dims, scratch, scratch, request.sign, FFTW_MEASURE | FFTW_WISDOM_ONLY);
        }
        fftwf_free(scratch);
        return plan;
    }

    // The wisdom the measuring program wrote; empty when it failed, could
    // not start or was killed.
    std::string MeasureInProgram(const Request& request, unsigned generation) {
        const std::string program = MeasuringProgram();
        // Close-on-exec: a program another thread starts meanwhile does not
        // keep the pipe open.
        int pipeEnds[2];
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
            Debug::Trace("fftw: %d x %d not measured: no pipe (%s)", request.size.width, request.size.height,
                         std::strerror(errno));
            return std::string();
        }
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
                         request.size.width, request.size.height, program.c_str(), std::strerror(failed));
            close(pipeEnds[0]);
            return std::string();
        }
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            if (generation == m_iGeneration)
                m_Child = child;
            else
                kill(child, SIGKILL);  // stopped while it was starting
        }
        std::string wisdom;
        char block[4096];
        for (;;) {
            const ssize_t got = read(pipeEnds[0], block, sizeof block);
            if (got > 0)
                wisdom.append(block, std::size_t(got));
            else if (got == 0 || errno != EINTR)
                break;
        }
        close(pipeEnds[0]);
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            if (m_Child == child) m_Child = 0;
        }
        // Reaped only now, so a stop never kills another process of the
        // same number. A process that ignores SIGCHLD reaps it itself: the
        // wisdom, whole or not, tells then.
        int status = 0;
        pid_t reaped;
        while ((reaped = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        }
        if (reaped == child && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) return std::string();
        return wisdom;
    }

    // A place for a new size: forgets the least recently seen size that is
    // not kept when the library remembers too many. False when all are kept.
    bool MakeRoom() {
        if (m_Sizes.size() < kMaxRememberedSizes) return true;
        auto oldest = m_Sizes.end();
        for (auto it = m_Sizes.begin(); it != m_Sizes.end(); ++it)
            if (!it->second.Kept() && (oldest == m_Sizes.end() || it->second.lastSeen < oldest->second.lastSeen))
                oldest = it;
        if (oldest == m_Sizes.end()) return false;
        m_Sizes.erase(oldest);
        return true;
    }

    std::size_t KeptSizes() const {
        std::size_t kept = 0;
        for (const auto& entry : m_Sizes) kept += entry.second.Kept() ? 1 : 0;
        return kept;
    }

    std::mutex m_Lock;  // guards what follows, not FFTW
    std::condition_variable m_Wake;
    std::map<Size, Entry> m_Sizes;
    std::deque<Request> m_Queue;
    unsigned long m_iClock = 0;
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

void StopPlanning() { ThePlanner().Stop(); }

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
        m_Measured = nullptr;
    }
    // Until the measured plan is ready the library is asked on every frame
    // (a lookup, which counts the frame); then the plan is kept.
    if (!m_Measured) {
        m_Measured = ThePlanner().MeasuredFor(size, sign);
        if (m_Measured) {
            DestroyPlan();
        } else if (!m_Plan) {
            // FFTW_ESTIMATE leaves the buffer's values alone.
            const int dims[2] = {size.height, size.width};
            std::lock_guard<std::mutex> lock(PlannerLock());
            m_Plan = fftwf_plan_dft(2, dims, buffer.Data(), buffer.Data(), sign, FFTW_ESTIMATE);
        }
    }
    fftwf_plan plan = m_Measured ? m_Measured : m_Plan;
    if (!plan) return false;
    if (!m_bSetUp) {
        m_bSetUp = true;
        ++m_iPlansMade;
    }
    fftwf_execute_dft(plan, buffer.Data(), buffer.Data());
    m_bLastMeasured = plan == m_Measured;
    return true;
}

}  // namespace fftw
