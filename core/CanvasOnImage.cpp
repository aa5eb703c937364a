#include "CanvasOnImage.h"

#include <cstdint>

#include "Debug.h"
#include "Image.h"

namespace Zel {

CanvasOnImage::CanvasOnImage(Image* image) : m_DrawColor(), m_pImage(image) {}

bool CanvasOnImage::BeginDraw(bool) { return true; }

void CanvasOnImage::EndDraw() {}

void CanvasOnImage::SetDrawColor(const Graphics2D::Color& color, unsigned) { m_DrawColor = color; }

void CanvasOnImage::SetFillColor(const Graphics2D::Color&) {}

void CanvasOnImage::DrawSolidRectangle(const Adt::Rectangle<int>&) {}

void CanvasOnImage::DrawPixel(const Adt::Point<int>& point) {
    if (!m_pImage) return;
    if (m_pImage->ChannelPerPixel() < 3) {
        m_pImage->Overlay().DrawText(0, 0, "CanvasOnImage needs RGB buffer");
        return;
    }
    unsigned int x = static_cast<unsigned int>(point.x), y = static_cast<unsigned int>(point.y);
    if (x >= m_pImage->Width() || y >= m_pImage->Height()) return;
    // Channel by channel: an image kind with more than three channels keeps
    // the others.
    Pixel& p = m_pImage->PixelAt(x, y);
    p.SetAt(0u, static_cast<int>(m_DrawColor.Red()));
    p.SetAt(1u, static_cast<int>(m_DrawColor.Green()));
    p.SetAt(2u, static_cast<int>(m_DrawColor.Blue()));
}

void CanvasOnImage::DrawLine(const Adt::Point<int>& from, const Adt::Point<int>& to) {
    // The overlay's stepping: n + 1 points, the start twice, the last one
    // step short of the end.
    std::int64_t dx = std::int64_t(from.x) - to.x, dy = std::int64_t(from.y) - to.y;
    if (dx < 0) dx = -dx;
    if (dy < 0) dy = -dy;
    std::int64_t n = dx > dy ? dx : dy;
    int sx = from.x < to.x ? 1 : (from.x == to.x ? 0 : -1);
    int sy = from.y < to.y ? 1 : (from.y == to.y ? 0 : -1);
    std::int64_t x = from.x, y = from.y, ex = 0, ey = 0;
    for (std::int64_t i = 0; i <= n; ++i) {
        Adt::Point<int> p(static_cast<int>(x), static_cast<int>(y));
        DrawPixel(p);
        ex += dx;
        ey += dy;
        if (ex > n) {
            ex -= n;
            x += sx;
        }
        if (ey > n) {
            ey -= n;
            y += sy;
        }
    }
}

}  // namespace Zel
