/*
 * Keeps images as typed pixel buffers and turns them into display bitmaps and histograms.
 * ContainerOfPixel holds one active buffer: bytes for byte and bool pixels, ints, or floats,
 * chosen by the pixel type. Image adds width, height, channel count, an overlay of marks and
 * metadata, and builds allocation, clone, resize, embed, copy and archive reading and writing on
 * that container. Six kinds fix the pixel type and channel count in their Allocate, draw into a
 * bottom-up three-bytes-per-pixel bitmap and fill histograms. Drawing runs through OpenDisplay,
 * then DisplayBuffer::TakeRows, then one pass over the rows, painting overlay marks in the same
 * pass. AllocateForOverwrite fills new storage with a process-wide poison byte while that byte is
 * set.
 */
#include "Image.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <climits>
#include <cstring>
#include <limits>
#include <typeinfo>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Debug.h"
#include "DisplayLoops.h"
#include "Processor.h"

namespace Zel {

// ---------------------------------------------------------------- helpers

namespace {

// Access to the dependency types, kept in one place.
Graphics2D::Bitmap* BitmapOf(DisplayBuffer& b) { return b.GetBitmap(); }
unsigned char* BitmapData(Graphics2D::Bitmap* b) { return b->Data(); }
unsigned int BitmapWidth(Graphics2D::Bitmap* b) { return b->Width(); }
unsigned int BitmapHeight(Graphics2D::Bitmap* b) { return b->Height(); }
// The four rectangle accessors return the corners unordered; Clone orders them with min and max,
// so corners given swapped still select the same block.
unsigned int RectLeft(Adt::Rectangle<unsigned int>* r) { return r->TopLeft().x; }
unsigned int RectTop(Adt::Rectangle<unsigned int>* r) { return r->TopLeft().y; }
unsigned int RectRight(Adt::Rectangle<unsigned int>* r) { return r->BottomRight().x; }
unsigned int RectBottom(Adt::Rectangle<unsigned int>* r) { return r->BottomRight().y; }

// The bitmap behind a display buffer, checked against the image's size:
// row r of the image lives in memory row height - 1 - r.
struct DisplayRows {
    unsigned char* base = nullptr;
    unsigned int width = 0;
    unsigned int height = 0;
    // Rows are taken as exactly width * 3 bytes apart, with no padding between them. With height
    // 4, image row 0 is memory row 3, at base + 3 * width * 3.
    unsigned char* Row(unsigned int r) const { return base + std::size_t(height - 1 - r) * width * 3; }
    // draw(r, display row of r) for every image row, in the display's
    // address order (the bottom row first): stores that run downwards
    // through memory stream worse than a picture's whole pass costs.
    template <typename DrawRow>
    void InAddressOrder(DrawRow draw) const {
        // Counting down with r-- > 0 visits height - 1 down to 0 and runs no step for height 0,
        // with no unsigned wrap. With height 3 the calls go to Row(2), Row(1) and Row(0), so
        // memory addresses rise.
        for (unsigned int r = height; r-- > 0;) draw(r, Row(r));
    }
};

// Returns false and leaves rows untouched for an empty image, a missing bitmap or a size mismatch.
// Callers must check the result before using rows.
bool OpenDisplay(DisplayBuffer& buffer, Image& image, DisplayRows& rows) {
    if (image.LinearSize() == 0) return false;  // nothing to show
    Graphics2D::Bitmap* bitmap = BitmapOf(buffer);
    if (!bitmap || !BitmapData(bitmap) || BitmapWidth(bitmap) != image.Width() ||
        BitmapHeight(bitmap) != image.Height()) {
        Debug::Trace("void Zel::Image::Draw(Zel::DisplayBuffer&) the bitmap does not match the image size %ux%u",
                     image.Width(), image.Height());
        return false;
    }
    rows.base = BitmapData(bitmap);
    rows.width = image.Width();
    rows.height = image.Height();
    return true;
}

// Scale of value - min into 0..255 in single precision; 0 when the range is
// zero or not finite.
float ScaleOf(double mn, double mx) {
    // The range is taken in float. Values 10 to 20 give range 10 and scale 25.5. A zero, negative
    // or NaN range fails the range > 0 test, and an infinite range or an infinite quotient from a
    // tiny range also gives 0.
    float range = static_cast<float>(mx - mn);
    if (!(range > 0.0f) || !std::isfinite(range)) return 0.0f;
    float scale = 255.0f / range;
    return std::isfinite(scale) ? scale : 0.0f;
}

// trunc of a scaled offset; NaN and negatives give 0.
inline int ScaledBin(float t) { return t >= 0.0f ? (t < 65536.0f ? static_cast<int>(t) : 65535) : 0; }

// Min and max over the non-NaN elements at a stride; false when there are
// none. A NaN fails both comparisons and so never moves either bound; four
// running bounds keep the loop from waiting on one.
template <typename T>
bool MinMax(const T* p, std::size_t count, std::size_t stride, double& mn, double& mx) {
    // Integer types have no infinity, so their starting bounds are the type's max and lowest
    // values.
    const T top = std::numeric_limits<T>::has_infinity ? std::numeric_limits<T>::infinity()
                                                       : std::numeric_limits<T>::max();
    const T bottom = std::numeric_limits<T>::has_infinity ? -std::numeric_limits<T>::infinity()
                                                          : std::numeric_limits<T>::lowest();
    T lo[4] = {top, top, top, top}, hi[4] = {bottom, bottom, bottom, bottom};
    std::size_t i = 0;
    // The test i + 3 * stride < count keeps all four indices in range. With count 10 and stride 1,
    // the block runs at i = 0 and i = 4, and the tail takes 8 and 9.
    for (; i + 3 * stride < count; i += 4 * stride) {
        for (int k = 0; k < 4; ++k) {
            T v = p[i + k * stride];
            lo[k] = v < lo[k] ? v : lo[k];
            hi[k] = v > hi[k] ? v : hi[k];
        }
    }
    // The tail keeps the same stride and feeds lane 0 only.
    for (; i < count; i += stride) {
        T v = p[i];
        lo[0] = v < lo[0] ? v : lo[0];
        hi[0] = v > hi[0] ? v : hi[0];
    }
    // Folds lanes 1 to 3 into lane 0; lanes that never saw a value still hold their starting
    // bounds and lose every comparison.
    for (int k = 1; k < 4; ++k) {
        lo[0] = lo[k] < lo[0] ? lo[k] : lo[0];
        hi[0] = hi[k] > hi[0] ? hi[k] : hi[0];
    }
    // Integers cannot tell "none" from a full range by the bounds alone.
    bool any = count > 0 && (std::numeric_limits<T>::has_infinity ? lo[0] <= hi[0] : true);
    // For floats, an input that is all NaN leaves lo at +inf and hi at -inf, so any is false and
    // both outputs become 0.
    mn = any ? double(lo[0]) : 0.0;
    mx = any ? double(hi[0]) : 0.0;
    return any;
}

#if defined(__SSE2__)
// Floats with stride 1, four lanes at a time. minps and maxps return their
// second operand when the first is NaN, so NaN never moves a bound.
template <>
bool MinMax<float>(const float* p, std::size_t count, std::size_t stride, double& mn, double& mx) {
    // Strided input or fewer than 8 floats goes through a scalar loop; NaN fails both comparisons
    // there as well.
    if (stride != 1 || count < 8) {
        float lo = std::numeric_limits<float>::infinity(), hi = -lo;
        for (std::size_t i = 0; i < count; i += stride) {
            lo = p[i] < lo ? p[i] : lo;
            hi = p[i] > hi ? p[i] : hi;
        }
        bool any = lo <= hi;
        mn = any ? lo : 0.0;
        mx = any ? hi : 0.0;
        return any;
    }
    // Two independent pairs of accumulators take 8 floats per step, so each min or max does not
    // wait on the one before it.
    __m128 lo = _mm_set1_ps(std::numeric_limits<float>::infinity());
    __m128 hi = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    __m128 lo2 = lo, hi2 = hi;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128 a = _mm_loadu_ps(p + i), b = _mm_loadu_ps(p + i + 4);
        lo = _mm_min_ps(a, lo);
        hi = _mm_max_ps(a, hi);
        lo2 = _mm_min_ps(b, lo2);
        hi2 = _mm_max_ps(b, hi2);
    }
    // Spills the eight lanes and reduces them in scalar code before the tail of fewer than 8
    // elements.
    float l[8], h[8];
    _mm_storeu_ps(l, lo);
    _mm_storeu_ps(l + 4, lo2);
    _mm_storeu_ps(h, hi);
    _mm_storeu_ps(h + 4, hi2);
    float low = l[0], high = h[0];
    for (int k = 1; k < 8; ++k) {
        low = l[k] < low ? l[k] : low;
        high = h[k] > high ? h[k] : high;
    }
    // The tail here steps by 1, because this branch is reached only with stride 1.
    for (; i < count; ++i) {
        low = p[i] < low ? p[i] : low;
        high = p[i] > high ? p[i] : high;
    }
    // any is false only when every element was NaN.
    bool any = low <= high;
    mn = any ? low : 0.0;
    mx = any ? high : 0.0;
    return any;
}
#endif

// Always ends by throwing the int -1. CheckUpperBoundRange is consulted only for a non-zero size,
// since size - 1 would otherwise wrap to the largest value.
[[noreturn]] void RefuseValue(unsigned int value, std::uint64_t size, const char* text) {
    if (size > 0) Debug::CheckUpperBoundRange(static_cast<unsigned int>(size - 1), value, text);
    Debug::Trace("Range Check fail valueToCheck(%d) > upperBound(%d) at %s", static_cast<int>(value), -1, text);
    throw -1;
}

// size is 64-bit so a width * height product above 32 bits still compares correctly. Value 5 with
// size 5 is refused.
inline void CheckIndex(unsigned int value, std::uint64_t size, const char* text) {
    if (value >= size) RefuseValue(value, size, text);
}

// Copies a block of rows between two buffers of the same element type and
// channel count.
template <typename T>
void CopyRect(const T* src, unsigned int srcWidth, unsigned int sx, unsigned int sy, T* dst, unsigned int dstWidth,
              unsigned int dx, unsigned int dy, unsigned int w, unsigned int h, unsigned int ch) {
    // No bounds are checked here; the caller keeps the block inside both buffers. Offsets are
    // element counts in size_t: srcWidth 100, sx 10, sy 2 and ch 3 start at element (2 * 100 + 10)
    // * 3 = 630.
    for (unsigned int j = 0; j < h; ++j) {
        const T* s = src + (std::size_t(sy + j) * srcWidth + sx) * ch;
        T* d = dst + (std::size_t(dy + j) * dstWidth + dx) * ch;
        std::memcpy(d, s, std::size_t(w) * ch * sizeof(T));
    }
}

// Destination pixel (x, y) takes source pixel (xmap[x], ymap[y]). The maps must hold w and h
// entries, each below ow and oh.
template <typename T>
void ResizeRows(const T* src, unsigned int ow, unsigned int oh, T* dst, unsigned int w, unsigned int h,
                unsigned int ch, const std::vector<unsigned int>& xmap, const std::vector<unsigned int>& ymap) {
    if (sizeof(T) == 1 && ch == 3 && w > 1) {
        // Byte triples move as four-byte copies that overlap the next
        // pixel; the last pixel of a row, and a source byte past the end of
        // the buffer, go byte by byte.
        for (unsigned int y = 0; y < h; ++y) {
            const T* s = src + std::size_t(ymap[y]) * ow * 3;
            T* d = dst + std::size_t(y) * w * 3;
            // The four-byte read takes one byte past the pixel. That byte lies outside the source
            // only for the last pixel of the last row: with ow 4 and oh 2, pixel (3, 1) starts at
            // byte 21 of a 24-byte buffer.
            const bool lastRow = ymap[y] + 1 >= oh;
            for (unsigned int x = 0; x + 1 < w; ++x) {
                const T* p = s + std::size_t(xmap[x]) * 3;
                if (!lastRow || xmap[x] + 1 < ow) {
                    // The stray fourth byte lands on the first byte of pixel x + 1, which the next
                    // step rewrites. This is why the loop stops before x = w - 1.
                    std::memcpy(d + std::size_t(x) * 3, p, 4);
                } else {
                    d[std::size_t(x) * 3] = p[0];
                    d[std::size_t(x) * 3 + 1] = p[1];
                    d[std::size_t(x) * 3 + 2] = p[2];
                }
            }
            // The last pixel of each row goes byte by byte, so no store runs past the row or the
            // buffer.
            const T* p = s + std::size_t(xmap[w - 1]) * 3;
            T* e = d + std::size_t(w - 1) * 3;
            e[0] = p[0];
            e[1] = p[1];
            e[2] = p[2];
        }
        return;
    }
    // The generic path picks a loop by channel count; three channels are unrolled, and other
    // counts copy channel by channel.
    for (unsigned int y = 0; y < h; ++y) {
        const T* s = src + std::size_t(ymap[y]) * ow * ch;
        T* d = dst + std::size_t(y) * w * ch;
        if (ch == 1) {
            for (unsigned int x = 0; x < w; ++x) d[x] = s[xmap[x]];
        } else if (ch == 3) {
            for (unsigned int x = 0; x < w; ++x) {
                const T* p = s + std::size_t(xmap[x]) * 3;
                d[0] = p[0];
                d[1] = p[1];
                d[2] = p[2];
                d += 3;
            }
        } else {
            for (unsigned int x = 0; x < w; ++x) {
                const T* p = s + std::size_t(xmap[x]) * ch;
                for (unsigned int c = 0; c < ch; ++c) d[c] = p[c];
                d += ch;
            }
        }
    }
}

}  // namespace

