#include "FftwWrapper.h"

#include <cmath>
#include <mutex>

namespace fftw {

namespace {

std::mutex& PlannerLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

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
    if (!m_Plan || m_iWidth != buffer.Width() || m_iHeight != buffer.Height() || m_pBuffer != buffer.Data() ||
        m_iSign != sign) {
        DestroyPlan();
        // FFTW_ESTIMATE leaves the buffer's values alone while planning.
        const int dims[2] = {buffer.Height(), buffer.Width()};
        std::lock_guard<std::mutex> lock(PlannerLock());
        m_Plan = fftwf_plan_dft(2, dims, buffer.Data(), buffer.Data(), sign, FFTW_ESTIMATE);
        m_iWidth = buffer.Width();
        m_iHeight = buffer.Height();
        m_iSign = sign;
        m_pBuffer = buffer.Data();
        if (m_Plan) ++m_iPlansMade;
    }
    if (!m_Plan) return false;
    fftwf_execute(m_Plan);
    return true;
}

}  // namespace fftw
