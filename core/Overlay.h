// Zel::OverlayOfAnImage: the plane of marks every image carries.
//
// Promises: one mark byte per pixel, row by row from the top; drawing writes
// 1. A mark lands only when its linear index y * width + x lies inside the
// plane (computed in 64 bits, negative indexes dropped); there is no other
// clipping, so a point past the right edge wraps into the next row. The
// plane is made on the first mark (or the first Data()); until then it
// reads as all clear, so an image nobody marks costs no plane. Share lets
// overlays read one plane; the first to change its marks gets a copy of its
// own then, so each still behaves as if it held its own marks.
// Owns: its marks, or a hold on a shared plane (the last holder frees it).
// Threads: used by the one thread that holds the image; overlays that share
// a plane may be on different threads (the count of holders is atomic and a
// shared plane is only read).
#pragma once

#include <atomic>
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

// The points of a line as the overlay steps it: n + 1 points for n the
// longer axis, the start twice and the last point one step short of the
// end. Point i is worked out directly, so callers can walk only the part of
// a long line that can be seen.
class OverlayLine {
public:
    OverlayLine(int x1, int y1, int x2, int y2);
    std::int64_t Last() const { return m_n; }  // points are 0 .. Last()
    std::int64_t X(std::int64_t i) const { return m_x1 + m_sx * Steps(i, m_dx); }
    std::int64_t Y(std::int64_t i) const { return m_y1 + m_sy * Steps(i, m_dy); }
    // The points from..to (inclusive, inside 0 .. Last()) in order.
    template <typename F>
    void Walk(std::int64_t from, std::int64_t to, F visit) const;
    // The points whose x lies in [lo, hi] and y in [top, bottom]: a range
    // of indices, since x and y move one way only. False when there is none.
    bool Within(std::int64_t lo, std::int64_t hi, std::int64_t top, std::int64_t bottom, std::int64_t& from,
                std::int64_t& to) const;

private:
    // How often the error term has overflowed after i steps of d, and the
    // error term then.
    std::int64_t Steps(std::int64_t i, std::int64_t d) const;
    std::int64_t Error(std::int64_t i, std::int64_t d) const;

    std::int64_t m_x1, m_y1, m_dx, m_dy, m_n;
    int m_sx, m_sy;
};

template <typename F>
void OverlayLine::Walk(std::int64_t from, std::int64_t to, F visit) const {
    if (from > to) return;
    std::int64_t x = X(from), y = Y(from);
    std::int64_t ex = Error(from, m_dx);
    std::int64_t ey = Error(from, m_dy);
    for (std::int64_t i = from; i <= to; ++i) {
        visit(x, y);
        ex += m_dx;
        ey += m_dy;
        if (ex > m_n) {
            ex -= m_n;
            x += m_sx;
        }
        if (ey > m_n) {
            ey -= m_n;
            y += m_sy;
        }
    }
}

class OverlayOfAnImage {
public:
    OverlayOfAnImage();
    ~OverlayOfAnImage();
    OverlayOfAnImage(const OverlayOfAnImage&) = delete;
    OverlayOfAnImage& operator=(const OverlayOfAnImage&) = delete;

    // Negative sizes count as 0. A clear plane is made on its first mark;
    // clear = false (callers that overwrite every mark) makes it now, and
    // gives false (and an empty plane) when it cannot be had.
    bool Create(int width, int height, bool clear = true);
    bool Copy(OverlayOfAnImage& other);  // marks and size, not the colour
    // The same as Copy without copying: other's plane is read by both until
    // either changes its marks. A pointer Data() gave out for other's plane
    // must not be written through after this.
    void Share(OverlayOfAnImage& other);
    void Clear();
    void Free();

    void SetDrawingColor(const Graphics2D::Color& color);
    Graphics2D::Color& DrawingColor() { return m_DrawingColor; }

    int Width() const { return m_iWidth; }
    int Height() const { return m_iHeight; }
    // The marks, made (all clear) if need be; null for an empty plane or
    // when the plane cannot be had. The writable ones are this overlay's
    // own (a shared plane is copied first); a pointer lasts until this
    // overlay next changes.
    unsigned char* Data();
    const unsigned char* Data() const;
    unsigned char Data(int i) const;         // 0 outside the plane
    std::size_t MarkCount() const;           // width x height
    // The marks without making them: null while nothing was ever marked.
    const unsigned char* MarksIfAny() const;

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

    // A plane of marks and the number of overlays holding it.
    struct Plane {
        std::atomic<int> holders{1};
        MemoryLibrary::IndexableBuffer<bool> marks;
    };
    unsigned char* Marks() const;
    bool MakePlane() const;
    bool NewPlane(bool clear) const;  // drops the hold on the old one
    bool SharesPlane() const;
    void Release() const;
    unsigned char* Writable();  // this overlay's own marks, made or copied

    mutable Plane* m_pPlane;
    int m_iWidth;
    int m_iHeight;
    Graphics2D::Color m_DrawingColor;
};

}  // namespace Zel
