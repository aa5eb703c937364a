/*
 * Implements the Linux drawing path that puts a bottom-up RGB image on whatever target the calling
 * thread has made current. The current target is a thread_local pointer, so setting it on one
 * thread never affects another. drawRGBBuffer chooses natural or scaled size from the rectangle
 * and forwards to the target's DrawRGB. RasterDrawTarget answers that call by running
 * ScaleRGBBuffer over its own pixels, size and stride.
 */
#include "OSX.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace OSX {

namespace {

thread_local DrawTarget* t_pCurrentTarget = nullptr;

}  // namespace

void ScaleRGBBuffer(const unsigned char* src, int srcWidth, int srcHeight,
                    unsigned char* dst, int dstWidth, int dstHeight, std::size_t dstStride,
                    int x, int y, int width, int height) {
    if (!src || !dst || srcWidth <= 0 || srcHeight <= 0 || width <= 0 || height <= 0 ||
        dstWidth <= 0 || dstHeight <= 0)
        return;
    // Clip in 64 bits: the rectangle may lie far outside the raster.
    const int64_t x0 = std::max<int64_t>(x, 0);
    const int64_t y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(x) + width, dstWidth);
    const int64_t y1 = std::min<int64_t>(int64_t(y) + height, dstHeight);
    if (x0 >= x1 || y0 >= y1)
        return;

    // Source column of every destination column, sampled at pixel centres.
    std::vector<std::size_t> columnOffset(static_cast<std::size_t>(x1 - x0));
    // Only the clipped columns are listed, so a huge rectangle costs no more than the raster's
    // width, and one list serves every row.
    for (int64_t dx = x0; dx < x1; ++dx) {
        // Centre sampling: destination column dx takes source column ((2(dx - x) + 1) * srcWidth)
        // / (2 * width). A 4-wide source drawn 2 wide takes columns 1 and 3. Since dx - x < width,
        // the result stays below srcWidth.
        const int64_t c = ((2 * (dx - x) + 1) * srcWidth) / (2 * int64_t(width));
        columnOffset[static_cast<std::size_t>(dx - x0)] = static_cast<std::size_t>(c) * 3;
    }
    const std::size_t srcRowBytes = static_cast<std::size_t>(srcWidth) * 3;
    for (int64_t dy = y0; dy < y1; ++dy) {
        const int64_t r = ((2 * (dy - y) + 1) * srcHeight) / (2 * int64_t(height));
        // Flips the image: sampled image row r lives in memory row srcHeight - 1 - r of the
        // bottom-up source.
        const unsigned char* srcRow = src + static_cast<std::size_t>(srcHeight - 1 - r) * srcRowBytes;
        // Writing starts at the clipped left column x0, which matches the first entry of
        // columnOffset.
        unsigned char* out = dst + static_cast<std::size_t>(dy) * dstStride + static_cast<std::size_t>(x0) * 3;
        for (std::size_t off : columnOffset) {
            const unsigned char* p = srcRow + off;
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
            out += 3;
        }
    }
}

DrawTarget::~DrawTarget() = default;

RasterDrawTarget::RasterDrawTarget(unsigned char* pixels, int width, int height, std::size_t stride)
    : m_pPixels(pixels), m_nWidth(width), m_nHeight(height), m_uStride(stride) {}

void RasterDrawTarget::DrawRGB(const unsigned char* src, int srcWidth, int srcHeight,
                               int x, int y, int width, int height) {
    ScaleRGBBuffer(src, srcWidth, srcHeight, m_pPixels, m_nWidth, m_nHeight, m_uStride,
                   x, y, width, height);
}

DrawTarget* SetCurrentDrawTarget(DrawTarget* target) {
    // Returns the replaced target so ScopedDrawTarget can restore it when its scope ends.
    DrawTarget* previous = t_pCurrentTarget;
    t_pCurrentTarget = target;
    return previous;
}

DrawTarget* CurrentDrawTarget() {
    return t_pCurrentTarget;
}

void drawRGBBuffer(unsigned char* buffer, int width, int height, Adt::Rectangle<int> rect, bool stretch) {
    Cocoa::AutoReleasePool pool;
    DrawTarget* target = t_pCurrentTarget;
    if (!target || !buffer || width <= 0 || height <= 0)
        return;
    const int left = rect.TopLeft().x;
    const int top = rect.TopLeft().y;
    // 64 bits: corners far apart must not wrap.
    const int64_t rectWidth = int64_t(rect.BottomRight().x) - left;
    const int64_t rectHeight = int64_t(rect.BottomRight().y) - top;
    // Natural size only when the rectangle is strictly larger in both directions: a 2x2 image in a
    // 3x3 rectangle is placed at the top-left, while in a 2x4 one it is scaled.
    if (!stretch && rectWidth > width && rectHeight > height) {
        target->DrawRGB(buffer, width, height, left, top, width, height);
        return;
    }
    // A zero or negative extent draws nothing; so does one that int cannot hold, because DrawRGB
    // takes int sizes.
    if (rectWidth <= 0 || rectHeight <= 0 || rectWidth > INT32_MAX || rectHeight > INT32_MAX)
        return;
    target->DrawRGB(buffer, width, height, left, top, int(rectWidth), int(rectHeight));
}

}  // namespace OSX
