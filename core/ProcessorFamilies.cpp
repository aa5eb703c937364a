/*
 * Base processor families: each constructor names the processor and makes its ports, and each
 * ProcessCode pops images from the input ports, hands them to a hook (ProcessImage, Produce,
 * Consume or ProcessNeightbor) and pushes the results. Every image that is popped is either pushed
 * on or deleted, so none is left unowned. The neighborhood family stores the image being processed
 * in m_pImage only while ProcessImage runs; Pixel and FillNeighborVectorAt read it from there, and
 * the window buffer is sized by SetNeighborSize.
 */
#include "ProcessorFamilies.h"

#include <algorithm>

#include "Debug.h"

namespace Zel {

// A negative count read from the archive becomes 0, which ImageConsumer::Create turns into one
// port.
unsigned ReadPortCount(StorageLibrary::ArchiveReader& ar, const char* key) {
    int n = 0;
    ar.Read(key, n);
    return n < 0 ? 0u : static_cast<unsigned>(n);
}

// ---------------------------------------------------------------- InPlaceProcessor

InPlaceProcessor::InPlaceProcessor() {
    Name() = "InPlaceProcessor";
    Create(1, 1, false);
}

// Returns false when the input port is empty, meaning no work was done in this cycle.
bool InPlaceProcessor::ProcessCode() {
    Image* image = InputPortNumber(0)->Pop();
    if (!image) return false;
    ProcessImage(image);
    OutputPortNumber(0)->Push(image);
    return true;
}

// ---------------------------------------------------------------- OutOfPlaceProcessor

OutOfPlaceProcessor::OutOfPlaceProcessor() {
    Name() = "OutOfPlaceProcessor";
    Create(1, 2, false);
    OutputPortNumber(0)->SetName("Original");
    OutputPortNumber(1)->SetName("Result");
}

// The original goes out on port 0 and the result on port 1, with the original's metadata copied
// onto the result.
bool OutOfPlaceProcessor::ProcessCode() {
    Image* image = InputPortNumber(0)->Pop();
    if (!image) return false;
    Image* result = ProcessImage(image);
    // The result must be a new image: the input itself would be pushed twice.
    if (result == image) result = image->Clone(nullptr);
    if (result) result->MetaDataContainer().Copy(image->MetaDataContainer());
    OutputPortNumber(0)->Push(image);
    OutputPortNumber(1)->Push(result);
    return true;
}

// ---------------------------------------------------------------- BinaryOperatorProcessor

BinaryOperatorProcessor::BinaryOperatorProcessor() {
    Name() = "BinaryOperatorProcessor";
    Create(2, 1, false);
    InputPortNumber(0)->SetName("Lhs");
    InputPortNumber(1)->SetName("Rhs");
    OutputPortNumber(0)->SetName(">");
}

// typeid compares the images' dynamic types. Sizes are compared as pixel counts in 64 bits so
// width times height cannot overflow; for example 3x4 and 2x6 both give 12 and count as the same
// size. On a mismatch, lhs goes on carrying the overlay message and rhs is deleted.
bool BinaryOperatorProcessor::ProcessCode() {
    Image* lhs = InputPortNumber(0)->Pop();
    Image* rhs = InputPortNumber(1)->Pop();
    const char* mismatch = nullptr;
    if (typeid(*lhs) != typeid(*rhs))
        mismatch = "is not the same type";
    else if (std::uint64_t(lhs->Width()) * lhs->Height() != std::uint64_t(rhs->Width()) * rhs->Height())
        mismatch = "is not the same size";
    if (mismatch) {
        lhs->Overlay().DrawText(0, 0, "LhsImage and RhsImage");
        lhs->Overlay().DrawText(0, 10, mismatch);
        DeleteImage(rhs);
        OutputPortNumber(0)->Push(lhs);
        return true;
    }
    Image* result = ProcessImage(lhs, rhs);
    // The result may be lhs, rhs or a new image; only an input that is not passed on is deleted.
    if (result != lhs) DeleteImage(lhs);
    if (result != rhs) DeleteImage(rhs);
    OutputPortNumber(0)->Push(result);
    return true;
}

// ---------------------------------------------------------------- ImageProducer

ImageProducer::ImageProducer() {
    Name() = "ImageProducer";
    Create(0, 1, false);
}

// Counts as a finished cycle even when Produce gives nothing; in that case nothing is pushed.
bool ImageProducer::ProcessCode() {
    Image* image = Produce();
    if (image) OutputPortNumber(0)->Push(image);
    return true;
}

// ---------------------------------------------------------------- ImageConsumer

ImageConsumer::ImageConsumer() { Name() = "ImageConsumer"; }

bool ImageConsumer::ProcessCode() {
    const unsigned n = NumberOfInput();
    for (unsigned i = 0; i < n; ++i) {
        Image* image = InputPortNumber(i)->Pop();
        if (!image) continue;
        // The port number is stamped on the image so Consume can tell which input it came from.
        ReleaseImage(image);  // Consume owns it from here on
        image->SetIoPortNo(static_cast<int>(i));
        Consume(image);
    }
    return true;
}

// Refused while running. Zero becomes 1, and values above kMaxPortCount are clamped with a trace.
// Links are cut only when a pipeline owns the processor, before the old ports are destroyed.
bool ImageConsumer::Create(unsigned n) {
    if (IsBusy()) {
        Debug::Trace("bool Zel::ImageConsumer::Create(unsigned int n) cannot perform while running, at %s", Name().c_str());
        return false;
    }
    if (n == 0) n = 1;
    if (n > kMaxPortCount) {
        Debug::Trace("bool Zel::ImageConsumer::Create(unsigned int n) n == %u is more than %u, at %s", n, kMaxPortCount,
                     Name().c_str());
        n = kMaxPortCount;
    }
    if (Owner()) DisconnectAllLinks();  // the pipeline's links must not outlive the ports
    Destroy();
    return Processor::Create(n, 0, true);
}

bool ImageConsumer::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    // The port count is written ahead of the base data so ReadSelf can rebuild the ports first.
    ar.Write("NumberOfInputPorts", NumberOfInput());
    return Processor::WriteSelf(ar);
}

