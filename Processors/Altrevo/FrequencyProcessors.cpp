/*
 * Transforms complex images between the spatial and frequency domains and zeroes chosen spectrum
 * entries, always in place on the image's interleaved real and imaginary floats. FrequencyRadius
 * gives each spectrum position a normalised distance from the zero frequency. FrequencyMask turns
 * those distances into a keep-or-zero plan, rebuilt only when the size or the band changes.
 * FourierTransform copies the pixels into its own buffer, runs its plan with the sign its subclass
 * chose, and writes back only if every step succeeded.
 */
#include "FrequencyProcessors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CLocaleText.h"
#include "Debug.h"
#include "Image.h"
#include "ParametersDialog.h"
#include "Port.h"
#include "StorageLibrary.h"

namespace ImageTransformProcessor {

// Example: w = 8 and h = 6 give hw = 4 and hh = 3, so pixel (5, 1) has dx = -3, dy = 1 and a
// radius of sqrt(10) / 3, about 1.05; corner positions therefore exceed 1.
double FrequencyRadius(int x, int y, int w, int h) {
    const int hw = w / 2, hh = h / 2;
    // Past the half the distance wraps to the far edge; x - w (not x - 2 hw)
    // keeps odd sizes symmetric.
    const double dx = x < hw ? x : x - w;
    const double dy = y < hh ? y : y - h;
    return std::sqrt(dx * dx + dy * dy) / std::min(hw, hh);
}

// ---------------------------------------------------------------- transforms

FourierTransform::FourierTransform(const char* name, const char* output, int sign, const char* failureTrace)
    : m_iSign(sign), m_pFailureTrace(failureTrace) {
    Name() = name;
    InputPortNumber(0)->SetName("complex");
    OutputPortNumber(0)->SetName(output);
    VisualRepresentation().Setup(this, false);
}

// Each check below returns before the pixels are written, so a wrong kind, an empty image, a short
// container, a failed allocation or a missing plan all pass the image on unchanged.
void FourierTransform::ProcessImage(Zel::Image* image) {
    auto* complex = dynamic_cast<Zel::ComplexImage*>(image);
    if (!complex) {
        if (m_pFailureTrace) Debug::Trace("%s", m_pFailureTrace);
        return;
    }
    const int w = static_cast<int>(complex->Width()), h = static_cast<int>(complex->Height());
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    if (n == 0) return;
    float* pixels = complex->PixelContainer().Reals();
    // Each complex value is two floats, so n pixels need 2n reals; the copy and the write-back
    // both rely on that count.
    if (!pixels || complex->PixelContainer().RealCount() < 2 * n) return;
    if (!m_Buffer.Allocate(w, h) || !m_Buffer.Data()) {
        Debug::Trace("%s::ProcessImage no transform buffer for %d x %d, image left unchanged", Name().c_str(), w, h);
        return;
    }
    static_assert(sizeof(fftwf_complex) == 2 * sizeof(float), "complex values are float pairs");
    std::memcpy(m_Buffer.Data(), pixels, n * sizeof(fftwf_complex));
    if (!m_Transformer.Transform(m_Buffer, m_iSign)) {
        Debug::Trace("%s::ProcessImage no plan for %d x %d, image left unchanged", Name().c_str(), w, h);
        return;
    }
    m_Buffer.NormalizeInto(pixels);
}

ForwardFFT::ForwardFFT() : FourierTransform("ForwardFFT", "fft", FFTW_FORWARD, nullptr) {}

InverseFFT::InverseFFT()
    : FourierTransform("InverseFFT", "ifft", FFTW_BACKWARD,
                       "void InverseFFT::ProcessImage(Zel::Image* pImage) FAIL because pImage is not Zel::ComplexImage") {}

// ---------------------------------------------------------------- masks

FrequencyMask::FrequencyMask(const char* name, Rule rule) : m_Rule(rule) {
    Name() = name;
    InputPortNumber(0)->SetName("complex");
    OutputPortNumber(0)->SetName(">>");
    VisualRepresentation().Setup(this, false);
}

// Every entry starts as keep, then each pixel, row by row, is zeroed by the rule. The low-pass and
// high-pass rules use m_dRadius, which ProcessImage also passes as lo and hi. Boundary radii are
// kept by low-pass, high-pass and band-pass, and zeroed by band-stop.
void FrequencyMask::MakePlan(int w, int h, double lo, double hi) {
    m_Keep.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 1);
    unsigned char* keep = m_Keep.data();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x, ++keep) {
            const double r = FrequencyRadius(x, y, w, h);
            bool zero = false;
            switch (m_Rule) {
                case eLowPass: zero = r > m_dRadius; break;
                case eHighPass: zero = r < m_dRadius; break;
                case eBandPass: zero = r < lo || r > hi; break;
                case eBandStop: zero = lo <= r && r <= hi; break;
            }
            *keep = zero ? 0 : 1;
        }
    }
    // These recorded inputs let ProcessImage tell when the plan is stale.
    m_iPlanWidth = w;
    m_iPlanHeight = h;
    m_dPlanLo = lo;
    m_dPlanHi = hi;
}

