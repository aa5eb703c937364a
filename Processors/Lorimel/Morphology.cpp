#include "Morphology.h"

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <memory>
#include <new>
#include <typeinfo>
#include <utility>
#include <vector>

#include "ByteLoops.h"
#include "MathLibrary.h"
#include "Port.h"

namespace MorphologyFunction {
namespace Binary {

namespace {

// ---------------------------------------------------------------- loops

// Blocks of one AVX-512 register (two AVX2 ones), moved with memcpy
// (unaligned loads and stores) and never passed to functions, whose calling
// convention differs between the instruction-set copies. The helpers below
// are always inlined into the copies.
constexpr std::size_t kWidth = 64;
typedef unsigned char Block __attribute__((vector_size(kWidth)));

// Sources combined in one pass, a 3 x 3 square's nine: their pointers stay
// in registers.
constexpr std::size_t kGroup = 9;
// With more sources than a group, all passes go over one stretch of this
// many bytes before the next, so each finds what the one before wrote in
// the first-level cache.
constexpr std::size_t kStretch = 4096;

// Bytes from one kept row to the next: whole blocks, so that kept rows start
// where a cache line does.
constexpr std::size_t Stride(std::size_t n) { return (n + kWidth - 1) / kWidth * kWidth; }

template <bool kMin>
inline __attribute__((always_inline)) unsigned char Pick(unsigned char a, unsigned char b) {
    return kMin ? (a < b ? a : b) : (a > b ? a : b);
}

// out[i] = the smallest (kMin) or largest of out[i] (kFromOut) or start, and
// of sources[k][at + i] for k < K, for i < n, out starting at at. The last
// block overlaps the one before: combining a byte with the same sources
// twice leaves what once does.
template <bool kMin, bool kFromOut, std::size_t K>
inline __attribute__((always_inline)) void Group(unsigned char* __restrict out, const unsigned char* const* sources,
                                                 std::size_t at, std::size_t n, unsigned char start) {
    out += at;
    const unsigned char* s[K];
    for (std::size_t k = 0; k < K; ++k) s[k] = sources[k] + at;
    if (n < kWidth) {
        for (std::size_t i = 0; i < n; ++i) {
            unsigned char v = kFromOut ? out[i] : start;
            for (std::size_t k = 0; k < K; ++k) v = Pick<kMin>(v, s[k][i]);
            out[i] = v;
        }
        return;
    }
    const auto block = [&](std::size_t i) __attribute__((always_inline)) {
        Block v;
        if (kFromOut)
            std::memcpy(&v, out + i, kWidth);
        else
            v = Block{} + start;
        for (std::size_t k = 0; k < K; ++k) {
            Block b;
            std::memcpy(&b, s[k] + i, kWidth);
            v = kMin ? (b < v ? b : v) : (b > v ? b : v);
        }
        std::memcpy(out + i, &v, kWidth);
    };
    // Stores that straddle two cache lines cost two: after a first block
    // where out starts, they go at whole blocks of memory.
    std::size_t i = 0;
    if (const std::size_t skew = reinterpret_cast<std::uintptr_t>(out) % kWidth) {
        block(0);
        i = kWidth - skew;
    }
    for (; i + kWidth <= n; i += kWidth) block(i);
    if (i < n) block(n - kWidth);
}

// Group with k sources, 1 <= k <= K.
template <bool kMin, bool kFromOut, std::size_t K = kGroup>
inline __attribute__((always_inline)) void GroupOf(std::size_t k, unsigned char* out, const unsigned char* const* sources,
                                                   std::size_t at, std::size_t n, unsigned char start) {
    if constexpr (K > 1) {
        if (k < K) return GroupOf<kMin, kFromOut, K - 1>(k, out, sources, at, n, start);
    }
    Group<kMin, kFromOut, K>(out, sources, at, n, start);
}

// out[i] = the smallest (kMin) or largest of start and sources[j][i] for
// every j < count, for i < n. out overlaps no source.
template <bool kMin>
inline __attribute__((always_inline)) void Extreme(unsigned char* out, const unsigned char* const* sources,
                                                   std::size_t count, std::size_t n, unsigned char start) {
    if (count == 0) {
        std::memset(out, start, n);
        return;
    }
    if (count <= kGroup) return GroupOf<kMin, false>(count, out, sources, 0, n, start);
    for (std::size_t at = 0; at < n; at += kStretch) {
        const std::size_t m = std::min(kStretch, n - at);
        GroupOf<kMin, false>(kGroup, out, sources, at, m, start);
        for (std::size_t j = kGroup; j < count; j += kGroup)
            GroupOf<kMin, true>(std::min(kGroup, count - j), out, sources + j, at, m, start);
    }
}

// ---------------------------------------------------------------- erosion and dilation

// One erosion (the smallest value, from 1) or dilation (the largest, from 0)
// of in into out, both w x h: the centres (x, y) with ry <= y < h - ry and
// rx <= x < w - rx, at least one, each from the image under the mask's set
// elements. The frame around them is left to the caller.
struct Walk {
    const unsigned char* in;
    unsigned char* out;
    std::int64_t w, h;
    const unsigned char* mask;  // mw x mh, an element set when not 0
    std::int64_t mw, mh, rx, ry;
    unsigned char start;
    // Row by row: the distinct non-empty rows of the mask, as their set
    // columns, and for each mask row its distinct row (-1 when empty).
    std::vector<std::vector<std::int64_t>> distinct;
    std::vector<int> rowOf;
};

// Element by element: every mask position of the centres from the first
// computed one to the last, in storage order, lies inside the image, so the
// run between them is one sweep over the image shifted by each set element,
// frame columns included.
template <bool kMin>
inline __attribute__((always_inline)) void ByElements(const Walk& walk) {
    const std::int64_t first = walk.ry * walk.w + walk.rx;
    const std::int64_t last = (walk.h - 1 - walk.ry) * walk.w + (walk.w - 1 - walk.rx);
    std::vector<const unsigned char*> sources;
    for (std::int64_t r = 0; r < walk.mh; ++r)
        for (std::int64_t c = 0; c < walk.mw; ++c)
            if (walk.mask[r * walk.mw + c]) sources.push_back(walk.in + first + (r - walk.ry) * walk.w + (c - walk.rx));
    Extreme<kMin>(walk.out + first, sources.data(), sources.size(), static_cast<std::size_t>(last - first + 1),
                  walk.start);
}

// Row by row: the extreme along each distinct mask row is taken once per
// image row and kept in ring (mask-height rows of computed width for each
// distinct row, a Stride apart from a block's start) while centre rows need
// it; each centre row is then the extreme down the mask's rows of the kept
// ones.
template <bool kMin>
inline __attribute__((always_inline)) void ByRows(const Walk& walk, unsigned char* ring) {
    const std::int64_t w = walk.w;
    const std::size_t mh = static_cast<std::size_t>(walk.mh), n = static_cast<std::size_t>(w - 2 * walk.rx);
    std::size_t longest = 0;
    for (const auto& columns : walk.distinct) longest = std::max(longest, columns.size());
    // The mask rows that have set elements, with their distinct rows.
    std::vector<std::pair<std::size_t, std::size_t>> rows;
    for (std::size_t r = 0; r < mh; ++r)
        if (walk.rowOf[r] >= 0) rows.emplace_back(r, static_cast<std::size_t>(walk.rowOf[r]));
    std::vector<const unsigned char*> along(longest), down(rows.size());
    // Image row iy is kept in slot iy % mh of each distinct row's mh rows;
    // the slots advance one a row, without dividing.
    const auto kept = [&](std::size_t d, std::size_t slot) __attribute__((always_inline)) {
        return ring + (d * mh + slot) * Stride(n);
    };
    std::size_t newest = 0;  // the slot of the next image row taken along
    const auto takeAlong = [&](std::int64_t iy) __attribute__((always_inline)) {
        for (std::size_t d = 0; d < walk.distinct.size(); ++d) {
            const std::vector<std::int64_t>& columns = walk.distinct[d];
            for (std::size_t k = 0; k < columns.size(); ++k) along[k] = walk.in + iy * w + columns[k];
            Extreme<kMin>(kept(d, newest), along.data(), columns.size(), n, kMin ? 255 : 0);
        }
        newest = newest + 1 == mh ? 0 : newest + 1;
    };
    for (std::int64_t iy = 0; iy + 1 < walk.mh; ++iy) takeAlong(iy);
    std::size_t top = 0;  // the slot of image row y - ry, the mask's top row
    for (std::int64_t y = walk.ry; y < walk.h - walk.ry; ++y) {
        takeAlong(y - walk.ry + walk.mh - 1);
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const std::size_t slot = top + rows[k].first;
            down[k] = kept(rows[k].second, slot >= mh ? slot - mh : slot);
        }
        Extreme<kMin>(walk.out + y * w + walk.rx, down.data(), down.size(), n, walk.start);
        top = top + 1 == mh ? 0 : top + 1;
    }
}

// The instruction-set copies, an AVX-512 one too: the loops move more bytes
// than they compute on. One function each, so that each loop has the
// registers to itself.
ZEL_PIXEL_LOOP_WIDE void ErodeByElements(const Walk& walk) { ByElements<true>(walk); }
ZEL_PIXEL_LOOP_WIDE void DilateByElements(const Walk& walk) { ByElements<false>(walk); }
ZEL_PIXEL_LOOP_WIDE void ErodeByRows(const Walk& walk, unsigned char* ring) { ByRows<true>(walk, ring); }
ZEL_PIXEL_LOOP_WIDE void DilateByRows(const Walk& walk, unsigned char* ring) { ByRows<false>(walk, ring); }

// Bytes of kept rows, and distinct mask rows, beyond which the mask is
// walked element by element.
constexpr std::size_t kRingBudget = 512 * 1024;
constexpr std::size_t kMostDistinct = 32;

bool OneBytePerPixel(Zel::Image& image) {
    return (image.PixelType() == Zel::eBool || image.PixelType() == Zel::eByte) && image.ChannelPerPixel() == 1 &&
           image.PixelContainer().ByteCount() >= image.LinearSize();
}

// Erosion (min from 1) or dilation (max from 0) over the centres whose mask
// lies wholly inside the image; the frame around them is 0.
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

