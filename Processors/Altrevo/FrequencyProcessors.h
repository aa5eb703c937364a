// Altrevo's frequency-domain processors: the forward and inverse
// two-dimensional Fourier transforms of complex images and four masks that
// zero spectrum entries by their distance from the zero frequency.
//
// Promises: each processor changes a complex image in place and passes it on
// (the in-place family base); any other image passes unchanged, with the
// trace the class names. The transforms are unscaled and then normalised by
// the range of the real and of the imaginary parts; zero frequency sits at
// pixel (0, 0). A stream of equal-sized images reuses one plan.
//
// Ownership: each transform owns its buffer and plan for its lifetime.
//
// Threads: ProcessImage runs on the processor's thread; settings, dialogs
// and persistence on the editing thread while the processor is stopped.
#pragma once

#include <string>
#include <vector>

#include "FftwWrapper.h"
#include "ProcessorFamilies.h"

namespace ImageTransformProcessor {

// Distance of pixel (x, y) from the zero frequency of a w x h spectrum, as a
// fraction of the largest radius min(w / 2, h / 2); distances wrap past the
// half. The largest radius must not be 0.
double FrequencyRadius(int x, int y, int w, int h);

class FourierTransform : public Zel::InPlaceProcessor {
public:
    void ProcessImage(Zel::Image* image) override;
    // Which plan the last frame ran (tests and figures).
    const fftw::InplaceTransformer& Transformer() const { return m_Transformer; }

protected:
    FourierTransform(const char* name, const char* output, int sign, const char* failureTrace);

private:
    int m_iSign;
    const char* m_pFailureTrace;  // null: a wrong kind passes silently
    fftw::Vector m_Buffer;
    fftw::InplaceTransformer m_Transformer;
};

class ForwardFFT : public FourierTransform {
public:
    ForwardFFT();
    Zel::Processor* New() override { return new ForwardFFT; }
};

class InverseFFT : public FourierTransform {
public:
    InverseFFT();
    Zel::Processor* New() override { return new InverseFFT; }
};

// A mask over the spectrum: zeroes the pixels whose radius its rule names.
// The keep-or-zero plan of the last size and settings is cached, so a
// stream of equal-sized images costs one pass over the pixels each.
class FrequencyMask : public Zel::InPlaceProcessor {
public:
    enum Rule { eLowPass, eHighPass, eBandPass, eBandStop };

    void ProcessImage(Zel::Image* image) override;
    bool IsConfigurable() override { return true; }
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;
    bool ConfigureSelf() override;

    double Radius() const { return m_dRadius; }
    double Delta() const { return m_dDelta; }
    void SetRadius(double radius) { m_dRadius = radius; }
    void SetDelta(double delta) { m_dDelta = delta; }

protected:
    FrequencyMask(const char* name, Rule rule);

private:
    bool IsBand() const { return m_Rule == eBandPass || m_Rule == eBandStop; }
    void MakePlan(int w, int h, double lo, double hi);

    Rule m_Rule;
    double m_dRadius = 0.5;
    double m_dDelta = 0.2;
    // The cached plan: 1 keeps a pixel, 0 zeroes it.
    std::vector<unsigned char> m_Keep;
    int m_iPlanWidth = -1, m_iPlanHeight = -1;
    double m_dPlanLo = 0, m_dPlanHi = 0;
};

class LowPassFilter : public FrequencyMask {
public:
    LowPassFilter() : FrequencyMask("LowPassFilter", eLowPass) {}
    Zel::Processor* New() override { return new LowPassFilter; }
};

class HighPassFilter : public FrequencyMask {
public:
    HighPassFilter() : FrequencyMask("HighPassFilter", eHighPass) {}
    Zel::Processor* New() override { return new HighPassFilter; }
};

class BandPassFilter : public FrequencyMask {
public:
    BandPassFilter() : FrequencyMask("BandPassFilter", eBandPass) {}
    Zel::Processor* New() override { return new BandPassFilter; }
};

class BandStopFilter : public FrequencyMask {
public:
    BandStopFilter() : FrequencyMask("BandStopFilter", eBandStop) {}
    Zel::Processor* New() override { return new BandStopFilter; }
};

}  // namespace ImageTransformProcessor