bool ImageConsumer::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    // The ports are rebuilt with the saved count before the base class reads the rest of the
    // archive.
    Create(ReadPortCount(ar, "NumberOfInputPorts"));
    return Processor::ReadSelf(ar);
}

// ---------------------------------------------------------------- NeighborhoodProcessor

NeighborhoodProcessor::NeighborhoodProcessor() : m_iNeighborSize(0), m_pImage(nullptr) {
    Name() = "NeighborhoodProcessor";
    SetNeighborSize(3);
}

NeighborhoodProcessor::~NeighborhoodProcessor() { m_Neighbors.SetSize(0); }

// An even size is raised by one (4 becomes 5), then clamped to 1..kMaxNeighborSize; for example -2
// becomes -1 and then 1. The direct pointer m_pNeighborData is kept only when the buffer has n
// contiguous floats with stride 1; otherwise writes go through At(k).
void NeighborhoodProcessor::SetNeighborSize(int size) {
    if (size % 2 == 0) {
        Debug::Trace(
            "Zel::NeighborhoodProcessor::SetNeighborSize(s), s is not odd number,\nonly odd number of neighbor size is "
            "support, s++ is executed");
        ++size;
    }
    if (size < 1 || size > kMaxNeighborSize) {
        Debug::Trace("Zel::NeighborhoodProcessor::SetNeighborSize(s), s == %d is out of range 1 to %d", size,
                     kMaxNeighborSize);
        size = std::clamp(size, 1, kMaxNeighborSize);
    }
    m_iNeighborSize = size;
    const unsigned n = static_cast<unsigned>(size * size);
    m_Neighbors.SetSize(n);
    float* base = nullptr;
    size_t stride = 0;
    m_pNeighborData = (m_Neighbors.Size() == n && m_Neighbors.Span(base, stride) && stride == 1) ? base : nullptr;
}