    Walk walk{image.PixelContainer().Bytes(), result, w, h, mask.PixelContainer().Bytes(), mw, mh, rx, ry,
              static_cast<unsigned char>(erode ? 1 : 0), {}, std::vector<int>(static_cast<std::size_t>(mh), -1)};
    // Values read per centre element by element (one per set element) and
    // row by row (along each distinct row, then down the rows), while the
    // distinct rows are few.
    const unsigned char* m = walk.mask;
    const auto sameRow = [&](std::int64_t a, std::int64_t b) {
        for (std::int64_t c = 0; c < mw; ++c)
            if ((m[a * mw + c] != 0) != (m[b * mw + c] != 0)) return false;
        return true;
    };
    std::vector<std::int64_t> firstOf;  // the first mask row of each distinct row
    std::size_t set = 0, byRows = 0;
    bool fewDistinct = true;
    for (std::int64_t r = 0; r < mh; ++r) {
        const std::size_t count = static_cast<std::size_t>(mw - std::count(m + r * mw, m + (r + 1) * mw, 0));
        if (count == 0) continue;
        set += count;
        ++byRows;
        if (!fewDistinct) continue;
        std::size_t d = 0;
        while (d < firstOf.size() && !sameRow(firstOf[d], r)) ++d;
        if (d == firstOf.size()) {
            if (d == kMostDistinct) {
                fewDistinct = false;
                continue;
            }
            firstOf.push_back(r);
            byRows += count + 1;
        }
        walk.rowOf[static_cast<std::size_t>(r)] = static_cast<int>(d);
    }

