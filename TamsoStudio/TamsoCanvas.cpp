/*
 * Implements the Graphics2D canvas on a wxGraphicsContext that a subclass opens, along with free
 * helpers for the cached Arial font, text conversion and paint-handler setup. BeginDraw takes a
 * recursive lock; on the outermost call it opens the context, applies the stored pen and brush and
 * installs PixelTarget as the current OSX draw target, and EndDraw undoes this on the outermost
 * return. Colour, line width and font size live in fields, so setters called outside a draw only
 * record them, and the values are applied when the next context opens. Drawing calls made without
 * an open context do nothing. Raster blocks reach the context through PixelTarget as wx bitmaps.
 */
#include "TamsoCanvas.h"

#include <algorithm>
#include <map>

#include <wx/dcclient.h>
#include <wx/image.h>

#include "TamsoFontMetrics.h"

namespace {

// Alpha is dropped; every colour is drawn opaque.
wxColour DeviceColour(const Graphics2D::Color& color) {
    return wxColour(color.Red(), color.Green(), color.Blue(), wxALPHA_OPAQUE);
}

// Rectangles are held as corners, and width and height are computed in double so large coordinates
// do not overflow int. Example: (8,15)-(45,45) gives left 8, top 15, width 37, height 30.
double Left(const Adt::Rectangle<int>& r) { return r.TopLeft().x; }
double Top(const Adt::Rectangle<int>& r) { return r.TopLeft().y; }
double Width(const Adt::Rectangle<int>& r) { return double(r.BottomRight().x) - r.TopLeft().x; }
double Height(const Adt::Rectangle<int>& r) { return double(r.BottomRight().y) - r.TopLeft().y; }

// Pixel blocks larger than this on a side are clipped.
constexpr int kMaxBlockSide = 4096;

}  // namespace

const wxFont& TamsoArialFont(int height) {
    // A function-local cache keyed by the clamped height, so each size is made once, and the
    // returned reference stays valid because std::map never moves its nodes.
    static std::map<int, wxFont> fonts;
    // Out-of-range heights are clamped: 0 or any negative height gives 1, and 5000 gives 1000.
    height = std::clamp(height, 1, 1000);
    auto found = fonts.find(height);
    if (found != fonts.end()) return found->second;
    // wxSize(0, height) asks for a pixel height and leaves the width free.
    wxFont font(wxFontInfo(wxSize(0, height)).FaceName("Arial"));
    return fonts.emplace(height, font).first->second;
}

wxString TamsoWxText(const char* text) {
    wxString out;
    // Each code point becomes one wx character.
    for (char32_t cp : TamsoTextCodePoints(text)) out += wxUniChar(static_cast<unsigned>(cp));
    return out;
}

std::unique_ptr<wxGraphicsContext> TamsoPaintContext(const wxWindowDC& dc, const wxSize& client,
                                                     const wxPoint& scrolledOrigin) {
    // Create may fail; the null pointer is returned for the caller to check.
    std::unique_ptr<wxGraphicsContext> context(wxGraphicsContext::Create(dc));
    if (!context) return context;
    context->SetBrush(*wxWHITE_BRUSH);
    context->SetPen(*wxTRANSPARENT_PEN);
    // The clear comes before the translate, so it covers the visible client area and not the
    // content's origin.
    context->DrawRectangle(0, 0, client.x, client.y);
    // The context moves by minus the scroll origin: with the view scrolled to (0, 200), content
    // point (0, 200) lands at the top of the window.
    context->Translate(-scrolledOrigin.x, -scrolledOrigin.y);
    return context;
}

TamsoCanvas::TamsoCanvas() : m_target(*this) {
    // The initial pen is white at width 1.
    SetDrawColor(Graphics2D::Color(255, 255, 255), 1);
}

TamsoCanvas::~TamsoCanvas() = default;

bool TamsoCanvas::BeginDraw(bool) {
    // The lock is taken on every call, nested ones included, and released once per EndDraw; the
    // recursive mutex lets the same thread nest.
    m_lock.lock();
    if (m_nDepth == 0) {
        m_pContext = OpenContext();
        // On failure the lock is released and the depth stays 0, so a following EndDraw returns at
        // its guard.
        if (!m_pContext) {
            m_lock.unlock();
            return false;
        }
        // Integer coordinates are pixel edges: no half-pixel shift, so fills
        // and frames land on whole pixels.
        m_pContext->DisableOffset();
        // The stored state is applied to the fresh context, because setters called before
        // BeginDraw only recorded it.
        ApplyPen();
        ApplyBrush();
        // The previous target is kept so that it is restored on the outermost EndDraw.
        m_pPreviousTarget = OSX::SetCurrentDrawTarget(&m_target);
    }
    ++m_nDepth;
    return true;
}