void FrequencyMask::ProcessImage(Zel::Image* image) {
    auto* complex = dynamic_cast<Zel::ComplexImage*>(image);
    if (!complex) {
        Debug::Trace("void %s::ProcessImage(Zel::Image* pImage) FAIL because pImage is not Zel::ComplexImage",
                     Name().c_str());
        return;
    }
    const int w = static_cast<int>(complex->Width()), h = static_cast<int>(complex->Height());
    if (w <= 0 || h <= 0) return;
    // FrequencyRadius divides by min(w / 2, h / 2), so an image one pixel wide or high, which
    // gives 0, is refused here.
    if (std::min(w / 2, h / 2) == 0) {
        Debug::Trace("%s::ProcessImage %d x %d has no radius to mask by, image left unchanged", Name().c_str(), w, h);
        return;
    }
    double lo = m_dRadius, hi = m_dRadius;
    // Example: radius 0.5 and delta 0.2 give a band from 0.4 to 0.6; radius 0.1 and delta 0.3 give
    // lo = -0.05, and the frame is refused.
    if (IsBand()) {
        lo = m_dRadius - m_dDelta / 2;
        hi = m_dRadius + m_dDelta / 2;
        if (lo < 0.0 || hi > 1.0) {
            Debug::Trace("void %s::ProcessImage(Zel::Image* pImage) FAIL because r1 < 0.0 || r2 > 1.0", Name().c_str());
            return;
        }
    }
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    float* pixels = complex->PixelContainer().Reals();
    if (!pixels || complex->PixelContainer().RealCount() < 2 * n) return;
    // The band edges are compared exactly, so any change of radius, delta or size rebuilds the
    // plan.
    if (w != m_iPlanWidth || h != m_iPlanHeight || lo != m_dPlanLo || hi != m_dPlanHi || m_Keep.size() != n)
        MakePlan(w, h, lo, hi);
    const unsigned char* keep = m_Keep.data();
    for (size_t i = 0; i < n; ++i) {
        // A select, not a product: a zeroed NaN must become 0 too.
        pixels[2 * i] = keep[i] ? pixels[2 * i] : 0.0f;
        pixels[2 * i + 1] = keep[i] ? pixels[2 * i + 1] : 0.0f;
    }
}

// Delta is stored only for the band rules, matching what ReadSelf reads back.
bool FrequencyMask::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    ar.Write("Radius", m_dRadius);
    if (IsBand()) ar.Write("Delta", m_dDelta);
    return Zel::InPlaceProcessor::WriteSelf(ar);
}

// Values are read only when the archive has a current element, and Delta only for band rules; the
// base class reads its part either way.
bool FrequencyMask::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    if (ar.GetCurrentElement()) {
        double radius = 0, delta = 0;
        ar.Read("Radius", radius);
        m_dRadius = radius;
        if (IsBand()) {
            ar.Read("Delta", delta);
            m_dDelta = delta;
        }
    }
    return Zel::InPlaceProcessor::ReadSelf(ar);
}

// Always returns true, and a cancelled dialog changes nothing. Nothing is range-checked here; band
// edges are checked per frame in ProcessImage.
bool FrequencyMask::ConfigureSelf() {
    const std::string title = Name() + " Config";
    const std::string value = IsBand() ? ProcessorShared::FormatC("%.4f, %.4f", m_dRadius, m_dDelta)
                                        : ProcessorShared::FormatC("%.4f", m_dRadius);
    const char* info = IsBand() ? "enter Radius and Delta of Filter(floating point number between 0.0 and 1.0), "
                                  "separate the two number by comma"
                                : "enter Radius of Filter(floating point number between 0.0 and 1.0";
    std::string text;
    const bool accepted = ProcessorShared::AskParameters(title.c_str(), Id(), value, info, text);
    if (!accepted) return true;
    if (!IsBand()) {
        m_dRadius = ProcessorShared::TextToDouble(text);
        Debug::Trace("%s - %.4f", Debug::Escaped(text).c_str(), m_dRadius);
        return true;
    }
    // The text splits at its first comma, so "0.5, 0.2" gives the radius from "0.5" and the delta
    // from " 0.2". Without a comma, both settings stay as they were.
    const size_t comma = text.find(',');
    if (comma == std::string::npos) return true;
    m_dRadius = ProcessorShared::TextToDouble(text.substr(0, comma));
    m_dDelta = ProcessorShared::TextToDouble(text.substr(comma + 1));
    Debug::Trace("%s -> %.4f %.4f", Debug::Escaped(text).c_str(), m_dRadius, m_dDelta);
    return true;
}

}  // namespace ImageTransformProcessor
