// OSX and Cocoa: the two small platform services the drawing interface needs,
// rebuilt for Linux.
//
// Cocoa::AutoReleasePool marks a scope in which toolkit objects made on the
// calling thread are released; on Linux nothing needs releasing, so it is an
// empty scope object that code keeps wrapping its loops in.
//
// OSX::drawRGBBuffer puts a 24-bit RGB buffer on the calling thread's current
// draw target. A canvas sets that target in BeginDraw and clears it in
// EndDraw (ScopedDrawTarget does both); with no target the call draws
// nothing. The scaling itself is the pure function ScaleRGBBuffer, which a
// target applies to its own pixels (RasterDrawTarget does so for a plain
// top-down RGB raster such as a toolkit image's data).
//
// Ownership: targets are owned by whoever sets them; buffers stay the
// caller's and are never copied. Threads: any thread; the current target is
// per thread.
#pragma once

#include <cstddef>

#include "Adt.h"

namespace Cocoa {

class AutoReleasePool {
public:
    AutoReleasePool() {}
    ~AutoReleasePool() {}
    AutoReleasePool(const AutoReleasePool&) = delete;
    AutoReleasePool& operator=(const AutoReleasePool&) = delete;
};

}  // namespace Cocoa

namespace OSX {

// Scales a bottom-up RGB image (srcWidth x srcHeight, rows of srcWidth * 3
// bytes, image row 0 stored last) by nearest neighbour into the rectangle
// (x, y, width, height) of a top-down RGB raster, image row 0 at the top.
// Parts of the rectangle outside the raster are clipped; empty sizes and
// null buffers draw nothing.
void ScaleRGBBuffer(const unsigned char* src, int srcWidth, int srcHeight,
                    unsigned char* dst, int dstWidth, int dstHeight, std::size_t dstStride,
                    int x, int y, int width, int height);

// Where drawRGBBuffer draws. (x, y, width, height) is the destination
// rectangle in the target's coordinates, already resolved for stretching.
class DrawTarget {
public:
    virtual ~DrawTarget();
    virtual void DrawRGB(const unsigned char* src, int srcWidth, int srcHeight,
                         int x, int y, int width, int height) = 0;
};

// A target over a top-down RGB raster that the caller owns.
class RasterDrawTarget : public DrawTarget {
public:
    RasterDrawTarget(unsigned char* pixels, int width, int height, std::size_t stride);
    void DrawRGB(const unsigned char* src, int srcWidth, int srcHeight,
                 int x, int y, int width, int height) override;

private:
    unsigned char* m_pPixels;
    int m_nWidth;
    int m_nHeight;
    std::size_t m_uStride;
};

// The calling thread's current target; Set returns the previous one.
DrawTarget* SetCurrentDrawTarget(DrawTarget* target);
DrawTarget* CurrentDrawTarget();

// Makes a target current for a scope and restores the previous one.
class ScopedDrawTarget {
public:
    explicit ScopedDrawTarget(DrawTarget* target) : m_pPrevious(SetCurrentDrawTarget(target)) {}
    ~ScopedDrawTarget() { SetCurrentDrawTarget(m_pPrevious); }
    ScopedDrawTarget(const ScopedDrawTarget&) = delete;
    ScopedDrawTarget& operator=(const ScopedDrawTarget&) = delete;

private:
    DrawTarget* m_pPrevious;
};

// Draws a bottom-up RGB buffer of width x height pixels on the current
// target: scaled into rect when stretch is set or when the image does not
// fit strictly inside rect, otherwise at its natural size at rect's top-left.
void drawRGBBuffer(unsigned char* buffer, int width, int height, Adt::Rectangle<int> rect, bool stretch);

}  // namespace OSX