void TamsoCanvas::EndDraw() {
    if (m_nDepth <= 0) return;  // unbalanced: the lock is not ours
    if (--m_nDepth == 0) {
        // Teardown reverses BeginDraw: the target is restored first, the pointer is cleared, and
        // then the variant closes its context.
        OSX::SetCurrentDrawTarget(m_pPreviousTarget);
        m_pPreviousTarget = nullptr;
        m_pContext = nullptr;
        CloseContext();
    }
    // This releases the lock taken by the paired BeginDraw.
    m_lock.unlock();
}

void TamsoCanvas::ApplyPen() {
    if (!m_pContext) return;
    // A width of 0 is drawn as 1.
    m_pContext->SetPen(m_pContext->CreatePen(
        wxGraphicsPenInfo(m_drawColor, std::max(1u, m_uLineWidth)).Cap(wxCAP_ROUND).Join(wxJOIN_ROUND)));
}

void TamsoCanvas::ApplyBrush() {
    if (m_pContext) m_pContext->SetBrush(wxBrush(m_fillColor));
}

void TamsoCanvas::SetDrawColor(const Graphics2D::Color& color, unsigned lineWidth) {
    m_drawColor = DeviceColour(color);
    m_uLineWidth = lineWidth;
    // While a context is open the new pen takes effect at once; otherwise it waits for BeginDraw.
    ApplyPen();
}

void TamsoCanvas::SetFillColor(const Graphics2D::Color& color) {
    m_fillColor = DeviceColour(color);
    ApplyBrush();
}

void TamsoCanvas::SetFont(const char*, unsigned short width, unsigned short height, const Graphics2D::Color&) {
    // Always Arial in black: the name and colour are not used.
    m_fontSize = Adt::Size<int>(width, height);
}

void TamsoCanvas::DrawPixel(const Adt::Point<int>& point) {
    if (!m_pContext) return;
    wxGraphicsPath path = m_pContext->CreatePath();
    // A filled 1x1 square, so the pixel takes the fill colour and not the pen's.
    path.AddRectangle(point.x, point.y, 1, 1);
    m_pContext->FillPath(path);
}

void TamsoCanvas::DrawLine(const Adt::Point<int>& from, const Adt::Point<int>& to) {
    if (m_pContext) m_pContext->StrokeLine(from.x, from.y, to.x, to.y);
}

void TamsoCanvas::Draw4PointsSpline(const Adt::Point<int>& start, const Adt::Point<int>& inner1,
                                    const Adt::Point<int>& inner2, const Adt::Point<int>& end) {
    if (!m_pContext) return;
    wxGraphicsPath path = m_pContext->CreatePath();
    // Straight segments through both inner points, not a curve.
    path.MoveToPoint(start.x, start.y);
    path.AddLineToPoint(inner1.x, inner1.y);
    path.AddLineToPoint(inner2.x, inner2.y);
    path.AddLineToPoint(end.x, end.y);
    m_pContext->StrokePath(path);
}

void TamsoCanvas::DrawFrameRectangle(const Adt::Rectangle<int>& rect) {
    if (!m_pContext) return;
    const double x = Left(rect), y = Top(rect), w = Width(rect), h = Height(rect);
    // Empty or inverted rectangles draw nothing.
    if (w <= 0 || h <= 0) return;
    wxGraphicsPath path = m_pContext->CreatePath();
    // A rectangle 2 or less across has no inside and is filled whole. Otherwise four one-unit
    // strips are used: a 10x6 rectangle at (0,0) gives rows y=0 and y=5 of width 10 and columns
    // x=0 and x=9 of height 4, with no overlap at the corners.
    if (w <= 2 || h <= 2) {
        path.AddRectangle(x, y, w, h);
    } else {
        path.AddRectangle(x, y, w, 1);
        path.AddRectangle(x, y + h - 1, w, 1);
        path.AddRectangle(x, y + 1, 1, h - 2);
        path.AddRectangle(x + w - 1, y + 1, 1, h - 2);
    }
    // Filled rather than stroked, so frames take the fill colour.
    m_pContext->FillPath(path);
}

