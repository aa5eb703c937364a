/*
 * Implements the Galmond processors and registers them with the plug-in factory. Each ProcessCode
 * pops its input and reaches channel 0 through WithElements. WithElements hands over a typed
 * pointer for byte, bool, integer and real images, and a per-pixel copy in doubles for other
 * kinds. The processor then runs a kernel from VectorKernels.h or a loop of its own, pushes a
 * result and deletes what it popped and did not pass on. Integral keeps its input, size and result
 * buffer in members only for the span of one ProcessCode. The 3 x 3 reducers share
 * Reducer3x3::ProcessImage, which takes the typed kernel path and otherwise falls back to the
 * base's per-pixel ProcessNeightbor.
 */
#include "VectorOperators.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "Debug.h"
#include "DynamicLoadLibrary.h"
#include "MathLibrary.h"
#include "NamedPorts.h"
#include "Port.h"
#include "System.h"

namespace VectorOperatorProcessor {

namespace {

// Channel 0 of every pixel of an image whose pixels only the cursor reaches
// (plug-in kinds).
std::vector<double> Channel0ThroughCursor(Zel::Image& image) {
    // One double per pixel: only channel 0 is read through PixelAt, so the vector has LinearSize
    // entries whatever the channel count.
    std::vector<double> values(image.LinearSize());
    for (unsigned i = 0; i < values.size(); ++i) image.PixelAt(i).GetAt(0, &values[i]);
    return values;
}

// fn(elements) with the image's typed elements (channel 0 at i * channels);
// kinds without a typed buffer come as doubles, one per pixel.
template <class Fn>
void WithElements(Zel::Image& image, Fn fn) {
    // Bool images share the byte branch, so the callback sees one byte per element. In the default
    // branch the vector lives only for the call to fn, so fn must not keep the pointer.
    Zel::ContainerOfPixel& pixels = image.PixelContainer();
    switch (image.PixelType()) {
        case Zel::eByte:
        case Zel::eBool: fn(static_cast<const std::uint8_t*>(pixels.Bytes())); return;
        case Zel::eInteger: fn(static_cast<const int*>(pixels.Ints())); return;
        case Zel::eReal: fn(static_cast<const float*>(pixels.Reals())); return;
        default: {
            const std::vector<double> values = Channel0ThroughCursor(image);
            fn(values.data());
        }
    }
}

// The stride that matches WithElements. Typed buffers interleave ChannelPerPixel elements per
// pixel, while the double copy has one per pixel. A 3-channel byte image gives 3, a plug-in kind
// gives 1.
std::size_t StrideOf(Zel::Image& image) {
    const bool typed = image.PixelType() == Zel::eByte || image.PixelType() == Zel::eBool ||
                       image.PixelType() == Zel::eInteger || image.PixelType() == Zel::eReal;
    return typed ? image.ChannelPerPixel() : 1;
}

template <class T>
void NormalizeElements(T* data, std::size_t count) {
    // Null buffers and empty images return before any Vector is built. The Vector then works on
    // the caller's own elements through UseExternalBuffer, so the image's pixels change in place.
    if (!data || count == 0) return;
    MathLibrary::Vector<T> vector;
    vector.UseExternalBuffer(static_cast<unsigned>(count), data);
    vector.Normalize();
}

}  // namespace

// ---------------------------------------------------------------- VectorsMagnitude

VectorsMagnitude::VectorsMagnitude() {
    Name() = "VectorsMagnitude";
    ProcessorShared::CreateNamedPorts(*this, {"x_vec", "y_vec"}, {">real"});
}

bool VectorsMagnitude::ProcessCode() {
    Zel::Image* x = InputPortNumber(0)->Pop();
    Zel::Image* y = InputPortNumber(1)->Pop();
    auto result = std::make_unique<Zel::RealImage>();
    // Magnitudes fill every pixel; a refused pair gives zeros.
    const bool fits = x->ChannelPerPixel() == 1 && y->ChannelPerPixel() == 1 &&
                      std::uint64_t(x->Width()) * x->Height() == std::uint64_t(y->Width()) * y->Height();
    // The size check multiplies in 64 bits, so a large product cannot wrap. An x of 4 x 3 and a y
    // of 6 x 2 both count 12 pixels and pass, and the result takes x's shape.
    if (fits)
        result->AllocateForOverwrite(x->Width(), x->Height(), false);
    else
        result->Allocate(x->Width(), x->Height());
    // The checks run in this order so the trace names the first failing input; every branch still
    // reaches the push below.
    if (x->ChannelPerPixel() != 1) {
        Debug::Trace("VectorOperatorProcessor::VectorsMagnitude x_vec's pixel format is more one channel per pixel");
    } else if (y->ChannelPerPixel() != 1) {
        Debug::Trace("VectorOperatorProcessor::VectorsMagnitude y_vec's pixel format is more one channel per pixel");
    } else if (std::uint64_t(x->Width()) * x->Height() != std::uint64_t(y->Width()) * y->Height()) {
        Debug::Trace("VectorOperatorProcessor::VectorsMagnitude x_vec and x_vec, size is not equal");
    } else if (float* out = result->PixelContainer().Reals()) {
        // n comes from x alone. The check above made y's pixel count equal, so ys[i] stays in
        // range.
        const std::size_t n = std::size_t(x->Width()) * x->Height();
        // The nested calls instantiate the loop for each pair of element types, such as byte x
        // with real y. Both elements are widened to double before squaring, so x = 3 and y = 4
        // give 5 with no int overflow.
        WithElements(*x, [&](auto xs) {
            WithElements(*y, [&](auto ys) {
                for (std::size_t i = 0; i < n; ++i) {
                    const double a = xs[i], b = ys[i];
                    out[i] = static_cast<float>(std::sqrt(a * a + b * b));
                }
            });
        });
    }
    // The result goes to the port first; both popped inputs are then deleted.
    OutputPortNumber(0)->Push(result.release());
    DeleteImage(x);
    DeleteImage(y);
    return true;
}

// ---------------------------------------------------------------- Integral

Integral::Integral() {
    Name() = "Integral";
    ProcessorShared::CreateNamedPorts(*this, {">>"}, {"real"});
}

float Integral::I(int x, int y) const {
    // Gives 0 outside the image on any side. It also gives 0 outside ProcessCode, because
    // m_pResultPixels is null then. Inside, the index is row-major: y * width + x.
    if (x < 0 || y < 0 || !m_pResultPixels || x >= m_iWidth || y >= m_iHeight) return 0.0f;
    return m_pResultPixels[std::size_t(y) * std::size_t(m_iWidth) + std::size_t(x)];
}

float Integral::F(int x, int y) {
    // Reads through PixelAt rather than the typed buffer, so any pixel kind works. Gives 0 when no
    // input is bound or (x, y) is outside.
    if (!m_pInput || x < 0 || y < 0 || x >= m_iWidth || y >= m_iHeight) return 0.0f;
    double v = 0.0;
    m_pInput->PixelAt(unsigned(x), unsigned(y)).GetAt(0, &v);
    return static_cast<float>(v);
}

bool Integral::ProcessCode() {
    Zel::Image* image = InputPortNumber(0)->Pop();
    // Multi-channel images go on to the output rather than being deleted. The method returns
    // before any member is set.
    if (image->ChannelPerPixel() > 1) {
        Debug::Trace("VectorOperatorProcessor::Integral can only process 1 channel per pixel image");
        OutputPortNumber(0)->Push(image);
        return true;
    }
    auto result = std::make_unique<Zel::RealImage>();
    // The summed areas fill every pixel.
    result->AllocateForOverwrite(image->Width(), image->Height(), false);
    m_pInput = image;
    m_pResult = result.get();
    m_iWidth = static_cast<int>(result->Width());
    m_iHeight = static_cast<int>(result->Height());
    m_pResultPixels = result->PixelContainer().Reals();
    // A null Reals buffer skips the sum and pushes the result as allocated.
    if (m_pResultPixels)
        WithElements(*image, [&](auto pixels) {
            // Plug-in kinds arrive as one double per pixel. They are copied into floats so that
            // the float overload of IntegralOf runs with stride 1.
            if constexpr (std::is_same<decltype(pixels), const double*>::value) {
                // Read as doubles, summed as floats.
                std::vector<float> values(pixels, pixels + std::size_t(m_iWidth) * std::size_t(m_iHeight));
                IntegralOf(values.data(), 1, m_iWidth, m_iHeight, m_pResultPixels);
            } else {
                IntegralOf(pixels, StrideOf(*image), m_iWidth, m_iHeight, m_pResultPixels);
            }
        });
    m_pInput = nullptr;
    m_pResult = nullptr;
    m_pResultPixels = nullptr;
    m_iWidth = m_iHeight = 0;
    // The input is deleted only after the members stop pointing at it.
    DeleteImage(image);
    OutputPortNumber(0)->Push(result.release());
    return true;
}

// ---------------------------------------------------------------- GaussianSmooth

GaussianSmooth::GaussianSmooth() {
    Name() = "GaussianSmooth";
    ProcessorShared::CreateNamedPorts(*this, {"grayscale"}, {">>(int)"});
}

bool GaussianSmooth::ProcessCode() {
    Zel::GrayScaleImage* gray = InputPortNumber(0)->PopImageOfType<Zel::GrayScaleImage>();
    auto result = std::make_unique<Zel::IntegerImage>();
    // Allocate's cleared integers matter because DoSmooth writes only inside the two-pixel border.
    // The border, and all of an image under 5 pixels wide or high, stays 0. On a failed allocation
    // the result is still pushed.
    if (result->Allocate(gray->Width(), gray->Height()) && result->PixelContainer().Ints())
        DoSmooth(gray->PixelContainer().Bytes(), result->PixelContainer().Ints(), static_cast<int>(gray->Width()),
                 static_cast<int>(gray->Height()));
    DeleteImage(gray);
    OutputPortNumber(0)->Push(result.release());
    return true;
}

// ---------------------------------------------------------------- Normalize

Normalize::Normalize() {
    Name() = "Normalize";
    ProcessorShared::CreateNamedPorts(*this, {">"}, {">"});
}

bool Normalize::ProcessCode() {
    Zel::Image* image = InputPortNumber(0)->Pop();
    // Multi-channel images are pushed on unchanged with only a trace.
    if (image->ChannelPerPixel() > 1) {
        Debug::Trace("VectorOperatorProcessor::Normalize can't process multi channel image");
    } else {
        // An all-zero image has no norm and stays as it is.
        Zel::ContainerOfPixel& pixels = image->PixelContainer();
        // n counts pixels; with the single channel checked above it is also the element count of
        // the typed buffer.
        const std::size_t n = image->LinearSize();
        // Bool images normalise as bytes. Other pixel kinds reach the push unchanged.
        switch (image->PixelType()) {
            case Zel::eByte:
            case Zel::eBool: NormalizeElements(pixels.Bytes(), n); break;
            case Zel::eInteger: NormalizeElements(pixels.Ints(), n); break;
            case Zel::eReal: NormalizeElements(pixels.Reals(), n); break;
            default: break;
        }
    }
    OutputPortNumber(0)->Push(image);
    return true;
}

// ---------------------------------------------------------------- 3 x 3 reducers

Reducer3x3::Reducer3x3(const char* name, Reduction reduction) : m_Reduction(reduction) {
    Name() = name;
    // This size must stay 3, or the check in ProcessImage sends every image down the base's
    // per-pixel path.
    SetNeighborSize(3);
    VisualRepresentation().Setup(this, false);
}

void Reducer3x3::ProcessImage(Zel::Image& in, Zel::RealImage& out) {
    const Zel::TypeOfPixel type = in.PixelType();
    const bool typed = type == Zel::eByte || type == Zel::eBool || type == Zel::eInteger || type == Zel::eReal;
    // Plug-in kinds and any neighbour size other than 3 go through the base, which calls
    // ProcessNeightbor pixel by pixel.
    if (!typed || NeighborSize() != 3) {
        Zel::NeighborhoodProcessor::ProcessImage(in, out);
        return;
    }
    // out is resized only when its shape differs. A failed Allocate leaves the sizes unequal, and
    // the next test catches it.
    if (out.Width() != in.Width() || out.Height() != in.Height()) out.Allocate(in.Width(), in.Height());
    float* result = out.PixelContainer().Reals();
    if (out.Width() != in.Width() || out.Height() != in.Height() || in.ChannelPerPixel() == 0 || !result) {
        // Every pixel is written: out may come uncleared.
        if (result) std::fill(result, result + out.PixelContainer().RealCount(), 0.0f);
        return;
    }
    const int width = static_cast<int>(in.Width()), height = static_cast<int>(in.Height());
    // Untyped kinds returned above, so the double branch is never taken, but the lambda must still
    // compile for it. Stride is the channel count, and only channel 0 is reduced.
    WithElements(in, [&](auto pixels) {
        if constexpr (!std::is_same<decltype(pixels), const double*>::value)
            Reduce3x3(m_Reduction, pixels, in.ChannelPerPixel(), width, height, result);
    });
}

Mean3x3::Mean3x3() : Reducer3x3("Mean3x3", Reduction::eMean) {}

float Mean3x3::ProcessNeightbor(Zel::NeighborVector& neighbors) {
    const unsigned n = neighbors.Size();
    // An empty neighbourhood gives 0 instead of dividing by zero; nine values summing to 45 give
    // 5.
    if (n == 0) return 0.0f;
    float sum = 0.0f;
    for (unsigned i = 0; i < n; ++i) sum += neighbors.At(i);
    return sum / static_cast<float>(n);
}

Medien3x3::Medien3x3() : Reducer3x3("Medien3x3", Reduction::eMedian) {}

float Medien3x3::ProcessNeightbor(Zel::NeighborVector& neighbors) {
    const unsigned n = neighbors.Size();
    if (n == 0) return 0.0f;
    std::vector<float> values(n);
    for (unsigned i = 0; i < n; ++i) values[i] = neighbors.At(i);
    // nth_element puts the value of rank n / 2 where sorting would put it. For the nine values 3,
    // 1, 4, 1, 5, 9, 2, 6, 5 that is index 4, value 4. For even n it is the upper of the two
    // middle values.
    std::nth_element(values.begin(), values.begin() + n / 2, values.end());
    return values[n / 2];
}

Sum3x3::Sum3x3() : Reducer3x3("Sum3x3", Reduction::eSum) {}

float Sum3x3::ProcessNeightbor(Zel::NeighborVector& neighbors) {
    // An empty neighbourhood sums to 0, so no size test is needed here.
    float sum = 0.0f;
    for (unsigned i = 0; i < neighbors.Size(); ++i) sum += neighbors.At(i);
    return sum;
}

Max3x3::Max3x3() : Reducer3x3("Max3x3", Reduction::eMax) {}

float Max3x3::ProcessNeightbor(Zel::NeighborVector& neighbors) {
    // The size is tested first so MaxElementIndex is never asked of an empty vector.
    return neighbors.Size() ? neighbors.At(neighbors.MaxElementIndex()) : 0.0f;
}

Min3x3::Min3x3() : Reducer3x3("Min3x3", Reduction::eMin) {}

float Min3x3::ProcessNeightbor(Zel::NeighborVector& neighbors) {
    // The size is tested first so MinElementIndex is never asked of an empty vector; an empty one
    // gives 0.
    return neighbors.Size() ? neighbors.At(neighbors.MinElementIndex()) : 0.0f;
}

}  // namespace VectorOperatorProcessor

ZEL_MODULE_EXPORT bool ZelLibraryStart(Zel::FactoryOfProcessor& factory) {
    using namespace VectorOperatorProcessor;
    // Names the library and adds one prototype of each of the nine processors, then reports
    // success.
    factory.SetName("Galmond");
    factory.AddPrototype(new VectorsMagnitude);
    factory.AddPrototype(new Integral);
    factory.AddPrototype(new GaussianSmooth);
    factory.AddPrototype(new Normalize);
    factory.AddPrototype(new Mean3x3);
    factory.AddPrototype(new Medien3x3);
    factory.AddPrototype(new Sum3x3);
    factory.AddPrototype(new Max3x3);
    factory.AddPrototype(new Min3x3);
    return true;
}

// The module keeps no state of its own, so there is nothing to release.
ZEL_MODULE_EXPORT void ZelLibraryStop() {}