    // Row by row when that costs less, its rows hold a block or more and
    // the rows it keeps fit the budget (else, or without the memory,
    // element by element). A value of the row-by-row walk costs about two
    // read element by element, as each kept row is written and read back;
    // each pass past the first group of elements reads and writes the
    // result again.
    const std::size_t cw = static_cast<std::size_t>(w - 2 * rx);
    const std::size_t keptRows = firstOf.size() * static_cast<std::size_t>(mh);
    const std::size_t byElements = set + (set > 0 ? 2 * ((set - 1) / kGroup) : 0);
    std::unique_ptr<unsigned char[]> ring;
    if (fewDistinct && 2 * byRows < byElements && cw >= kWidth && keptRows <= kRingBudget / Stride(cw))
        ring.reset(new (std::nothrow) unsigned char[keptRows * Stride(cw) + kWidth]);
    if (ring) {
        for (std::int64_t r : firstOf) {
            walk.distinct.emplace_back();
            for (std::int64_t c = 0; c < mw; ++c)
                if (m[r * mw + c]) walk.distinct.back().push_back(c);
        }
        const std::size_t skew = reinterpret_cast<std::uintptr_t>(ring.get()) % kWidth;
        (erode ? ErodeByRows : DilateByRows)(walk, ring.get() + (skew ? kWidth - skew : 0));
    } else {
        (erode ? ErodeByElements : DilateByElements)(walk);
    }

    const std::int64_t first = ry * w + rx, last = (h - 1 - ry) * w + (w - 1 - rx);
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