// ------------------------------------------------------ ContainerOfPixel

ContainerOfPixel::ContainerOfPixel() : m_Type(eNULL) {
    // Frames of one size follow each other: their blocks are recycled.
    MemoryLibrary::Allocator* blocks = &MemoryLibrary::SharedRecyclingAllocator();
    m_Bytes.SetAllocator(blocks);
    m_Ints.SetAllocator(blocks);
    m_Reals.SetAllocator(blocks);
}

ContainerOfPixel::~ContainerOfPixel() { Free(); }

// Accepts only eByte, eInteger, eReal and eBool; any other type returns false with the type set to
// eNULL.
bool ContainerOfPixel::Allocate(TypeOfPixel p, unsigned int iSize, unsigned int nChannel, bool zero) {
    if (p != eByte && p != eInteger && p != eReal && p != eBool) {
        m_Type = eNULL;
        Debug::Trace(
            "Zel::ContainerOfPixel::Allocate(Zel::TypeOfPixel p, unsigned int iSize, unsigned int nChannel) p is not "
            "one of eByte, eInteger, eReal or eComplex");
        return false;
    }
    // The product is taken in 64 bits so iSize * nChannel cannot wrap before it is compared with
    // the limit.
    std::uint64_t n = std::uint64_t(iSize) * nChannel;
    if (n > kMaxPixelElements) {
        Debug::Trace("Zel::ContainerOfPixel::Allocate %u x %u elements is above the limit", iSize, nChannel);
        Free();
        m_Type = eNULL;
        return false;
    }
    m_Type = p;
    unsigned int count = static_cast<unsigned int>(n);
    bool ok = true;
    // The two buffers that do not match the type are freed, so only the active buffer holds
    // memory. Copy relies on that.
    switch (p) {
        case eByte:
        case eBool:
            m_Ints.Free();
            m_Reals.Free();
            // zero asks for zero-filled storage. A request for 0 elements counts as success even
            // when the buffer reports false, so a 0x0 image is valid.
            ok = m_Bytes.Allocate(count, zero) || count == 0;
            break;
        case eInteger:
            m_Bytes.Free();
            m_Reals.Free();
            ok = m_Ints.Allocate(count, zero) || count == 0;
            break;
        default:
            m_Bytes.Free();
            m_Ints.Free();
            ok = m_Reals.Allocate(count, zero) || count == 0;
            break;
    }
    // On failure every buffer is released and the type reset, so the container never names a type
    // without storage.
    if (!ok) {
        Free();
        m_Type = eNULL;
    }
    return ok;
}

