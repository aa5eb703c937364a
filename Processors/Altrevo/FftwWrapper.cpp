#include "FftwWrapper.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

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
// A new size waits this long without another new size before it is
// measured, so the processors of a pipeline starting together make their
// estimated plans first.
constexpr std::chrono::milliseconds kQuiet(300);

int Direction(int sign) { return sign == FFTW_FORWARD ? 0 : 1; }

struct Size {
    int width, height, alignment;
    bool operator<(const Size& o) const {
        return std::tie(width, height, alignment) < std::tie(o.width, o.height, o.alignment);
    }
};

// The plans of one size, for both directions (index: Direction).
struct Plans {
    fftwf_plan estimated[2] = {nullptr, nullptr};
    fftwf_plan measured[2] = {nullptr, nullptr};
    bool requested[2] = {false, false};
};

// The plans of the process, kept until it ends, and the thread that
// measures them, one size and direction at a time, on scratch blocks.
class Planner {
public:
    Planner() { PlannerLock(); }
    ~Planner() {
        Stop();
        std::lock_guard<std::mutex> planner(PlannerLock());
        for (auto& entry : m_Plans)
            for (fftwf_plan plan : {entry.second.estimated[0], entry.second.estimated[1], entry.second.measured[0],
                                    entry.second.measured[1]})
                if (plan) fftwf_destroy_plan(plan);
    }

    // The plan to run for size and sign: the measured one when ready, else
    // the estimated one (both made on the first call for a size, on buffer,
    // whose values FFTW_ESTIMATE leaves alone), and measuring is asked for.
    // Null when the size is past the cap or FFTW makes no plan; measured
    // tells which one it is.
    fftwf_plan PlanFor(const Size& size, int sign, fftwf_complex* buffer, bool& measured) {
        const int d = Direction(sign);
        std::unique_lock<std::mutex> hold(m_Lock);
        auto found = m_Plans.find(size);
        if (found == m_Plans.end()) {
            if (m_Plans.size() >= std::size_t(kMaxMeasuredSizes)) return nullptr;
            hold.unlock();
            Plans plans;
            const int dims[2] = {size.height, size.width};
            {
                std::lock_guard<std::mutex> planner(PlannerLock());
                for (int sign2 : {FFTW_FORWARD, FFTW_BACKWARD})
                    plans.estimated[Direction(sign2)] =
                        fftwf_plan_dft(2, dims, buffer, buffer, sign2, FFTW_ESTIMATE);
            }
            hold.lock();
            found = m_Plans.find(size);
            if (found == m_Plans.end()) {
                found = m_Plans.emplace(size, plans).first;
            } else {  // another thread made them meanwhile
                hold.unlock();
                std::lock_guard<std::mutex> planner(PlannerLock());
                for (fftwf_plan plan : plans.estimated)
                    if (plan) fftwf_destroy_plan(plan);
                hold.lock();
            }
            m_LastNewSize = std::chrono::steady_clock::now();
        }
        Plans& plans = found->second;
        measured = plans.measured[d] != nullptr;
        if (measured) return plans.measured[d];
        if (!plans.requested[d] && plans.estimated[d] && size.alignment == kMallocAlignment) {
            plans.requested[d] = true;
            m_Queue.push_back({size, sign});
            if (!m_Thread.joinable()) m_Thread = std::thread([this] { Run(); });
            m_Wake.notify_one();
        }
        return plans.estimated[d];
    }

    bool MeasuredReady(const Size& size, int sign) {
        std::lock_guard<std::mutex> hold(m_Lock);
        auto found = m_Plans.find(size);
        return found != m_Plans.end() && found->second.measured[Direction(sign)] != nullptr;
    }

    void Stop() {
        std::thread ending;
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            m_bStop = true;
            m_Wake.notify_one();
            ending = std::move(m_Thread);
        }
        if (ending.joinable()) ending.join();
        std::lock_guard<std::mutex> hold(m_Lock);
        m_bStop = false;
        for (const Request& forgotten : m_Queue) m_Plans[forgotten.size].requested[Direction(forgotten.sign)] = false;
        m_Queue.clear();
    }

private:
    struct Request {
        Size size;
        int sign;
    };

    void Run() {
        std::unique_lock<std::mutex> hold(m_Lock);
        for (;;) {
            m_Wake.wait(hold, [this] { return m_bStop || !m_Queue.empty(); });
            // Quiet first: no new size for a while.
            while (!m_bStop && std::chrono::steady_clock::now() - m_LastNewSize < kQuiet)
                m_Wake.wait_until(hold, m_LastNewSize + kQuiet);
            if (m_bStop) return;
            const Request request = m_Queue.front();
            m_Queue.pop_front();
            hold.unlock();
            fftwf_plan plan = Measure(request.size, request.sign);
            hold.lock();
            m_Plans[request.size].measured[Direction(request.sign)] = plan;  // null: the estimated plan stays
        }
    }

    // FFTW_MEASURE overwrites the arrays it plans for: a scratch block.
    static fftwf_plan Measure(const Size& size, int sign) {
        const std::size_t n = std::size_t(size.width) * std::size_t(size.height);
        auto* scratch = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n));
        if (!scratch) return nullptr;
        fftwf_plan plan = nullptr;
        if (fftwf_alignment_of(reinterpret_cast<float*>(scratch)) == size.alignment) {
            const int dims[2] = {size.height, size.width};
            std::lock_guard<std::mutex> planner(PlannerLock());
            plan = fftwf_plan_dft(2, dims, scratch, scratch, sign, FFTW_MEASURE);
        }
        fftwf_free(scratch);
        return plan;
    }

    std::mutex m_Lock;  // guards what follows, not FFTW
    std::condition_variable m_Wake;
    std::map<Size, Plans> m_Plans;
    std::deque<Request> m_Queue;
    std::chrono::steady_clock::time_point m_LastNewSize;
    std::thread m_Thread;
    bool m_bStop = false;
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
        m_Measured = m_Estimated = nullptr;
    }
    // Until the measured plan is ready the library's planner is asked on
    // every frame (a lookup); then the plan is kept.
    if (!m_Measured) {
        bool measured = false;
        fftwf_plan shared = ThePlanner().PlanFor(size, sign, buffer.Data(), measured);
        if (measured) {
            m_Measured = shared;
        } else if (shared) {
            m_Estimated = shared;
        } else if (!m_Plan) {
            // Past the library's cap: an estimated plan of its own.
            const int dims[2] = {size.height, size.width};
            std::lock_guard<std::mutex> lock(PlannerLock());
            m_Plan = fftwf_plan_dft(2, dims, buffer.Data(), buffer.Data(), sign, FFTW_ESTIMATE);
            m_Estimated = m_Plan;
        }
    }
    fftwf_plan plan = m_Measured ? m_Measured : m_Estimated;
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
