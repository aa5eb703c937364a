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
// lies wholly inside the image; there every mask position is inside, so the
// rows are walked without bounds checks.
Zel::Image* Morph(Zel::Image* image, Zel::Image* mask, bool erode) {
    if (!image || !mask || !OneBytePerPixel(*image) || !OneBytePerPixel(*mask)) return nullptr;
    std::unique_ptr<Zel::Image> result(new Zel::BinaryImage);
    if (!result->Allocate(image->Width(), image->Height())) return nullptr;
    const std::int64_t w = image->Width(), h = image->Height();
    const std::int64_t mw = mask->Width(), mh = mask->Height();
    const std::int64_t rx = mw / 2, ry = mh / 2;
    const std::int64_t first = rx, rowLength = w - 2 * rx;
    if (rowLength <= 0 || h - 2 * ry <= 0) return result.release();

    // Offsets, relative to the centre, of the mask's set elements.
    std::vector<std::ptrdiff_t> offsets;
    const unsigned char* m = mask->PixelContainer().Bytes();
    for (std::int64_t r = 0; r < mh; ++r)
        for (std::int64_t c = 0; c < mw; ++c)
            if (m[r * mw + c]) offsets.push_back(static_cast<std::ptrdiff_t>((r - ry) * w + (c - rx)));

    const unsigned char* in = image->PixelContainer().Bytes();
    unsigned char* out = result->PixelContainer().Bytes();
    const unsigned char start = erode ? 1 : 0;
    const std::size_t n = static_cast<std::size_t>(rowLength);
    for (std::int64_t y = ry; y < h - ry; ++y) {
        const std::ptrdiff_t centre = static_cast<std::ptrdiff_t>(y * w + first);
        unsigned char* row = out + centre;
        std::fill(row, row + n, start);
        for (std::ptrdiff_t offset : offsets) {
            if (erode)
                ProcessorShared::MinBytes(row, in + centre + offset, n);
            else
                ProcessorShared::MaxBytes(row, in + centre + offset, n);
        }
    }
    return result.release();
}

}  // namespace

Zel::Image* Erosion(Zel::Image* image, Zel::Image* mask) { return Morph(image, mask, true); }

Zel::Image* Dilation(Zel::Image* image, Zel::Image* mask) { return Morph(image, mask, false); }

Zel::Image* Subtract(Zel::Image* a, Zel::Image* b) {
    if (!a || !b || !OneBytePerPixel(*a) || !OneBytePerPixel(*b)) return nullptr;
    std::unique_ptr<Zel::Image> result(new Zel::BinaryImage);
    if (!result->Allocate(a->Width(), a->Height())) return nullptr;
    if (a->LinearSize() == b->LinearSize() && a->LinearSize() > 0)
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