// Counts elements of the active buffer; a three-channel image of 4 pixels gives 12.
unsigned int ContainerOfPixel::Size() {
    switch (m_Type) {
        case eByte:
        case eBool:
            return m_Bytes.Size();
        case eInteger:
            return m_Ints.Size();
        case eReal:
            return m_Reals.Size();
        default:
            Debug::Trace("Zel::ContainerOfPixel::Size PixelType is not one of eByte, eInteger, eReal or eComplex");
            return 0;
    }
}

// Gives bytes rather than elements: 10 ints give 10 * sizeof(int).
unsigned int ContainerOfPixel::RawSize() {
    switch (m_Type) {
        case eByte:
        case eBool:
            return m_Bytes.Size();
        case eInteger:
            return m_Ints.Size() * sizeof(int);
        case eReal:
            return m_Reals.Size() * sizeof(float);
        default:
            Debug::Trace("Zel::ContainerOfPixel::RawSize PixelType is not one of eByte, eInteger, eReal or eComplex");
            return 0;
    }
}

// Untyped pointer to the active buffer, used for archiving and poisoning; null for eNULL and other
// types.
void* ContainerOfPixel::MemoryPointer() {
    switch (m_Type) {
        case eByte:
        case eBool:
            return m_Bytes.Data();
        case eInteger:
            return m_Ints.Data();
        case eReal:
            return m_Reals.Data();
        default:
            Debug::Trace(
                "Zel::ContainerOfPixel::MemoryPointer PixelType is not one of eByte, eInteger, eReal or eComplex");
            return nullptr;
    }
}

namespace {
// An empty source empties the target. The only failure is an allocation failure on the target.
template <typename T>
bool CopyBuffer(MemoryLibrary::IndexableBuffer<T>& to, MemoryLibrary::IndexableBuffer<T>& from) {
    unsigned int n = from.Size();
    if (n == 0 || !from.Data()) {
        to.Free();
        return true;
    }
    // Same size: keep the block and overwrite it.
    if (to.Size() != n || !to.Data()) {
        if (!to.Allocate(n, false)) return false;
    }
    std::memcpy(to.Data(), from.Data(), std::size_t(n) * sizeof(T));
    return true;
}
}  // namespace

// Copies all three buffers rather than the active one only, so buffers that are empty in other
// also end up empty here.
bool ContainerOfPixel::Copy(ContainerOfPixel& other) {
    if (&other == this) return true;
    // && stops at the first failure, and the later buffers are not copied.
    bool ok = CopyBuffer(m_Bytes, other.m_Bytes) && CopyBuffer(m_Ints, other.m_Ints) &&
              CopyBuffer(m_Reals, other.m_Reals);
    if (!ok) {
        Free();
        m_Type = eNULL;
        return false;
    }
    m_Type = other.m_Type;
    return true;
}

// Releases memory but keeps m_Type; Allocate and Copy reset the type themselves where they need an
// empty state.
void ContainerOfPixel::Free() {
    m_Bytes.Free();
    m_Ints.Free();
    m_Reals.Free();
}

// ---------------------------------------------------------- DisplayBuffer

DisplayBuffer::DisplayBuffer() : Graphics2D::Image(), m_bClearPending(false) {}

// blockCleared false marks a clear as pending, to run before any partial drawing into the bitmap.
DisplayBuffer::DisplayBuffer(Graphics2D::Bitmap* bitmap, bool blockCleared)
    : Graphics2D::Image(bitmap), m_bClearPending(!blockCleared) {}

// A caller that writes every pixel drops the pending clear without running it; any other caller
// gets the clear first, so unwritten pixels show zero bytes.
void DisplayBuffer::TakeRows(bool everyPixel) {
    if (everyPixel)
        m_bClearPending = false;
    else
        ClearIfPending();
}

// The flag is reset before the memset, so repeated calls clear at most once.
void DisplayBuffer::ClearIfPending() {
    if (!m_bClearPending) return;
    m_bClearPending = false;
    Graphics2D::Bitmap* bitmap = GetBitmap();
    if (bitmap && bitmap->Data()) std::memset(bitmap->Data(), 0, bitmap->ByteSize());
}

// ------------------------------------------------------------------ Image

Image::Image()
    : m_uWidth(0),
      m_uHeight(0),
      m_uChannelPerPixel(0),
      m_iIoPortNo(0),
      m_PixelType(eNULL),
      m_strTypeName("Zel.Image"),
      m_Size(0, 0) {}

Image::~Image() {
    // Processing code may delete a popped image without telling the ledger.
    Processor::ForgetImage(this);
    m_Pixels.Free();
    m_MetaData.RemoveAll();
    m_Overlay.Free();
}

// A kind without its own Draw leaves the buffer untouched; DrawIntoBitmap then blacks it through
// the pending clear.
void Image::Draw(DisplayBuffer&) { Debug::Trace("void Zel::Image::Draw(..) is not overidden"); }

void Image::ComputeHistogram(HistogramData&) { Debug::Trace("void Zel::Image::ComputeHistogram(..) is not overidden"); }

// Each side must fit in int because the overlay takes ints, and both the pixel count and the
// element count must stay within the limit. On failure the image becomes 0x0 with no storage, and
// m_PixelType keeps its old value.
bool Image::Allocate(unsigned int width, unsigned int height, TypeOfPixel type, unsigned int channels) {
    // The 64-bit product matters: 70000 x 70000 x 3 is about 1.47e10, which would wrap in 32 bits.
    std::uint64_t elements = std::uint64_t(width) * height * channels;
    bool ok = width <= unsigned(INT_MAX) && height <= unsigned(INT_MAX) && elements <= kMaxPixelElements &&
              std::uint64_t(width) * height <= kMaxPixelElements;
    if (!ok) {
        Debug::Trace("bool Zel::Image::Allocate %u x %u x %u is above the size limit", width, height, channels);
    }
    // Pixels and marks are zero-filled unless AllocateForOverwrite set the matching kKeep flag.
    ok = ok && m_Pixels.Allocate(type, width * height, channels, !(m_uSkipClear & kKeepPixels));
    ok = ok && m_Overlay.Create(static_cast<int>(width), static_cast<int>(height), !(m_uSkipClear & kKeepMarks));
    if (!ok) {
        m_Pixels.Free();
        m_Overlay.Free();
        m_uWidth = m_uHeight = m_uChannelPerPixel = 0;
        m_Pixel.Setup(nullptr, nullptr);
        return false;
    }
    m_uWidth = width;
    m_uHeight = height;
    m_uChannelPerPixel = channels;
    m_PixelType = type;
    m_Pixel.Setup(this, nullptr);
    return true;
}

// Rebuilds the cached m_Size on each call and returns the member itself, so a held reference
// changes on the next call.
Adt::Size<unsigned int>& Image::Size() {
    m_Size = Adt::Size<unsigned int>(m_uWidth, m_uHeight);
    return m_Size;
}

// Always throws. An x or y out of range fails in CheckIndex; the final throw covers a call with
// both in range.
void Image::RefusePosition(unsigned int x, unsigned int y) const {
    CheckIndex(x, m_uWidth, "Zel::Pixel& Zel::Image::PixelAt(unsigned int x, unsigned int y) checking x");
    CheckIndex(y, m_uHeight, "Zel::Pixel& Zel::Image::PixelAt(unsigned int x, unsigned int y) checking y");
    throw -1;
}

// Always throws, the same way, with the index checked against the 64-bit pixel count.
void Image::RefuseIndex(unsigned int i) const {
    CheckIndex(i, std::uint64_t(m_uWidth) * m_uHeight, "Zel::Pixel& Zel::Image::PixelAt(unsigned int i)");
    throw -1;
}

