// TamsoCanvas: Graphics2D::Canvas on a wxGraphicsContext, and the font and
// metrics the editor draws text with.
//
// Promises:
// - Colours are opaque device RGB; lines have round caps and joins at the
//   pen width (0 counts as 1); frames of rectangles are painted one unit
//   wide inside the rectangle in the FILL colour; rounded rectangles clamp
//   the radius to half the shorter side; the four-point spline is a
//   polyline; text is "Arial" (Liberation Sans on Debian) in black at the
//   font height, top-left at the point, UTF-8 or else Latin-1.
// - Pen, fill and font are this canvas's own state (not process-wide) and
//   are applied to every context the canvas draws on.
// - TextSize measures with TamsoFontMetrics::Current(), like every canvas
//   of the editor, so layouts agree whichever canvas measured them.
// - BeginDraw/EndDraw nest on one thread; the outermost pair opens and
//   closes the variant's context and makes the canvas the thread's
//   OSX draw target, so Graphics2D::Image::Draw lands here.
//
// Ownership: a canvas never owns the context it is given (TamsoRetainCanvas);
// TamsoImageCanvas owns the context it opens on its bitmap.
//
// Threads: the main thread only (wx drawing).
#pragma once

#include <memory>
#include <mutex>

#include <wx/dcclient.h>
#include <wx/graphics.h>

#include "Graphics2D.h"
#include "OSX.h"
#include "TamsoImmediateCanvas.h"

// "Arial" at a pixel height; made once per height.
const wxFont& TamsoArialFont(int height);
// A text of the core as wx text: UTF-8 when valid, else Latin-1.
wxString TamsoWxText(const char* text);
// A paint handler's context: the window's client area cleared to white,
// origin moved to the scrolled content's (0, 0). Null when none can be made.
std::unique_ptr<wxGraphicsContext> TamsoPaintContext(const wxWindowDC& dc, const wxSize& client,
                                                     const wxPoint& scrolledOrigin);

class TamsoCanvas : public Graphics2D::Canvas, public TamsoRasterSink {
public:
    TamsoCanvas();
    ~TamsoCanvas() override;
    TamsoCanvas(const TamsoCanvas&) = delete;
    TamsoCanvas& operator=(const TamsoCanvas&) = delete;

    using Graphics2D::Canvas::Draw4PointsSpline;
    using Graphics2D::Canvas::DrawCrossHair;

    bool BeginDraw(bool hint) override;
    void EndDraw() override;
    void SetDrawColor(const Graphics2D::Color& color, unsigned lineWidth) override;
    void SetFillColor(const Graphics2D::Color& color) override;
    void SetFont(const char* name, unsigned short width, unsigned short height,
                 const Graphics2D::Color& color) override;
    void SetClipping(const Adt::Rectangle<int>&) override {}
    void ResetClipping() override {}
    void DrawPixel(const Adt::Point<int>& point) override;
    void DrawLine(const Adt::Point<int>& from, const Adt::Point<int>& to) override;
    void Draw4PointsSpline(const Adt::Point<int>& start, const Adt::Point<int>& inner1,
                           const Adt::Point<int>& inner2, const Adt::Point<int>& end) override;
    void DrawFrameRectangle(const Adt::Rectangle<int>& rect) override;
    void DrawFrameRoundedRectangle(const Adt::Rectangle<int>& rect, int radius) override;
    void DrawSolidRectangle(const Adt::Rectangle<int>& rect) override;
    void DrawFrameEllipse(const Adt::Rectangle<int>& boundingBox) override;
    void DrawSolidEllipse(const Adt::Rectangle<int>& boundingBox) override;
    void DrawTextString(const Adt::Point<int>& point, const char* text) override;
    void DrawImage(const Adt::Rectangle<int>& rect, Graphics2D::Image& image, bool stretch) override;
    void DrawSelf(Graphics2D::Canvas*) override {}
    Adt::Size<int> TextSize(const char* text) override;
    void* ContainerHandle() override { return nullptr; }

    // A top-down RGB block at (x, y), one unit per pixel.
    void DrawRaster(const unsigned char* rgb, int width, int height, int x, int y) override;

    const Adt::Size<int>& FontSize() const { return m_fontSize; }

protected:
    // The outermost BeginDraw opens the context, the outermost EndDraw
    // closes it; a variant without a context refuses to draw.
    virtual wxGraphicsContext* OpenContext() = 0;
    virtual void CloseContext() {}

private:
    class PixelTarget : public OSX::DrawTarget {
    public:
        explicit PixelTarget(TamsoCanvas& owner) : m_owner(owner) {}
        void DrawRGB(const unsigned char* src, int srcWidth, int srcHeight, int x, int y, int width,
                     int height) override;

    private:
        TamsoCanvas& m_owner;
    };

    void ApplyPen();
    void ApplyBrush();

    std::recursive_mutex m_lock;
    int m_nDepth = 0;
    wxGraphicsContext* m_pContext = nullptr;
    OSX::DrawTarget* m_pPreviousTarget = nullptr;
    PixelTarget m_target;
    Adt::Size<int> m_fontSize{10, 10};
    wxColour m_drawColor;
    unsigned m_uLineWidth = 1;
    wxColour m_fillColor{0, 0, 0};
};
