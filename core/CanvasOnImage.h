// Zel::CanvasOnImage: a Graphics2D::Canvas whose drawing lands in the pixels
// of an RGB image, so canvas code (plots, figures) can paint into an image
// that then flows through a pipeline.
//
// Promises: pixels and lines in the drawing colour; points outside the image
// are dropped; on an image with fewer than three channels nothing is
// painted and "CanvasOnImage needs RGB buffer" is written on its overlay. A
// null image is ignored. Other canvas operations keep the base defaults.
// Owns nothing: the image is the caller's.
// Threads: the thread that holds the image.
#pragma once

#include "Graphics2D.h"

namespace Zel {

class Image;

class CanvasOnImage : public Graphics2D::Canvas {
public:
    explicit CanvasOnImage(Image* image);

    bool BeginDraw(bool hint) override;
    void EndDraw() override;
    void SetDrawColor(const Graphics2D::Color& color, unsigned lineWidth) override;
    void SetFillColor(const Graphics2D::Color& color) override;
    void DrawPixel(const Adt::Point<int>& point) override;
    void DrawLine(const Adt::Point<int>& from, const Adt::Point<int>& to) override;
    void DrawSolidRectangle(const Adt::Rectangle<int>& rect) override;

    Graphics2D::Color& DrawColor() { return m_DrawColor; }

private:
    Graphics2D::Color m_DrawColor;
    Image* m_pImage;
};

}  // namespace Zel