// Both coordinates are checked first and throw through CheckIndex when out of range.
Pixel& Image::NeighborOfPixelAt(unsigned int x, unsigned int y, TypeOfNeighbor iWhichNeighbor) {
    CheckIndex(x, m_uWidth,
               "Zel::Pixel& Zel::Image::NeighborOfPixelAt(unsigned int x, unsigned int y, TypeOfNeighbor "
               "iWhichNeighbor) checking x");
    CheckIndex(y, m_uHeight,
               "Zel::Pixel& Zel::Image::NeighborOfPixelAt(unsigned int x, unsigned int y, TypeOfNeighbor "
               "iWhichNeighbor) checking y");
    int n = static_cast<int>(iWhichNeighbor);
    // Only the even codes 0 to 14 are accepted, eight in all. Code n reads its x offset at
    // NeighborDir[n] and its y offset at NeighborDir[n + 1].
    if (n < 0 || n > 14 || (n & 1)) {
        Debug::Trace("Zel::Image::NeighborOfPixelAt %d is not a neighbour", n);
        throw -1;
    }
    std::int64_t nx = std::int64_t(x) + NeighborDir[n];
    std::int64_t ny = std::int64_t(y) + NeighborDir[n + 1];
    // Positions off an edge wrap to the opposite edge. x = 0 with an offset of -1 gives width - 1,
    // and y = height - 1 with +1 gives 0.
    if (nx < 0) nx = m_uWidth - 1;
    if (nx >= m_uWidth) nx = 0;
    if (ny < 0) ny = m_uHeight - 1;
    if (ny >= m_uHeight) ny = 0;
    return PixelAt(static_cast<unsigned int>(nx), static_cast<unsigned int>(ny));
}

namespace {
// -1 means no poisoning. The value is atomic, so any thread may set it.
std::atomic<int> g_iOverwritePoison{-1};
}  // namespace

// Negative values turn poisoning off; others keep their low byte, so 0x1AB stores 0xAB.
void Image::SetOverwritePoison(int poison) { g_iOverwritePoison.store(poison < 0 ? -1 : poison & 0xFF); }

// Skips zero-filling for one Allocate call and resets the flags right after. The caller must then
// write every pixel, and every mark too when marksToo is set. A set poison byte fills the new
// storage, so any pixel left unwritten shows that byte.
bool Image::AllocateForOverwrite(unsigned int width, unsigned int height, bool marksToo) {
    m_uSkipClear = kKeepPixels | (marksToo ? kKeepMarks : 0);
    const bool ok = Allocate(width, height);
    m_uSkipClear = 0;
    const int poison = g_iOverwritePoison.load(std::memory_order_relaxed);
    if (ok && poison >= 0) {
        // Only the core's own storage: a plug-in kind may keep its pixels elsewhere.
        const TypeOfPixel type = m_Pixels.Type();
        // Only an active buffer whose type matches the image's pixel type is filled.
        const bool own = type == m_PixelType && (type == eByte || type == eBool || type == eInteger || type == eReal);
        if (void* pixels = own ? m_Pixels.MemoryPointer() : nullptr) std::memset(pixels, poison, m_Pixels.RawSize());
        if (marksToo && m_Overlay.MarkCount() > 0)
            if (unsigned char* marks = m_Overlay.Data()) std::memset(marks, poison, m_Overlay.MarkCount());
    }
    return ok;
}

// When the layouts differ, the target is allocated again with zero-fill, because the copy then
// goes channel by channel and may not reach every element.
bool Image::AllocateToOverwrite(Image& target, Image& source, unsigned int width, unsigned int height,
                                bool marksToo) {
    bool ok = target.AllocateForOverwrite(width, height, marksToo);
    if (ok && !target.SameLayout(source)) ok = target.Allocate(width, height);
    return ok;
}

// Both the declared pixel type and the container's stored type must match, together with the
// channel count.
bool Image::SameLayout(Image& other) const {
    return m_PixelType == other.m_PixelType && m_uChannelPerPixel == other.m_uChannelPerPixel &&
           m_Pixels.Type() == other.m_Pixels.Type();
}

namespace {

// Pixels of a w x h block from src at (sx, sy) to dst at (dx, dy), both
// inside their images: typed rows when both store alike, otherwise the
// cursors, channel by channel as far as both have channels.
void CopyPixels(Image& src, unsigned int sx, unsigned int sy, Image& dst, unsigned int dx, unsigned int dy,
                unsigned int w, unsigned int h) {
    // The typed path checks no bounds, so the caller keeps the block inside both images.
    if (w == 0 || h == 0) return;
    unsigned int ch = src.ChannelPerPixel();
    ContainerOfPixel& s = src.PixelContainer();
    ContainerOfPixel& d = dst.PixelContainer();
    // The stored type must also equal the declared one; a kind that keeps its pixels elsewhere
    // takes the per-pixel path.
    bool alike = src.PixelType() == dst.PixelType() && ch == dst.ChannelPerPixel() && s.Type() == d.Type() &&
                 s.Type() == src.PixelType();
    if (alike) {
        switch (src.PixelType()) {
            case eByte:
            case eBool:
                CopyRect(s.Bytes(), src.Width(), sx, sy, d.Bytes(), dst.Width(), dx, dy, w, h, ch);
                return;
            case eInteger:
                CopyRect(s.Ints(), src.Width(), sx, sy, d.Ints(), dst.Width(), dx, dy, w, h, ch);
                return;
            case eReal:
                CopyRect(s.Reals(), src.Width(), sx, sy, d.Reals(), dst.Width(), dx, dy, w, h, ch);
                return;
            default:
                break;
        }
    }
    // Only the channels both images have are copied; RGB into gray copies channel 0 only.
    unsigned int common = std::min(ch, dst.ChannelPerPixel());
    for (unsigned int j = 0; j < h; ++j)
        for (unsigned int i = 0; i < w; ++i)
            for (unsigned int c = 0; c < common; ++c) {
                double v = 0.0;
                src.PixelAt(sx + i, sy + j).GetAt(c, &v);
                dst.PixelAt(dx + i, dy + j).SetAt(c, v);
            }
}

// Overlay marks of a block; a marked source sets the target to 1, the other
// target marks stay unless clear is set.
void CopyMarks(OverlayOfAnImage& src, unsigned int sx, unsigned int sy, OverlayOfAnImage& dst, unsigned int dx,
               unsigned int dy, unsigned int w, unsigned int h) {
    // Marks are merged: a marked source byte sets the target to 1, and no target mark is cleared
    // here.
    const unsigned char* marks = src.MarksIfAny();
    if (w == 0 || h == 0 || !marks) return;  // nothing marked there
    // Sums are 64-bit so sx + w cannot wrap. A block outside either overlay is skipped without a
    // trace.
    if (std::uint64_t(sx) + w > unsigned(src.Width()) || std::uint64_t(sy) + h > unsigned(src.Height()) ||
        std::uint64_t(dx) + w > unsigned(dst.Width()) || std::uint64_t(dy) + h > unsigned(dst.Height()))
        return;
    unsigned char* target = dst.Data();
    if (!target) return;
    for (unsigned int j = 0; j < h; ++j) {
        const unsigned char* s = marks + std::size_t(sy + j) * src.Width() + sx;
        unsigned char* d = target + std::size_t(dy + j) * dst.Width() + dx;
        for (unsigned int i = 0; i < w; ++i)
            if (s[i]) d[i] = 1;
    }
}

}  // namespace

