// Elvaro: edge detection on gray images. First-derivative operators
// (finite, Roberts, Sobel, Cubic), a Laplacian, a combined Sobel, the second
// derivative along the gradient ("Canny") and its zero crossings.
//
// Promises: each processor handles one image (or one pair) per cycle and
// drops what it popped through DeleteImage once its results are pushed. The
// pixel rules are those of EdgeKernels.h. Laplace and Sobel-3x3 pass any
// other kind on with three lines written in its overlay; the typed pops of
// the others discard other kinds. The four operator-selecting processors
// keep their method (0..3) in files and show it in their caption; a method
// outside 0..3 (an edited file) shows "?" and computes nothing.
//
// Ownership: results are new images handed to the output ports.
//
// Threads: ProcessCode and ProcessImage run on the processor's thread;
// construction, ConfigureSelf (blocking dialogs) and persistence on the
// editing thread while the processor is stopped.
#pragma once

#include "Image.h"
#include "ProcessorFamilies.h"

namespace EdgeDetectorProcessor {

// Caption names of the four methods.
extern const char* const GradientMethodText[4];

class ZeroCross : public Zel::Processor {
public:
    ZeroCross();
    Zel::Processor* New() override { return new ZeroCross; }
    bool ProcessCode() override;
};

class Canny : public Zel::Processor {
public:
    Canny();
    Zel::Processor* New() override { return new Canny; }
    bool ProcessCode() override;
};

class Laplace : public Zel::Processor {
public:
    Laplace();
    Zel::Processor* New() override { return new Laplace; }
    bool ProcessCode() override;
};

class Sobel3x3 : public Zel::Processor {
public:
    Sobel3x3();
    Zel::Processor* New() override { return new Sobel3x3; }
    bool ProcessCode() override;
};

// The three operator filters share their method, caption, file value and
// dialogs; Out is the result kind.
template <class Out>
class GradientFilter : public Zel::Filter<Zel::GrayScaleImage, Out> {
public:
    bool IsConfigurable() override { return true; }
    bool ConfigureSelf() override;
    bool WriteSelf(StorageLibrary::ArchiveWriter& doc) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& doc) override;

    int Method() const { return m_iMethod; }
    void SetMethod(int method) { m_iMethod = method; }
    void SetTitle(bool relayout);

    // What differs between the three: processor name, caption format, file
    // key, result port name and the operator dialog's caption and text.
    struct Texts {
        const char* name;
        const char* caption;
        const char* key;
        const char* result;
        const char* dialog;
        const char* info;
    };

protected:
    explicit GradientFilter(const Texts& texts);
    void NameOutputs();

    const Texts& m_Texts;
    int m_iMethod = 0;
};

class GradientEdge : public GradientFilter<Zel::RealImage> {
public:
    GradientEdge();
    Zel::Processor* New() override { return new GradientEdge; }
    void ProcessImage(Zel::GrayScaleImage* in, Zel::RealImage* out) override;
};

class VerticalGradient : public GradientFilter<Zel::IntegerImage> {
public:
    VerticalGradient();
    Zel::Processor* New() override { return new VerticalGradient; }
    void ProcessImage(Zel::GrayScaleImage* in, Zel::IntegerImage* out) override;
};

class HorizontalGradient : public GradientFilter<Zel::IntegerImage> {
public:
    HorizontalGradient();
    Zel::Processor* New() override { return new HorizontalGradient; }
    void ProcessImage(Zel::GrayScaleImage* in, Zel::IntegerImage* out) override;
};

class GradientMagnitude : public Zel::Processor {
public:
    GradientMagnitude();
    Zel::Processor* New() override { return new GradientMagnitude; }
    bool ProcessCode() override;
};

class GradientDirection : public Zel::Processor {
public:
    GradientDirection();
    Zel::Processor* New() override { return new GradientDirection; }
    bool ProcessCode() override;
    bool IsConfigurable() override { return true; }
    bool ConfigureSelf() override;
    bool WriteSelf(StorageLibrary::ArchiveWriter& doc) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& doc) override;

    int Method() const { return m_iMethod; }
    void SetMethod(int method) { m_iMethod = method; }
    void SetTitle(bool relayout);

private:
    int m_iMethod = 0;
};

}  // namespace EdgeDetectorProcessor
