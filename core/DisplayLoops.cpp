/*
 * Turns rows of typed source pixels into 3-byte display pixels. Every public loop except Marks
 * gives Write a small lambda that yields one pixel's red, green and blue. Write then stores them
 * as they are or, when a mark row is given, chooses the mark colour through byte masks. Rgb skips
 * Write when there are no marks and copies the row whole, and Marks recolours a row that is
 * already drawn. The scaled kinds go through Level, which truncates and clamps to a byte.
 */
#include "DisplayLoops.h"

#include <cstring>

#include "MathLibrary.h"

namespace Zel {
namespace DisplayLoops {

namespace {

// Writes n display pixels, pixel(x, r, g, b) giving each one's bytes. A
// marked pixel is chosen by masks rather than a branch, so the marked loop
// vectorises as the plain one does.
template <typename PixelOf>
[[gnu::always_inline]] inline void Write(PixelOf pixel, const unsigned char* __restrict marks,
                                         const unsigned char* colour, unsigned char* __restrict d, std::size_t n) {
    // Keeping two separate loops means the unmarked path never reads a mark.
    if (!marks) {
        for (std::size_t x = 0; x < n; ++x) {
            unsigned char r, g, b;
            pixel(x, r, g, b);
            d[3 * x] = r;
            d[3 * x + 1] = g;
            d[3 * x + 2] = b;
        }
        return;
    }
    const unsigned char cr = colour[0], cg = colour[1], cb = colour[2];
    for (std::size_t x = 0; x < n; ++x) {
        unsigned char r, g, b;
        pixel(x, r, g, b);
        // k is 255 for a marked pixel and 0 otherwise, because -1 converts to 255. (r & ~k) | (cr
        // & k) then picks the colour byte when marked and the source byte when not: a mark of 7
        // gives k 255, and r becomes cr.
        const unsigned char k = static_cast<unsigned char>(-static_cast<int>(marks[x] != 0));
        d[3 * x] = static_cast<unsigned char>((r & ~k) | (cr & k));
        d[3 * x + 1] = static_cast<unsigned char>((g & ~k) | (cg & k));
        d[3 * x + 2] = static_cast<unsigned char>((b & ~k) | (cb & k));
    }
}

// trunc(t) clamped to 0..255; NaN gives 0 (it fails the first test).
[[gnu::always_inline]] inline unsigned char Level(float t) {
    // Comparisons with NaN are false, so NaN becomes 0 here, and the second clamp keeps it at 0.
    t = t > 0.0f ? t : 0.0f;
    t = t < 255.0f ? t : 255.0f;
    // t now lies in 0..255, so the conversion truncates toward zero: 254.9 gives 254.
    return static_cast<unsigned char>(static_cast<int>(t));
}

}  // namespace

ZEL_PIXEL_LOOP void Gray(const unsigned char* __restrict gray, const unsigned char* marks, const unsigned char* colour,
                         unsigned char* __restrict d, std::size_t n) {
    Write(
        [gray](std::size_t x, unsigned char& r, unsigned char& g, unsigned char& b) {
            // Inverted: gray 0 shows as white 255 and gray 255 as black.
            r = g = b = static_cast<unsigned char>(255 - gray[x]);
        },
        marks, colour, d, n);
}

ZEL_PIXEL_LOOP void Binary(const unsigned char* __restrict bits, const unsigned char* marks,
                           const unsigned char* colour, unsigned char* __restrict d, std::size_t n) {
    Write(
        [bits](std::size_t x, unsigned char& r, unsigned char& g, unsigned char& b) {
            // Any non-zero byte shows as black, not only 1.
            r = g = b = bits[x] ? 0 : 255;
        },
        marks, colour, d, n);
}

ZEL_PIXEL_LOOP void Rgb(const unsigned char* __restrict rgb, const unsigned char* marks, const unsigned char* colour,
                        unsigned char* __restrict d, std::size_t n) {
    if (!marks) {
        // Source and display use the same 3-byte layout, so an unmarked row is a straight copy of
        // n x 3 bytes.
        std::memcpy(d, rgb, n * 3);
        return;
    }
    Write(
        [rgb](std::size_t x, unsigned char& r, unsigned char& g, unsigned char& b) {
            r = rgb[3 * x];
            g = rgb[3 * x + 1];
            b = rgb[3 * x + 2];
        },
        marks, colour, d, n);
}

ZEL_PIXEL_LOOP void Real(const float* __restrict v, float lo, float scale, const unsigned char* marks,
                         const unsigned char* colour, unsigned char* __restrict d, std::size_t n) {
    Write(
        [=](std::size_t x, unsigned char& r, unsigned char& g, unsigned char& b) {
            r = b = 0;
            // Level is at most 255, so 255 - Level never wraps. A value of lo shows as full green
            // 255.
            g = static_cast<unsigned char>(255 - Level((v[x] - lo) * scale));
        },
        marks, colour, d, n);
}

ZEL_PIXEL_LOOP void Integer(const int* __restrict v, double lo, float scale, const unsigned char* marks,
                            const unsigned char* colour, unsigned char* __restrict d, std::size_t n) {
    // Both are whole numbers below 2^32 apart, so the double difference is
    // exact and rounds to float once, as the 64-bit integer one would.
    Write(
        [=](std::size_t x, unsigned char& r, unsigned char& g, unsigned char& b) {
            r = g = 0;
            // v[x] - lo is formed in double and rounded to float once, before scaling. For
            // example, v 2147483647 with lo -2147483648 gives exactly 4294967295 in double.
            b = static_cast<unsigned char>(255 - Level(static_cast<float>(double(v[x]) - lo) * scale));
        },
        marks, colour, d, n);
}

ZEL_PIXEL_LOOP void Spectrum(const float* __restrict v, float lo, float scale, const unsigned char* marks,
                             const unsigned char* colour, unsigned char* __restrict d, std::size_t n) {
    Write(
        [=](std::size_t x, unsigned char& r, unsigned char& g, unsigned char& b) {
            r = 0;
            // Not inverted, unlike Real and Integer: lo shows black, and the top of the range
            // shows green and blue at 255.
            g = b = Level((v[x] - lo) * scale);
        },
        marks, colour, d, n);
}

ZEL_PIXEL_LOOP void Marks(const unsigned char* __restrict marks, const unsigned char* colour, unsigned char* __restrict d,
                          std::size_t n) {
    // Uses the same mask choice as Write, but an unmarked pixel keeps the bytes already in d.
    const unsigned char cr = colour[0], cg = colour[1], cb = colour[2];
    for (std::size_t x = 0; x < n; ++x) {
        const unsigned char k = static_cast<unsigned char>(-static_cast<int>(marks[x] != 0));
        d[3 * x] = static_cast<unsigned char>((d[3 * x] & ~k) | (cr & k));
        d[3 * x + 1] = static_cast<unsigned char>((d[3 * x + 1] & ~k) | (cg & k));
        d[3 * x + 2] = static_cast<unsigned char>((d[3 * x + 2] & ~k) | (cb & k));
    }
}

}  // namespace DisplayLoops
}  // namespace Zel