// A null rectangle gives a whole copy. New(0, 0) keeps the dynamic kind of this image.
Image* Image::Clone(Adt::Rectangle<unsigned int>* pCloneRect) {
    if (!pCloneRect) {
        Image* result = New(0, 0);
        if (!result) return nullptr;
        // A failed allocation is tolerated only for an empty source, which then gives an empty
        // image of the same kind. Marks skip zero-filling only when the source has marks for Copy
        // to overwrite.
        if (!AllocateToOverwrite(*result, *this, m_uWidth, m_uHeight, m_Overlay.MarksIfAny() != nullptr) &&
            LinearSize() > 0) {
            delete result;
            return nullptr;
        }
        // A matching layout copies the whole container at once; user-defined pixels or a different
        // layout go pixel by pixel.
        if (m_PixelType == eUserDefined || !result->SameLayout(*this)) {
            CopyPixels(*this, 0, 0, *result, 0, 0, m_uWidth, m_uHeight);
        } else if (!result->m_Pixels.Copy(m_Pixels)) {
            delete result;
            return nullptr;
        }
        result->m_Overlay.Copy(m_Overlay);
        result->m_MetaData.Copy(m_MetaData);
        result->m_iIoPortNo = m_iIoPortNo;
        return result;
    }
    // Corners are ordered, and right and bottom are exclusive. Corners (10, 5) and (2, 8) give an
    // 8 x 3 block starting at (2, 5). right equal to the width still fits.
    unsigned int left = std::min(RectLeft(pCloneRect), RectRight(pCloneRect));
    unsigned int right = std::max(RectLeft(pCloneRect), RectRight(pCloneRect));
    unsigned int top = std::min(RectTop(pCloneRect), RectBottom(pCloneRect));
    unsigned int bottom = std::max(RectTop(pCloneRect), RectBottom(pCloneRect));
    if (right > m_uWidth || bottom > m_uHeight) {
        Debug::Trace(
            "Zel::Image* Image::Clone(Adt::Rectangle<unsigned int>* pCloneRect) pClone Rect does not fit in this Image");
        return nullptr;
    }
    Image* result = New(0, 0);
    if (!result) return nullptr;
    unsigned int w = right - left, h = bottom - top;
    // Marks are zero-filled here (marksToo false), so CopyMarks leaves exactly the source's marks
    // in the block.
    if (!AllocateToOverwrite(*result, *this, w, h, false) && std::uint64_t(w) * h > 0) {
        delete result;
        return nullptr;
    }
    // Otherwise the result keeps the zeros of its allocation.
    if (result->Width() == w && result->Height() == h && result->SameLayout(*this))
        CopyPixels(*this, left, top, *result, 0, 0, w, h);
    CopyMarks(m_Overlay, left, top, result->m_Overlay, 0, 0, w, h);
    result->m_MetaData.Copy(m_MetaData);
    result->m_iIoPortNo = m_iIoPortNo;
    return result;
}

// Equal size gives a clone. An empty source or a zero side gives a fresh zeroed image of the new
// size.
Image* Image::Resize(unsigned int width, unsigned int height) {
    if (width == m_uWidth && height == m_uHeight) return Clone(nullptr);
    // Nothing to sample from an empty image, or nothing asked for: the new
    // image keeps its zeros.
    if (LinearSize() == 0 || width == 0 || height == 0) return New(width, height);
    Image* result = New(0, 0);
    if (!result) return nullptr;
    // A failed or mismatched allocation falls back to a zeroed image of the new size.
    if (!AllocateToOverwrite(*result, *this, width, height, false) || !result->SameLayout(*this)) {
        delete result;
        return New(width, height);
    }

    // Two-pass nearest neighbour; both passes only pick source indices, so
    // one pass through the index maps gives the same pixels.
    std::vector<unsigned int> xmap(width), ymap(height);
    // Each column takes floor(x * rx), clamped, then moves one column right unless it is the last.
    // Halving width 4 to 2: rx = 2, so x = 0 reads column 1 and x = 1 reads column 3.
    double rx = double(m_uWidth) / double(width);
    for (unsigned int x = 0; x < width; ++x) {
        unsigned int sx = std::min(static_cast<unsigned int>(x * rx), m_uWidth - 1);
        xmap[x] = sx + 1 < m_uWidth ? sx + 1 : sx;
    }
    // The row ratio is rounded to single precision before use; the column ratio stays in double.
    double ry = static_cast<double>(static_cast<float>(m_uHeight) / static_cast<float>(height));
    for (unsigned int y = 0; y < height; ++y) {
        unsigned int sy = std::min(static_cast<unsigned int>(y * ry), m_uHeight - 1);
        ymap[y] = sy + 1 < m_uHeight ? sy + 1 : sy;
    }
    unsigned int ch = m_uChannelPerPixel;
    ContainerOfPixel& d = result->m_Pixels;
    // Built-in types go through ResizeRows; other pixel types assign whole pixels through PixelAt.
    switch (m_PixelType) {
        case eByte:
        case eBool:
            ResizeRows(m_Pixels.Bytes(), m_uWidth, m_uHeight, d.Bytes(), width, height, ch, xmap, ymap);
            break;
        case eInteger:
            ResizeRows(m_Pixels.Ints(), m_uWidth, m_uHeight, d.Ints(), width, height, ch, xmap, ymap);
            break;
        case eReal:
            ResizeRows(m_Pixels.Reals(), m_uWidth, m_uHeight, d.Reals(), width, height, ch, xmap, ymap);
            break;
        default:
            for (unsigned int y = 0; y < height; ++y)
                for (unsigned int x = 0; x < width; ++x) result->PixelAt(x, y) = PixelAt(xmap[x], ymap[y]);
            break;
    }
    return result;
}

// Fails on null, on a different dynamic kind or layout, or when the block at (x, y) would leave
// this image.
bool Image::Embed(Image* pImage, unsigned int x, unsigned int y) {
    if (!pImage) {
        Debug::Trace("Zel::Image::Embed fail because pImage is NULL");
        return false;
    }
    if (typeid(*pImage) != typeid(*this)) {
        Debug::Trace("Zel::Image::Embed fail because typeid(*pImage) != typeid(*this)");
        return false;
    }
    // Edges are 64-bit so x + width cannot wrap. A 10x10 image at (3, 3) in a 5x5 image fails,
    // since 13 > 5.
    std::uint64_t right = std::uint64_t(x) + pImage->m_uWidth, bottom = std::uint64_t(y) + pImage->m_uHeight;
    if (!(x < m_uWidth && right <= m_uWidth && y < m_uHeight && bottom <= m_uHeight) || !SameLayout(*pImage)) {
        Debug::Trace("Zel::Image::Embed fail, because size is overflow");
        return false;
    }
    if (pImage == this) {
        // Only (0, 0) fits; the pixels stay as they are.
        return true;
    }
    CopyPixels(*pImage, 0, 0, *this, x, y, pImage->m_uWidth, pImage->m_uHeight);
    CopyMarks(pImage->m_Overlay, 0, 0, m_Overlay, x, y, pImage->m_uWidth, pImage->m_uHeight);
    return true;
}

// Only an image of the same dynamic kind is accepted. This image is resized to other's size, and
// the pixels, marks, metadata and port are replaced.
bool Image::Copy(Image& other) {
    if (&other == this) return true;
    if (typeid(other) != typeid(*this)) {
        Debug::Trace("Zel::Image::Copy fail, typeid is not the same");
        return false;
    }
    // Allocation may fail only when other is empty.
    if (!AllocateToOverwrite(*this, other, other.m_uWidth, other.m_uHeight, other.m_Overlay.MarksIfAny() != nullptr) &&
        other.LinearSize() > 0)
        return false;
    // A differing layout copies pixel by pixel over the common size and channels.
    if (m_PixelType == eUserDefined || !SameLayout(other)) {
        CopyPixels(other, 0, 0, *this, 0, 0, std::min(m_uWidth, other.m_uWidth), std::min(m_uHeight, other.m_uHeight));
    } else if (!m_Pixels.Copy(other.m_Pixels)) {
        // A failed container copy leaves this image at 0x0.
        Free();
        return false;
    }
    m_Overlay.Copy(other.m_Overlay);
    m_MetaData.Copy(other.m_MetaData);
    m_iIoPortNo = other.m_iIoPortNo;
    return true;
}

// Drops sizes and pixels; the overlay, metadata and pixel type stay as they are.
void Image::Free() {
    m_uWidth = m_uHeight = m_uChannelPerPixel = 0;
    m_Pixels.Free();
}

// ---------------------------------------------------------- the six kinds

