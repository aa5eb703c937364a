#include "Morphology.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

#include "ByteLoops.h"
#include "Port.h"

namespace MorphologyFunction {
namespace Binary {

namespace {

bool OneBytePerPixel(Zel::Image& image) {
    return (image.PixelType() == Zel::eBool || image.PixelType() == Zel::eByte) && image.ChannelPerPixel() == 1 &&
           image.PixelContainer().ByteCount() >= image.LinearSize();
}

// Erosion (min from 1) or dilation (max from 0) over the centres whose mask
// lies wholly inside the image; the frame around them is 0. Every mask
// position of the centres from the first computed one to the last, in
// storage order, lies inside the image, so that run is computed in one sweep
// and the frame columns it crosses are cleared afterwards.
bool MorphInto(Zel::Image& image, Zel::Image& mask, Zel::Image& out, bool erode) {
    if (!OneBytePerPixel(image) || !OneBytePerPixel(mask) || !OneBytePerPixel(out) ||
        out.Width() != image.Width() || out.Height() != image.Height())
        return false;
    const std::int64_t w = image.Width(), h = image.Height();
    const std::int64_t mw = mask.Width(), mh = mask.Height();
    const std::int64_t rx = mw / 2, ry = mh / 2;
    unsigned char* result = out.PixelContainer().Bytes();
    if (w - 2 * rx <= 0 || h - 2 * ry <= 0) {
        if (w * h > 0) std::fill(result, result + w * h, 0);
        return true;
    }

    // Offsets, relative to the centre, of the mask's set elements.
    std::vector<std::ptrdiff_t> offsets;
    const unsigned char* m = mask.PixelContainer().Bytes();
    for (std::int64_t r = 0; r < mh; ++r)
        for (std::int64_t c = 0; c < mw; ++c)
            if (m[r * mw + c]) offsets.push_back(static_cast<std::ptrdiff_t>((r - ry) * w + (c - rx)));

    const unsigned char* in = image.PixelContainer().Bytes();
    const std::int64_t first = ry * w + rx, last = (h - 1 - ry) * w + (w - 1 - rx);
    const std::size_t n = static_cast<std::size_t>(last - first + 1);
    if (erode)
        ProcessorShared::MinOfShifted(result + first, in + first, offsets.data(), offsets.size(), n, 1);
    else
        ProcessorShared::MaxOfShifted(result + first, in + first, offsets.data(), offsets.size(), n, 0);
    std::fill(result, result + first, 0);
    std::fill(result + last + 1, result + w * h, 0);
    if (rx > 0)
        for (std::int64_t y = ry; y < h - 1 - ry; ++y) std::fill(result + y * w + w - rx, result + (y + 1) * w + rx, 0);
    return true;
}

Zel::Image* Morph(Zel::Image* image, Zel::Image* mask, bool erode) {
    if (!image || !mask) return nullptr;
    std::unique_ptr<Zel::Image> result(new Zel::BinaryImage);
    // MorphInto writes every pixel, the frame too, or the result is dropped.
    if (!result->AllocateForOverwrite(image->Width(), image->Height(), false)) return nullptr;
    return MorphInto(*image, *mask, *result, erode) ? result.release() : nullptr;
}

}  // namespace

Zel::Image* Erosion(Zel::Image* image, Zel::Image* mask) { return Morph(image, mask, true); }

Zel::Image* Dilation(Zel::Image* image, Zel::Image* mask) { return Morph(image, mask, false); }

bool ErosionInto(Zel::Image& image, Zel::Image& mask, Zel::Image& out) { return MorphInto(image, mask, out, true); }

bool DilationInto(Zel::Image& image, Zel::Image& mask, Zel::Image& out) { return MorphInto(image, mask, out, false); }

Zel::Image* Subtract(Zel::Image* a, Zel::Image* b) {
    if (!a || !b || !OneBytePerPixel(*a) || !OneBytePerPixel(*b)) return nullptr;
    std::unique_ptr<Zel::Image> result(new Zel::BinaryImage);
    const bool same = a->LinearSize() == b->LinearSize() && a->LinearSize() > 0;
    if (!(same ? result->AllocateForOverwrite(a->Width(), a->Height(), false) : result->Allocate(a->Width(), a->Height())))
        return nullptr;
    if (same)
        ProcessorShared::AbsDiffBytes(a->PixelContainer().Bytes(), b->PixelContainer().Bytes(),
                                      result->PixelContainer().Bytes(), a->LinearSize());
    return result.release();
}

}  // namespace Binary
}  // namespace MorphologyFunction