namespace {

// Channel 0 of (x, y), read straight from the typed buffer; the position is
// inside the image.
inline float Channel0(Image& image, unsigned x, unsigned y) {
    // Row-major and interleaved: in a 4-wide image with 3 channels, (1,2) gives (2*4+1)*3 = 27.
    // Pixel types not listed fall back to PixelAt.
    const std::size_t index = (std::size_t(y) * image.Width() + x) * image.ChannelPerPixel();
    ContainerOfPixel& pixels = image.PixelContainer();
    switch (image.PixelType()) {
        case eByte:
        case eBool:
            return pixels.Bytes()[index];
        case eInteger:
            return static_cast<float>(pixels.Ints()[index]);
        case eReal:
            return pixels.Reals()[index];
        default: {
            double v = 0;
            image.PixelAt(x, y).GetAt(0, &v);
            return static_cast<float>(v);
        }
    }
}

// A new real image of the input's size, filled by the processor; not leaked
// when the processor throws.
RealImage* NeighborhoodResult(NeighborhoodProcessor& p, Image& image) {
    RealImage* out = new RealImage;
    // ProcessImage writes every pixel.
    out->AllocateForOverwrite(image.Width(), image.Height(), false);
    try {
        p.ProcessImage(image, *out);
    } catch (...) {
        delete out;
        throw;
    }
    return out;
}

}  // namespace

float NeighborhoodProcessor::Pixel(int x, int y) {
    // Positions outside the image read as 0, so the window is zero-padded at the borders.
    if (!m_pImage || x < 0 || y < 0 || unsigned(x) >= m_pImage->Width() || unsigned(y) >= m_pImage->Height()) return 0.0f;
    return Channel0(*m_pImage, unsigned(x), unsigned(y));
}

void NeighborhoodProcessor::FillNeighborVectorAt(int x, int y) {
    // The window is read row by row into index k. With size 3 at (0,0), five of the nine positions
    // lie outside the image and read as 0.
    const int h = m_iNeighborSize / 2;
    unsigned k = 0;
    for (int yy = y - h; yy <= y + h; ++yy)
        for (int xx = x - h; xx <= x + h; ++xx, ++k) {
            const float v = Pixel(xx, yy);
            if (m_pNeighborData)
                m_pNeighborData[k] = v;
            else
                m_Neighbors.At(k) = v;
        }
}

void NeighborhoodProcessor::ProcessImage(Image& in, RealImage& out) {
    // m_pImage is valid only during this call and is reset on both exits.
    m_pImage = &in;
    if (out.Width() != in.Width() || out.Height() != in.Height()) out.Allocate(in.Width(), in.Height());
    // The sizes still differing after Allocate means allocation failed; that case, like an image
    // with no channels, gives an all-zero result.
    if (out.Width() != in.Width() || out.Height() != in.Height() || in.ChannelPerPixel() == 0) {
        // Nothing to compute from: zeros, never what the block held.
        if (float* p = out.PixelContainer().Reals()) std::fill(p, p + out.PixelContainer().RealCount(), 0.0f);
        m_pImage = nullptr;
        return;
    }
    float* target = out.PixelContainer().Reals();
    const unsigned width = in.Width();
    const unsigned height = in.Height();
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            FillNeighborVectorAt(int(x), int(y));
            // One real value per pixel, computed by the hook from the filled window.
            target[std::size_t(y) * width + x] = ProcessNeightbor(m_Neighbors);
        }
    m_pImage = nullptr;
}

InPlaceNeighborhoodProcessor::InPlaceNeighborhoodProcessor() {
    Create(1, 1, true);
    OutputPortNumber(0)->SetName("real");
}

// The input is deleted and only the new real image is pushed.
bool InPlaceNeighborhoodProcessor::ProcessCode() {
    Image* image = InputPortNumber(0)->Pop();
    if (!image) return false;
    RealImage* out = NeighborhoodResult(*this, *image);
    DeleteImage(image);
    OutputPortNumber(0)->Push(out);
    return true;
}

OutOfPlaceNeighborhoodProcessor::OutOfPlaceNeighborhoodProcessor() {
    Create(1, 2, true);
    OutputPortNumber(0)->SetName(">>");
    OutputPortNumber(1)->SetName("real");
}

// The input goes on unchanged on port 0 and the real result on port 1.
bool OutOfPlaceNeighborhoodProcessor::ProcessCode() {
    Image* image = InputPortNumber(0)->Pop();
    if (!image) return false;
    RealImage* out = NeighborhoodResult(*this, *image);
    OutputPortNumber(0)->Push(image);
    OutputPortNumber(1)->Push(out);
    return true;
}

}  // namespace Zel