namespace {

// A zero side leaves the image unallocated. The result of Allocate is not checked, so a request
// above the limit still returns an image, of size 0x0.
template <class Kind>
Image* NewOfKind(unsigned int w, unsigned int h) {
    Image* p = new Kind;
    if (w && h) p->Allocate(w, h);
    return p;
}

// Views over the pixel buffer; an image without pixels gives empty ones.
template <class T>
MathLibrary::Vector<T>& View(MathLibrary::Vector<T>& vector, T* pixels, size_t count) {
    // A null buffer gives a view of length 0 whatever count says.
    vector.UseExternalBuffer(pixels ? count : 0, pixels);
    return vector;
}

template <class T>
MathLibrary::Matrix<T>& View(MathLibrary::Matrix<T>& matrix, T* pixels, unsigned rows, unsigned columns) {
    matrix.UseExternalBuffer(pixels ? rows : 0, pixels ? columns : 0, pixels);
    return matrix;
}

}  // namespace

BinaryImage::BinaryImage() { SetTypeName("Zel.BinaryImage"); }
// One byte per pixel, stored as eBool.
bool BinaryImage::Allocate(unsigned int w, unsigned int h) { return Image::Allocate(w, h, eBool, 1); }
Image* BinaryImage::New(unsigned int w, unsigned int h) { return NewOfKind<BinaryImage>(w, h); }

GrayScaleImage::GrayScaleImage() { SetTypeName("Zel.GrayScaleImage"); }
bool GrayScaleImage::Allocate(unsigned int w, unsigned int h) { return Image::Allocate(w, h, eByte, 1); }
Image* GrayScaleImage::New(unsigned int w, unsigned int h) { return NewOfKind<GrayScaleImage>(w, h); }

RgbColorImage::RgbColorImage() { SetTypeName("Zel.RgbColorImage"); }
bool RgbColorImage::Allocate(unsigned int w, unsigned int h) { return Image::Allocate(w, h, eByte, 3); }
Image* RgbColorImage::New(unsigned int w, unsigned int h) { return NewOfKind<RgbColorImage>(w, h); }

IntegerImage::IntegerImage() { SetTypeName("Zel.IntegerImage"); }
bool IntegerImage::Allocate(unsigned int w, unsigned int h) { return Image::Allocate(w, h, eInteger, 1); }
Image* IntegerImage::New(unsigned int w, unsigned int h) { return NewOfKind<IntegerImage>(w, h); }

RealImage::RealImage() { SetTypeName("Zel.RealImage"); }
bool RealImage::Allocate(unsigned int w, unsigned int h) { return Image::Allocate(w, h, eReal, 1); }
Image* RealImage::New(unsigned int w, unsigned int h) { return NewOfKind<RealImage>(w, h); }

ComplexImage::ComplexImage() { SetTypeName("Zel.ComplexImage"); }
// Two floats per pixel; Draw and ComputeHistogram read the real part first and the imaginary part
// second.
bool ComplexImage::Allocate(unsigned int w, unsigned int h) { return Image::Allocate(w, h, eReal, 2); }
Image* ComplexImage::New(unsigned int w, unsigned int h) { return NewOfKind<ComplexImage>(w, h); }

// ------------------------------------------------------------------ views

MathLibrary::Vector<unsigned char>& BinaryImage::Vector() {
    // Each view call re-points the image's own member at the current buffer, so fetch the view
    // again after Allocate for it to match the new size.
    return View(m_Vector, m_Pixels.Bytes(), LinearSize() * 1);
}

MathLibrary::Matrix<unsigned char>& BinaryImage::Matrix() {
    return View(m_Matrix, m_Pixels.Bytes(), m_uHeight, m_uWidth);
}

MathLibrary::Vector<unsigned char>& GrayScaleImage::Vector() {
    return View(m_Vector, m_Pixels.Bytes(), LinearSize() * 1);
}

MathLibrary::Matrix<unsigned char>& GrayScaleImage::Matrix() {
    return View(m_Matrix, m_Pixels.Bytes(), m_uHeight, m_uWidth);
}

MathLibrary::Vector<unsigned char>& RgbColorImage::Vector() {
    return View(m_Vector, m_Pixels.Bytes(), LinearSize() * 3);
}

MathLibrary::Vector<int>& IntegerImage::Vector() {
    return View(m_Vector, m_Pixels.Ints(), LinearSize() * 1);
}

MathLibrary::Matrix<int>& IntegerImage::Matrix() {
    return View(m_Matrix, m_Pixels.Ints(), m_uHeight, m_uWidth);
}

MathLibrary::Vector<float>& RealImage::Vector() {
    return View(m_Vector, m_Pixels.Reals(), LinearSize() * 1);
}

MathLibrary::Matrix<float>& RealImage::Matrix() {
    return View(m_Matrix, m_Pixels.Reals(), m_uHeight, m_uWidth);
}

MathLibrary::Vector<float>& ComplexImage::Vector() {
    return View(m_Vector, m_Pixels.Reals(), LinearSize() * 2);
}

// ------------------------------------------------------------------ Draw
//
// Every kind writes each display row once from its typed buffer through a
// row loop of DisplayLoops, the rows in the display's address order; a row
// with marks takes the overlay's colour in the same pass.

namespace {

// The overlay row of image row y, or null when the overlay does not cover
// the image or the row holds no mark.
const unsigned char* MarkRow(OverlayOfAnImage& overlay, unsigned int y, unsigned int width) {
    // Returns null when the overlay width differs from the image or its rows end before y, so
    // marks are never read at the wrong stride.
    const unsigned char* marks = overlay.MarksIfAny();
    if (!marks || unsigned(overlay.Width()) != width || unsigned(overlay.Height()) <= y) return nullptr;
    const unsigned char* m = marks + std::size_t(y) * width;
    std::size_t x = 0;
    std::uint64_t any = 0;
    // Eight bytes at a time are OR-ed into one word; width 20 takes two words and then four single
    // bytes.
    for (; x + 8 <= width; x += 8) {
        std::uint64_t w;
        std::memcpy(&w, m + x, 8);
        any |= w;
    }
    for (; x < width; ++x) any |= m[x];
    return any ? m : nullptr;
}

// Every row through rowLoop(source row, marks or null, colour, display row,
// width); a pixel takes channels elements of src.
template <typename T, typename RowLoop>
void DrawRows(const T* src, unsigned int channels, OverlayOfAnImage& overlay, const DisplayRows& rows,
              RowLoop rowLoop) {
    // The colour is read once per draw and shared by every row.
    const Graphics2D::Color& c = overlay.DrawingColor();
    const unsigned char colour[3] = {c.Red(), c.Green(), c.Blue()};
    // Source row y starts y * width * channels elements into the buffer.
    rows.InAddressOrder([&](unsigned int y, unsigned char* row) {
        rowLoop(src + std::size_t(y) * rows.width * channels, MarkRow(overlay, y, rows.width), colour, row,
                std::size_t(rows.width));
    });
}

}  // namespace

// Hands out display rows indexed by image row, for code that draws itself. TakeRows runs before
// the rows are given out, so a partial writer starts on a cleared bitmap. On failure rows stays
// empty.
bool DisplayRowsOf(DisplayBuffer& buffer, Image& image, std::vector<unsigned char*>& rows, bool everyPixel) {
    rows.clear();
    DisplayRows display;
    if (!OpenDisplay(buffer, image, display)) return false;
    // everyPixel true promises that every pixel will be written, so no clear happens.
    buffer.TakeRows(everyPixel);
    rows.reserve(display.height);
    for (unsigned int y = 0; y < display.height; ++y) rows.push_back(display.Row(y));
    return true;
}

// For a row drawn by other code; rows without marks are left untouched.
void ApplyOverlayMarks(OverlayOfAnImage& overlay, unsigned int y, unsigned int width, unsigned char* row) {
    const unsigned char* m = MarkRow(overlay, y, width);
    if (!m) return;
    const Graphics2D::Color& c = overlay.DrawingColor();
    const unsigned char colour[3] = {c.Red(), c.Green(), c.Blue()};
    DisplayLoops::Marks(m, colour, row, width);
}

