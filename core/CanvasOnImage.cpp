#include "CanvasOnImage.h"

#include <cstdint>

#include "Debug.h"
#include "Image.h"
#include "Overlay.h"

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
    if (!m_pImage) return;
    OverlayLine line(from.x, from.y, to.x, to.y);
    if (m_pImage->ChannelPerPixel() < 3) {
        // Every point would write the same notice.
        DrawPixel(from);
        return;
    }
    // Points outside the image are dropped anyway: visit only the run of
    // the line inside it, so a line to far-away coordinates stays cheap.
    std::int64_t first = 0, last = 0;
    if (m_pImage->LinearSize() == 0 ||
        !line.Within(0, std::int64_t(m_pImage->Width()) - 1, 0, std::int64_t(m_pImage->Height()) - 1, first, last))
        return;
    line.Walk(first, last, [this](std::int64_t x, std::int64_t y) {
        Adt::Point<int> p(static_cast<int>(x), static_cast<int>(y));
        DrawPixel(p);
    });
}

}  // namespace Zel
