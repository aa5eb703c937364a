// The row loops behind the image kinds' Draw: typed pixels in, display
// pixels out (3 bytes each: red, green, blue).
//
// Promises: each call writes all n display pixels of d from n source pixels;
// where marks is not null, a pixel whose mark is not 0 shows colour (3 bytes)
// instead, in the same pass. The scaled kinds show s = trunc((v - lo) x
// scale) in single precision, clamped to 0..255, NaN giving 0: the values a
// kind passes (lo its smallest value, scale 255 / range) never reach past
// 255, so this is the low byte the display rule asks for. Every build of a
// loop (see ZEL_PIXEL_LOOP) gives the same bytes.
// Threads: none; the caller owns the buffers.
#pragma once

#include <cstddef>

namespace Zel {
namespace DisplayLoops {

// Gray 255 - v in all three.
void Gray(const unsigned char* gray, const unsigned char* marks, const unsigned char* colour, unsigned char* d,
          std::size_t n);
// Black for a non-zero byte, white for 0.
void Binary(const unsigned char* bits, const unsigned char* marks, const unsigned char* colour, unsigned char* d,
            std::size_t n);
// The three bytes as stored.
void Rgb(const unsigned char* rgb, const unsigned char* marks, const unsigned char* colour, unsigned char* d,
         std::size_t n);
// Green 255 - s.
void Real(const float* v, float lo, float scale, const unsigned char* marks, const unsigned char* colour,
          unsigned char* d, std::size_t n);
// Blue 255 - s, the offset v - lo taken exactly before it is rounded to
// single precision.
void Integer(const int* v, double lo, float scale, const unsigned char* marks, const unsigned char* colour,
             unsigned char* d, std::size_t n);
// Green and blue s.
void Spectrum(const float* v, float lo, float scale, const unsigned char* marks, const unsigned char* colour,
              unsigned char* d, std::size_t n);

// Marked pixels of a display row already drawn take colour; marks is not
// null here.
void Marks(const unsigned char* marks, const unsigned char* colour, unsigned char* d, std::size_t n);

}  // namespace DisplayLoops
}  // namespace Zel