// The bitmap is sized to the image first, so an empty image still yields a bitmap of matching
// size.
bool DrawIntoBitmap(Image& image, Graphics2D::Bitmap& bitmap) {
    if (!bitmap.AllocateForOverwrite(int(image.Width()), int(image.Height()))) return false;
    if (image.LinearSize() == 0) return true;
    // false leaves a clear pending. Each kind's Draw drops it through TakeRows(true); a Draw that
    // stops early or is not overridden leaves it for ClearIfPending.
    DisplayBuffer buffer(&bitmap, false);
    image.Draw(buffer);
    buffer.ClearIfPending();  // a kind that drew nothing shows black
    return true;
}

// TakeRows runs only after every check has passed, so an early return leaves the pending clear in
// place.
void BinaryImage::Draw(DisplayBuffer& buffer) {
    DisplayRows rows;
    if (!OpenDisplay(buffer, *this, rows) || !m_Pixels.Bytes()) return;
    buffer.TakeRows(true);
    DrawRows(m_Pixels.Bytes(), 1, m_Overlay, rows, DisplayLoops::Binary);
}

void GrayScaleImage::Draw(DisplayBuffer& buffer) {
    DisplayRows rows;
    if (!OpenDisplay(buffer, *this, rows) || !m_Pixels.Bytes()) return;
    buffer.TakeRows(true);
    DrawRows(m_Pixels.Bytes(), 1, m_Overlay, rows, DisplayLoops::Gray);
}

void RgbColorImage::Draw(DisplayBuffer& buffer) {
    DisplayRows rows;
    if (!OpenDisplay(buffer, *this, rows) || !m_Pixels.Bytes()) return;
    buffer.TakeRows(true);
    DrawRows(m_Pixels.Bytes(), 3, m_Overlay, rows, DisplayLoops::Rgb);
}

void IntegerImage::Draw(DisplayBuffer& buffer) {
    DisplayRows rows;
    if (!OpenDisplay(buffer, *this, rows) || !m_Pixels.Ints()) return;
    buffer.TakeRows(true);
    double mn = 0, mx = 0;
    // The result of MinMax is ignored. With no elements both bounds stay 0, and the scale becomes
    // 0. Values 0 to 1000 give scale 0.255.
    MinMax(m_Pixels.Ints(), LinearSize(), 1, mn, mx);
    const float scale = ScaleOf(mn, mx);
    DrawRows(m_Pixels.Ints(), 1, m_Overlay, rows,
             [=](const int* s, const unsigned char* marks, const unsigned char* colour, unsigned char* d,
                 std::size_t n) { DisplayLoops::Integer(s, mn, scale, marks, colour, d, n); });
}

void RealImage::Draw(DisplayBuffer& buffer) {
    DisplayRows rows;
    if (!OpenDisplay(buffer, *this, rows) || !m_Pixels.Reals()) return;
    buffer.TakeRows(true);
    double mn = 0, mx = 0;
    MinMax(m_Pixels.Reals(), LinearSize(), 1, mn, mx);
    // A scale of 0 shows every value, NaN and infinities too, as full green.
    const float scale = ScaleOf(mn, mx);
    const float lo = static_cast<float>(mn);
    DrawRows(m_Pixels.Reals(), 1, m_Overlay, rows,
             [=](const float* s, const unsigned char* marks, const unsigned char* colour, unsigned char* d,
                 std::size_t n) { DisplayLoops::Real(s, lo, scale, marks, colour, d, n); });
}

// Shows log10(|z| + 0.1) of each pixel, scaled from its minimum to its maximum with the quadrants
// swapped.
void ComplexImage::Draw(DisplayBuffer& buffer) {
    DisplayRows rows;
    if (!OpenDisplay(buffer, *this, rows) || !m_Pixels.Reals()) return;
    const unsigned int n = LinearSize();
    // The scratch buffer of magnitudes is kept between draws and allocated again only when the
    // pixel count changes.
    if (m_Scratch.Size() != n || !m_Scratch.Data()) {
        if (!m_Scratch.Allocate(n, false)) return;
    }
    buffer.TakeRows(true);
    float* mag = m_Scratch.Data();
    const float* src = m_Pixels.Reals();
    for (unsigned int k = 0; k < n; ++k) {
        float re = src[2 * k], im = src[2 * k + 1];
        float ss = re * re + im * im;
        // Computed in double, then stored as float. 3 + 4i gives log10(5.1), about 0.708; 0 gives
        // log10(0.1) = -1, so no magnitude is below -1.
        mag[k] = static_cast<float>(std::log10(std::sqrt(static_cast<double>(ss)) + 0.1));
    }
    double mn = 0, mx = 0;
    MinMax(mag, n, 1, mn, mx);
    // A scale of 0 shows every unmarked pixel black.
    const float scale = ScaleOf(mn, mx);
    const float lo = static_cast<float>(mn);
    const Graphics2D::Color& c = m_Overlay.DrawingColor();
    const unsigned char colour[3] = {c.Red(), c.Green(), c.Blue()};
    // Quadrants swap: display column x shows source column x + width / 2,
    // wrapped, and display row y source row y + height / 2, wrapped.
    const unsigned int hw = m_uWidth / 2, hh = m_uHeight / 2;
    // With width 8, display columns 0 to 3 show source columns 4 to 7 and display columns 4 to 7
    // show 0 to 3. With height 6, display row 0 reads source row 3 and row 4 reads source row 1.
    rows.InAddressOrder([&](unsigned int y, unsigned char* d) {
        const unsigned int sy = y < hh ? y + hh : y - hh;
        const float* srow = mag + std::size_t(sy) * m_uWidth;
        const unsigned char* marks = MarkRow(m_Overlay, y, m_uWidth);
        // Marks are indexed by display column, so the second half takes marks from column hw
        // onwards.
        DisplayLoops::Spectrum(srow + hw, lo, scale, marks, colour, d, hw);
        DisplayLoops::Spectrum(srow, lo, scale, marks ? marks + hw : nullptr, colour, d + std::size_t(hw) * 3,
                               m_uWidth - hw);
    });
}

// ------------------------------------------------------------ Histograms

namespace {

// bins must hold at least 256 entries. Counts are added to the bins rather than replacing them.
template <typename T>
void ScaledHistogram(const T* src, std::size_t count, std::size_t stride, int* bins) {
    double mn = 0, mx = 0;
    MinMax(src, count, stride, mn, mx);
    const float scale = ScaleOf(mn, mx);
    // A flat or non-finite range puts every element in bin 0.
    if (scale == 0.0f) {
        for (std::size_t i = 0; i < count; i += stride) ++bins[0];
        return;
    }
    const double lo = mn;
    for (std::size_t i = 0; i < count; i += stride) {
        // The minimum maps to bin 0 and the maximum near 255. With values -5 to 5 the scale is
        // 25.5, and 0 lands at 127.5, bin 127. A NaN element goes to bin 0.
        int b = ScaledBin(static_cast<float>(double(src[i]) - lo) * scale);
        ++bins[b & 0xFF];
    }
}

}  // namespace

// The element count is capped at the bytes actually held, so a short buffer is never overrun.
void GrayScaleImage::ComputeHistogram(HistogramData& h) {
    if (!h.Allocate(1)) return;
    int* bins = h.Counts(0);
    const unsigned char* s = m_Pixels.Bytes();
    const std::size_t n = std::min(LinearSize(), m_Pixels.ByteCount());
    if (!s) return;
    // Four partial tables keep runs of one value from waiting on one counter.
    int part[4][256] = {};
    // The four tables live on the stack and are summed into the bins at the end.
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        ++part[0][s[i]];
        ++part[1][s[i + 1]];
        ++part[2][s[i + 2]];
        ++part[3][s[i + 3]];
    }
    for (; i < n; ++i) ++part[0][s[i]];
    for (int b = 0; b < 256; ++b) bins[b] += part[0][b] + part[1][b] + part[2][b] + part[3][b];
}