void TamsoCanvas::DrawFrameRoundedRectangle(const Adt::Rectangle<int>& rect, int radius) {
    if (!m_pContext) return;
    const double w = Width(rect), h = Height(rect);
    // The radius is clamped to between 0 and half the shorter side: a 37x30 rectangle with radius
    // 20 is drawn with 15.
    const double r = std::max(0.0, std::min<double>(radius, 0.5 * std::min(w, h)));
    wxGraphicsPath path = m_pContext->CreatePath();
    path.AddRoundedRectangle(Left(rect), Top(rect), w, h, r);
    m_pContext->StrokePath(path);
}

void TamsoCanvas::DrawSolidRectangle(const Adt::Rectangle<int>& rect) {
    if (!m_pContext) return;
    wxGraphicsPath path = m_pContext->CreatePath();
    path.AddRectangle(Left(rect), Top(rect), Width(rect), Height(rect));
    m_pContext->FillPath(path);
}

void TamsoCanvas::DrawFrameEllipse(const Adt::Rectangle<int>& box) {
    if (!m_pContext) return;
    wxGraphicsPath path = m_pContext->CreatePath();
    path.AddEllipse(Left(box), Top(box), Width(box), Height(box));
    m_pContext->StrokePath(path);
}

void TamsoCanvas::DrawSolidEllipse(const Adt::Rectangle<int>& box) {
    if (!m_pContext) return;
    wxGraphicsPath path = m_pContext->CreatePath();
    path.AddEllipse(Left(box), Top(box), Width(box), Height(box));
    m_pContext->FillPath(path);
}

void TamsoCanvas::DrawTextString(const Adt::Point<int>& point, const char* text) {
    if (!m_pContext || !text) return;
    // The font is set on each call, always black Arial at the stored height; the stored width is
    // not used.
    m_pContext->SetFont(TamsoArialFont(m_fontSize.Height()), *wxBLACK);
    m_pContext->DrawText(TamsoWxText(text), point.x, point.y);
}

void TamsoCanvas::DrawImage(const Adt::Rectangle<int>& rect, Graphics2D::Image& image, bool stretch) {
    // This makes the canvas the draw target only while the image draws, so Image::Draw's raster
    // output comes back through PixelTarget; with no context open, it is dropped there.
    OSX::ScopedDrawTarget target(&m_target);
    image.Draw(rect, stretch);
}

Adt::Size<int> TamsoCanvas::TextSize(const char* text) {
    // Null text is measured as empty, and the shared metrics keep sizes equal across canvases.
    return TamsoFontMetrics::Current().Measure(text ? text : "", m_fontSize.Height());
}

void TamsoCanvas::DrawRaster(const unsigned char* rgb, int width, int height, int x, int y) {
    if (!m_pContext || !rgb || width <= 0 || height <= 0) return;
    wxImage image(width, height, false);
    // Exactly width*height*3 bytes are read from rgb, with the count computed in size_t; the
    // caller must supply that many.
    std::copy(rgb, rgb + std::size_t(width) * std::size_t(height) * 3, image.GetData());
    m_pContext->DrawBitmap(wxBitmap(image), x, y, width, height);
}

void TamsoCanvas::PixelTarget::DrawRGB(const unsigned char* src, int srcWidth, int srcHeight, int x, int y, int width,
                                       int height) {
    if (!m_owner.m_pContext || !src || srcWidth <= 0 || srcHeight <= 0 || width <= 0 || height <= 0) return;
    // Each side is capped at 4096: a 5000x100 request paints a 4096x100 block.
    const int blockWidth = std::min(width, kMaxBlockSide), blockHeight = std::min(height, kMaxBlockSide);
    wxImage image(blockWidth, blockHeight, false);
    // The raster target writes into the image's own RGB buffer, three bytes per pixel with no row
    // padding, drawing the source at the block's origin; the bitmap is then placed at (x, y).
    OSX::RasterDrawTarget raster(image.GetData(), blockWidth, blockHeight, std::size_t(blockWidth) * 3);
    raster.DrawRGB(src, srcWidth, srcHeight, 0, 0, width, height);
    m_owner.m_pContext->DrawBitmap(wxBitmap(image), x, y, blockWidth, blockHeight);
}
