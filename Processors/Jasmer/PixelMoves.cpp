/*
 * Moves whole pixels around in raw pixel memory without looking at their element type. RawOf finds
 * the byte buffer and pixel size of an image stored in the core's typed containers. The flips, the
 * transpose and the gather then treat each pixel as an opaque block of pixelBytes bytes. Apart
 * from a byte-triple path in FlipColumns, each move offers its loop to ForBlockSize, which runs it
 * over a fixed-size Block type for sizes 1, 2, 3, 4, 8 and 12; any other size falls back to a
 * byte-wise memcpy loop. Buffers are rows of w pixels stored one after another, with no padding
 * between rows.
 */
#include "PixelMoves.h"

#include <algorithm>
#include <cstring>

#include "Image.h"

namespace PixelMoves {

namespace {

// A pixel of N bytes that the compiler moves as one value.
template <std::size_t N>
struct Block {
    // Only the size matters: assigning a Block copies its N bytes as one value, so std::reverse
    // and element assignment move a whole pixel at once.
    unsigned char b[N];
};

// Calls body with a block of pixelBytes bytes when that size has loops of
// its own; false for the others.
template <class Body>
bool ForBlockSize(std::size_t pixelBytes, Body&& body) {
    // The block passed to body is a default value; body uses only its type, through decltype, to
    // pick P.
    switch (pixelBytes) {
        case 1: body(Block<1>{}); return true;
        case 2: body(Block<2>{}); return true;
        case 3: body(Block<3>{}); return true;
        case 4: body(Block<4>{}); return true;
        case 8: body(Block<8>{}); return true;
        case 12: body(Block<12>{}); return true;
        default: return false;
    }
}

// Bytes of one channel element for each pixel type; 0 marks a type with no fixed element, which
// RawOf treats as not raw.
std::size_t ElementSize(Zel::TypeOfPixel type) {
    switch (type) {
        case Zel::eByte:
        case Zel::eBool: return 1;
        case Zel::eInteger: return sizeof(int);
        case Zel::eReal: return sizeof(float);
        default: return 0;
    }
}

// Counts the elements of the container's own type, using the counter that matches that type; 0 for
// any other type.
std::size_t ElementCount(Zel::ContainerOfPixel& c) {
    switch (c.Type()) {
        case Zel::eByte:
        case Zel::eBool: return c.ByteCount();
        case Zel::eInteger: return c.IntCount();
        case Zel::eReal: return c.RealCount();
        default: return 0;
    }
}

// Side of the square tiles a transpose walks: both tiles stay in cache.
constexpr std::size_t kTile = 32;

// Writes dst row x (h pixels long) from src column x, tile by tile; edge tiles are cut short by
// min. With w = 100 and h = 70 the loops walk y tiles 0, 32 and 64 (the last one 6 rows high) and
// x tiles 0, 32, 64 and 96 (the last one 4 columns wide).
template <class P>
void TransposeBlocks(const P* src, std::size_t w, std::size_t h, P* dst) {
    for (std::size_t y0 = 0; y0 < h; y0 += kTile) {
        const std::size_t y1 = std::min(h, y0 + kTile);
        for (std::size_t x0 = 0; x0 < w; x0 += kTile) {
            const std::size_t x1 = std::min(w, x0 + kTile);
            for (std::size_t x = x0; x < x1; ++x) {
                // dst is h pixels wide, so its row x starts x * h pixels in.
                P* d = dst + x * h;
                for (std::size_t y = y0; y < y1; ++y) d[y] = src[y * w + x];
            }
        }
    }
}

}  // namespace

// Returns an empty Raw (data null, pixelBytes 0) unless the pixel type has a known element size,
// the container holds that same type, and its element count equals width x height x channels
// exactly and is non-zero. An unallocated image, or one whose buffer size differs, is therefore
// never treated as raw. pixelBytes is element size times channels: 3 byte channels give 3, and 2
// float channels give 2 * sizeof(float).
Raw RawOf(Zel::Image& image) {
    Raw raw;
    Zel::ContainerOfPixel& c = image.PixelContainer();
    const std::size_t element = ElementSize(image.PixelType());
    if (element == 0 || c.Type() != image.PixelType()) return raw;
    const std::size_t elements = std::size_t(image.Width()) * image.Height() * image.ChannelPerPixel();
    if (ElementCount(c) != elements || elements == 0) return raw;
    raw.data = static_cast<unsigned char*>(c.MemoryPointer());
    raw.pixelBytes = element * image.ChannelPerPixel();
    return raw;
}

// Swaps rows from the outside in through one row-sized buffer; for odd h the middle row stays put
// (h = 5 swaps 0 with 4 and 1 with 3, leaving row 2).
void FlipRows(unsigned char* data, std::size_t w, std::size_t h, std::size_t pixelBytes) {
    const std::size_t row = w * pixelBytes;
    std::vector<unsigned char> temp(row);
    for (std::size_t y = 0; y < h / 2; ++y) {
        unsigned char* a = data + y * row;
        unsigned char* b = data + (h - 1 - y) * row;
        std::memcpy(temp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, temp.data(), row);
    }
}

void FlipColumns(unsigned char* data, std::size_t w, std::size_t h, std::size_t pixelBytes) {
    const std::size_t row = w * pixelBytes;
    if (pixelBytes == 3 && w > 1) {
        // Byte triples move as four-byte copies out of a padded copy of the
        // row; each overlaps the next pixel, which is written right after.
        std::vector<unsigned char> temp(row + 1);
        for (std::size_t y = 0; y < h; ++y) {
            unsigned char* p = data + y * row;
            std::memcpy(temp.data(), p, row);
            // For x = 0 the four bytes read start at 3 * (w - 1), the last pixel, and reach the
            // padding byte at index row. The fourth byte written lands on pixel x + 1, which the
            // next iteration or the final three-byte copy overwrites.
            for (std::size_t x = 0; x + 1 < w; ++x) std::memcpy(p + 3 * x, temp.data() + 3 * (w - 1 - x), 4);
            // The last destination pixel takes the first source pixel as exactly three bytes, so
            // nothing past the row's end is written.
            std::memcpy(p + 3 * (w - 1), temp.data(), 3);
        }
        return;
    }
    // Sizes 1, 2, 4, 8 and 12, and size 3 with w of 1 or less, reverse each row in place as typed
    // blocks.
    const bool typed = ForBlockSize(pixelBytes, [&](auto block) {
        using P = decltype(block);
        for (std::size_t y = 0; y < h; ++y) {
            P* p = reinterpret_cast<P*>(data + y * row);
            std::reverse(p, p + w);
        }
    });
    if (typed) return;
    // Any other size swaps pixel x with pixel w - 1 - x through a pixel-sized buffer; the middle
    // pixel of an odd-width row stays.
    std::vector<unsigned char> temp(pixelBytes);
    for (std::size_t y = 0; y < h; ++y) {
        unsigned char* p = data + y * row;
        for (std::size_t x = 0; x < w / 2; ++x) {
            unsigned char* a = p + x * pixelBytes;
            unsigned char* b = p + (w - 1 - x) * pixelBytes;
            std::memcpy(temp.data(), a, pixelBytes);
            std::memcpy(a, b, pixelBytes);
            std::memcpy(b, temp.data(), pixelBytes);
        }
    }
}

// src and dst must not overlap, because dst is written while src is still being read.
void Transpose(const unsigned char* src, std::size_t w, std::size_t h, unsigned char* dst, std::size_t pixelBytes) {
    const bool typed = ForBlockSize(pixelBytes, [&](auto block) {
        using P = decltype(block);
        TransposeBlocks(reinterpret_cast<const P*>(src), w, h, reinterpret_cast<P*>(dst));
    });
    if (typed) return;
    // Generic sizes visit pixels in source order: dst pixel index x * h + y takes src pixel index
    // y * w + x.
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
            std::memcpy(dst + (x * h + y) * pixelBytes, src + (y * w + x) * pixelBytes, pixelBytes);
}

// h is the number of destination rows, one per ys entry; every xs[j] for j in [j0, j1) must index
// a valid source column.
void Gather(const unsigned char* src, unsigned char* dst, std::size_t w, std::size_t pixelBytes,
            const std::vector<long>& xs, std::size_t j0, std::size_t j1, const std::vector<long>& ys) {
    const std::size_t h = ys.size();
    const bool typed = ForBlockSize(pixelBytes, [&](auto block) {
        using P = decltype(block);
        const P* s = reinterpret_cast<const P*>(src);
        P* d = reinterpret_cast<P*>(dst);
        for (std::size_t i = 0; i < h; ++i) {
            // A negative ys entry marks a destination row to skip; its pixels keep what dst held.
            if (ys[i] < 0) continue;
            // Source row ys[i] and destination row i both step by w, and xs[j] indexes within the
            // source row, so xs = {2, 1, 0} over [0, 3) writes that row reversed.
            const P* from = s + std::size_t(ys[i]) * w;
            P* to = d + i * w;
            for (std::size_t j = j0; j < j1; ++j) to[j] = from[xs[j]];
        }
    });
    if (typed) return;
    for (std::size_t i = 0; i < h; ++i) {
        if (ys[i] < 0) continue;
        for (std::size_t j = j0; j < j1; ++j)
            std::memcpy(dst + (i * w + j) * pixelBytes, src + (std::size_t(ys[i]) * w + std::size_t(xs[j])) * pixelBytes,
                        pixelBytes);
    }
}

}  // namespace PixelMoves