// Bin 0 receives the count of non-zero bytes and bin 1 the count of zero bytes.
void BinaryImage::ComputeHistogram(HistogramData& h) {
    if (!h.Allocate(1)) return;
    int* bins = h.Counts(0);
    const unsigned char* s = m_Pixels.Bytes();
    if (!s) return;
    const unsigned int n = std::min(LinearSize(), m_Pixels.ByteCount());
    int ones = 0;
    for (unsigned int i = 0; i < n; ++i) ones += s[i] != 0;
    bins[0] += ones;
    bins[1] += static_cast<int>(n) - ones;
}

// The channel colours are set before the pixel check, so a histogram without pixels still carries
// them.
void RgbColorImage::ComputeHistogram(HistogramData& h) {
    if (!h.Allocate(3)) return;
    h.Color(0) = Graphics2D::Color(255, 0, 0);
    h.Color(1) = Graphics2D::Color(0, 255, 0);
    h.Color(2) = Graphics2D::Color(0, 0, 255);
    int* r = h.Counts(0);
    int* g = h.Counts(1);
    int* b = h.Counts(2);
    const unsigned char* s = m_Pixels.Bytes();
    if (!s) return;
    // Only whole pixels are counted: 10 bytes give 3 pixels.
    const std::size_t n = std::min<std::size_t>(std::size_t(LinearSize()) * 3, m_Pixels.ByteCount()) / 3;
    for (std::size_t i = 0; i < n; ++i, s += 3) {
        ++r[s[0]];
        ++g[s[1]];
        ++b[s[2]];
    }
}

void IntegerImage::ComputeHistogram(HistogramData& h) {
    if (!h.Allocate(1) || !m_Pixels.Ints()) return;
    ScaledHistogram(m_Pixels.Ints(), std::min(LinearSize(), m_Pixels.IntCount()), 1, h.Counts(0));
}

void RealImage::ComputeHistogram(HistogramData& h) {
    if (!h.Allocate(1) || !m_Pixels.Reals()) return;
    ScaledHistogram(m_Pixels.Reals(), std::min(LinearSize(), m_Pixels.RealCount()), 1, h.Counts(0));
}

// Each part gets its own minimum and maximum. Channel 0 reads the real parts and channel 1 the
// imaginary parts.
void ComplexImage::ComputeHistogram(HistogramData& h) {
    if (!h.Allocate(2)) return;
    h.Color(0) = Graphics2D::Color(255, 0, 0);
    h.Color(1) = Graphics2D::Color(0, 255, 0);
    const float* s = m_Pixels.Reals();
    if (!s) return;
    const std::size_t n = std::min<std::size_t>(std::size_t(LinearSize()) * 2, m_Pixels.RealCount());
    ScaledHistogram(s, n, 2, h.Counts(0));
    // Starting at s + 1 with n - 1 elements at stride 2 reaches every odd index below n; n = 6
    // reads indices 1, 3 and 5.
    if (n > 1) ScaledHistogram(s + 1, n - 1, 2, h.Counts(1));
}

// ------------------------------------------------------------ archiving

bool Image::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    // ReadSelf expects these same names; the section is always closed and the result is always
    // true.
    ar.BeginSection("ZelImage");
    ar.Write("TypeName", m_strTypeName);
    ar.Write("Width", m_uWidth);
    ar.Write("Height", m_uHeight);
    ar.Write("ChannelPerPixel", m_uChannelPerPixel);
    ar.Write("PixelType", m_PixelType);
    ar.Write("IoPortNo", m_iIoPortNo);
    // An empty image writes a pixel block of length 0.
    unsigned int raw = LinearSize() > 0 ? m_Pixels.RawSize() : 0;
    ar.Write("PixelData", static_cast<const unsigned char*>(m_Pixels.MemoryPointer()), raw);
    const OverlayOfAnImage& marks = m_Overlay;  // read only: a shared plane is not copied
    ar.Write("OverlayData", marks.Data(), static_cast<unsigned int>(marks.MarkCount()));
    m_MetaData.WriteSelf(ar);
    ar.EndSection();
    return true;
}

// The stated length is read from a section of the same name. A missing section leaves it at 0,
// which fails for any non-zero size.
bool ReadWholeBlock(StorageLibrary::ArchiveReader& ar, const char* name, unsigned char* buffer, unsigned int size,
                    const char* reader) {
    unsigned int stated = 0;
    if (ar.EnterSection(name)) {
        ar.Read("ActualLength", stated);
        ar.LeaveSection();
    }
    // The block is read only when its stated length matches the expected size exactly, so a short
    // or long block is rejected before any bytes are read.
    if (stated == size && ar.Read(name, buffer, size)) return true;
    Debug::Trace("%s %s does not hold the %u bytes of the image", reader, name, size);
    return false;
}

// Only an archive with this image's type name is read. On any failure the image is freed to 0x0,
// and the section is left before returning.
bool Image::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    if (!ar.EnterSection("ZelImage")) return false;
    std::string typeName;
    ar.Read("TypeName", typeName);
    // The section is left before the early return, so the reader stays balanced.
    if (typeName != m_strTypeName) {
        ar.LeaveSection();
        Debug::Error("Image::ReadSelf(...) typeid being read does not match with *this");
        return false;
    }
    unsigned int width = 0, height = 0, channels = 0;
    int type = eNULL, port = 0;
    ar.Read("Width", width);
    ar.Read("Height", height);
    ar.Read("ChannelPerPixel", channels);
    ar.Read("PixelType", type);
    ar.Read("IoPortNo", port);
    // Outside input: the kind allocates itself, and the file must describe
    // exactly that kind.
    bool ok = Allocate(width, height) && m_PixelType == type && m_uChannelPerPixel == channels;
    // The kind's own Allocate fixes the pixel type and channel count, so ok holds only when the
    // file describes exactly that kind; an RGB archive that states one channel fails.
    if (ok) {
        // Errors the archive raises as Debug::ErrorReport while reading blocks turn into a failed
        // read instead of escaping.
        try {
            unsigned int raw = LinearSize() > 0 ? m_Pixels.RawSize() : 0;
            if (raw > 0 && !ReadWholeBlock(ar, "PixelData", static_cast<unsigned char*>(m_Pixels.MemoryPointer()), raw))
                ok = false;
            if (ok && m_Overlay.MarkCount() > 0 &&
                !ReadWholeBlock(ar, "OverlayData", m_Overlay.Data(), static_cast<unsigned int>(m_Overlay.MarkCount())))
                ok = false;
        } catch (Debug::ErrorReport& e) {
            Debug::Trace("bool Zel::Image::ReadSelf(...) %s", e.Text());
            ok = false;
        }
    } else {
        Debug::Trace("bool Zel::Image::ReadSelf(...) %ux%u x %u of pixel type %d does not fit %s", width, height,
                     channels, type, m_strTypeName.c_str());
    }
    // The port and metadata are applied only after the pixels and marks were read in full.
    if (ok) {
        m_iIoPortNo = port;
        m_MetaData.ReadSelf(ar);
    } else {
        // A failed read leaves no partly filled pixels behind.
        Free();
    }
    ar.LeaveSection();
    return ok;
}

// ---------------------------------------------------------- image factory

FactoryOfImage::FactoryOfImage() {
    // Registers one prototype of each of the six kinds, in this order.
    Add(new BinaryImage);
    Add(new GrayScaleImage);
    Add(new RgbColorImage);
    Add(new IntegerImage);
    Add(new RealImage);
    Add(new ComplexImage);
}

FactoryOfImage::~FactoryOfImage() { RemoveAll(); }

// Kinds are told apart by the type name each constructor sets.
std::string FactoryOfImage::KindName(Image& prototype) { return prototype.TypeName(); }

// Gives an empty image of the prototype's dynamic kind.
Image* FactoryOfImage::NewFrom(Image& prototype) { return prototype.New(0, 0); }

FactoryOfImage& GlobalFactoryOfImage() {
    // Built on the first call; C++ makes that initialisation run once even when several threads
    // call at once.
    static FactoryOfImage factory;
    return factory;
}

}  // namespace Zel
