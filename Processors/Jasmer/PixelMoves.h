// Moves of whole pixels over raw pixel memory, whatever the element type:
// a pixel is a block of pixelBytes bytes (channels x element size), rows
// stored one after another from the top. The block sizes of the core's
// kinds (1, 3, 4, 8) get loops of their own; other sizes a generic one.
//
// Nothing here allocates or checks: callers hand over buffers of w x h
// pixels.
#pragma once

#include <cstddef>
#include <vector>

namespace Zel {
class Image;
}

namespace PixelMoves {

// The pixel memory of an image stored in the core's typed buffers (any of
// the core's pixel types, one element per channel of every pixel); data is
// null for anything else (plug-in storage), which callers move through the
// pixel cursor instead.
struct Raw {
    unsigned char* data = nullptr;
    std::size_t pixelBytes = 0;
};
Raw RawOf(Zel::Image& image);

// Row y and row h - 1 - y exchange places.
void FlipRows(unsigned char* data, std::size_t w, std::size_t h, std::size_t pixelBytes);
// Pixel x and pixel w - 1 - x of every row exchange places.
void FlipColumns(unsigned char* data, std::size_t w, std::size_t h, std::size_t pixelBytes);
// dst (h wide, w high) pixel (y, x) = src (w wide, h high) pixel (x, y).
void Transpose(const unsigned char* src, std::size_t w, std::size_t h, unsigned char* dst, std::size_t pixelBytes);
// For every row i with ys[i] >= 0 and every column j in [j0, j1): dst pixel
// (j, i) = src pixel (xs[j], ys[i]); both images w wide. Other pixels stay.
void Gather(const unsigned char* src, unsigned char* dst, std::size_t w, std::size_t pixelBytes,
            const std::vector<long>& xs, std::size_t j0, std::size_t j1, const std::vector<long>& ys);

}  // namespace PixelMoves