namespace MorphologyProcessor {

namespace Binary = MorphologyFunction::Binary;

// ---------------------------------------------------------------- Operator

Operator::Operator() {
    Name() = "MorphologyProcessor-Operator";
    Create(2, 1, false);
    InputPortNumber(0)->SetName("Image");
    InputPortNumber(1)->SetName("Mask");
    OutputPortNumber(0)->SetName(">");
}

void Operator::Refuse(Zel::Image& image, const char* first, const char* second) {
    image.Overlay().DrawText(0, 0, first);
    image.Overlay().DrawText(0, 10, second);
}

bool Operator::ProcessCode() {
    Zel::Image* image = InputPortNumber(0)->Pop();
    Zel::Image* mask = InputPortNumber(1)->Pop();
    const char* refused = nullptr;
    const char* reason = "is not the same type";
    if (!m_pPrototype) {
        refused = "Prototype Image";
        reason = "is not Setted";
    } else if (typeid(*mask) != typeid(*m_pPrototype)) {
        refused = "MaskImage and PrototypeImage";
    } else if (typeid(*image) != typeid(*m_pPrototype)) {
        refused = "InputImage and PrototypeImage";
    }
    if (refused) {
        Refuse(*image, refused, reason);
        DeleteImage(mask);
        OutputPortNumber(0)->Push(image);
        return true;
    }
    Zel::Image* result = ProcessImage(image, mask);
    if (result != image) DeleteImage(image);
    if (result != mask) DeleteImage(mask);
    OutputPortNumber(0)->Push(result);
    return true;
}

BinaryOperator::BinaryOperator(const char* name) {
    Name() = name;
    SetPrototypeImage(&m_Prototype);
    VisualRepresentation().Setup(this, false);
}

// ---------------------------------------------------------------- the five operations

namespace {

// second(first(image, mask), mask), the intermediate deleted.
Zel::Image* Twice(Zel::Image* (*first)(Zel::Image*, Zel::Image*), Zel::Image* (*second)(Zel::Image*, Zel::Image*),
                  Zel::Image* image, Zel::Image* mask) {
    std::unique_ptr<Zel::Image> between(first(image, mask));
    return between ? second(between.get(), mask) : nullptr;
}

}  // namespace

Zel::Image* BinaryDilation::ProcessImage(Zel::Image* image, Zel::Image* mask) { return Binary::Dilation(image, mask); }

Zel::Image* BinaryErosion::ProcessImage(Zel::Image* image, Zel::Image* mask) { return Binary::Erosion(image, mask); }

Zel::Image* BinaryOpening::ProcessImage(Zel::Image* image, Zel::Image* mask) {
    return Twice(Binary::Erosion, Binary::Dilation, image, mask);
}

Zel::Image* BinaryClosing::ProcessImage(Zel::Image* image, Zel::Image* mask) {
    return Twice(Binary::Dilation, Binary::Erosion, image, mask);
}

Zel::Image* BinaryOutline::ProcessImage(Zel::Image* image, Zel::Image* mask) {
    std::unique_ptr<Zel::Image> eroded(Binary::Erosion(image, mask));
    return eroded ? Binary::Subtract(eroded.get(), image) : nullptr;
}

}  // namespace MorphologyProcessor
