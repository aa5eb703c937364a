// Zel::OverlayOfAnImage: the plane of marks every image carries.
//
// Promises: one mark byte per pixel, row by row from the top; drawing writes
// 1. A mark lands only when its linear index y * width + x lies inside the
// plane (computed in 64 bits, negative indexes dropped); there is no other
// clipping, so a point past the right edge wraps into the next row.
// Owns: its marks. Threads: used by the one thread that holds the image.
#pragma once

#include <cstdint>

#include "Adt.h"
#include "Graphics2D.h"
#include "MemoryLibrary.h"

namespace Zel {

// One 5 x 7 glyph: the character and 35 pattern characters, seven rows of
// five, "#" for a dot. Glyph 0 (a solid block) stands for every character
// without a glyph of its own.
struct OverlayGlyph {
    char character;
    const char* pattern;
};
constexpr int kOverlayGlyphCount = 38;
extern const OverlayGlyph g_OverlayFont[kOverlayGlyphCount];

class OverlayOfAnImage {
public:
    OverlayOfAnImage();
    ~OverlayOfAnImage();
    OverlayOfAnImage(const OverlayOfAnImage&) = delete;
    OverlayOfAnImage& operator=(const OverlayOfAnImage&) = delete;

    // Negative sizes count as 0. False (and an empty plane) when the marks
    // cannot be had. clear = false is for callers that overwrite every mark.
    bool Create(int width, int height, bool clear = true);
    bool Copy(OverlayOfAnImage& other);  // marks and size, not the colour
    void Clear();
    void Free();

    void SetDrawingColor(const Graphics2D::Color& color);
    Graphics2D::Color& DrawingColor() { return m_DrawingColor; }

    int Width() const { return m_iWidth; }
    int Height() const { return m_iHeight; }
    unsigned char* Data();                   // null for an empty plane
    const unsigned char* Data() const;
    unsigned char Data(int i) const;         // 0 outside the plane
    std::size_t MarkCount() const;

    void DrawPixel(int x, int y);
    void ErasePixel(int x, int y);
    unsigned char GetPixel(int x, int y) const;  // 0 outside the plane

    void DrawVertialLine(int x, int y1, int y2);
    void DrawHorizontalLine(int y, int x1, int x2);
    void DrawLine(int x1, int y1, int x2, int y2);
    void DrawRectangle(int left, int top, int right, int bottom);
    void DrawRectangle(const Adt::Rectangle<int>& rect);
    void DrawRectangleAt(int x, int y, int w, int h);
    void DrawCrossHair(int left, int top, int right, int bottom);
    void DrawCrossHair(int x, int y, int size);
    void DrawCrossHairAt(int x, int y, int w, int h);
    void DrawMarkX(int left, int top, int right, int bottom);
    void DrawMarkX(int x, int y, int size);
    void DrawEllipse(int left, int top, int right, int bottom);
    void DrawEllipseAt(int x, int y, int w, int h);
    void DrawText(int x, int y, const char* text);

private:
    // Linear index of (x, y), or -1 when it falls outside the plane.
    std::int64_t IndexOf(std::int64_t x, std::int64_t y) const;
    void Mark(std::int64_t x, std::int64_t y, unsigned char value);

    MemoryLibrary::IndexableBuffer<bool> m_Marks;
    int m_iWidth;
    int m_iHeight;
    Graphics2D::Color m_DrawingColor;
};

}  // namespace Zel
