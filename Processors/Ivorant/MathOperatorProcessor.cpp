#include "MathOperatorProcessor.h"

#include <algorithm>

namespace MathOperatorProcessor {

namespace {

// Elements the typed loop may touch: the base hands over images of one kind
// and pixel count, but a plug-in kind's storage is not ours to trust.
std::size_t Common(unsigned a, unsigned b, unsigned r) { return std::min({a, b, r}); }

}  // namespace

Binary::Binary() { Name() = "Binary"; }

Zel::Image* Binary::ProcessImage(Zel::Image* lhs, Zel::Image* rhs) {
    Zel::Image* result = lhs->New(0, 0);
    if (!result) return nullptr;
    result->Allocate(lhs->Width(), lhs->Height());
    Zel::ContainerOfPixel& a = lhs->PixelContainer();
    Zel::ContainerOfPixel& b = rhs->PixelContainer();
    Zel::ContainerOfPixel& r = result->PixelContainer();
    const Zel::TypeOfPixel type = result->PixelType();
    if (type != lhs->PixelType() || type != rhs->PixelType() || a.Type() != r.Type() || b.Type() != r.Type())
        return result;
    switch (type) {
        case Zel::eByte:
            CombineBytes(a.Bytes(), b.Bytes(), r.Bytes(), Common(a.ByteCount(), b.ByteCount(), r.ByteCount()));
            break;
        case Zel::eBool:
            CombineBools(a.Bytes(), b.Bytes(), r.Bytes(), Common(a.ByteCount(), b.ByteCount(), r.ByteCount()));
            break;
        case Zel::eInteger:
            CombineInts(a.Ints(), b.Ints(), r.Ints(), Common(a.IntCount(), b.IntCount(), r.IntCount()));
            break;
        case Zel::eReal:
            CombineReals(a.Reals(), b.Reals(), r.Reals(), Common(a.RealCount(), b.RealCount(), r.RealCount()));
            break;
        default:
            break;
    }
    return result;
}

Unary::Unary() { Name() = "Unary"; }

void Unary::ProcessImage(Zel::Image* image) {
    Zel::ContainerOfPixel& v = image->PixelContainer();
    if (v.Type() != image->PixelType()) return;
    switch (image->PixelType()) {
        case Zel::eByte:
            ApplyBytes(v.Bytes(), v.ByteCount());
            break;
        case Zel::eBool:
            ApplyBools(v.Bytes(), v.ByteCount());
            break;
        case Zel::eInteger:
            ApplyInts(v.Ints(), v.IntCount());
            break;
        case Zel::eReal:
            ApplyReals(v.Reals(), v.RealCount());
            break;
        default:
            break;
    }
}

}  // namespace MathOperatorProcessor
