/*
 * Implements a zoomable scrolled canvas. The virtual size is the content size times the scale.
 * Every zoom (in, out, fit, to a rectangle, by wheel) ends in zoomViewByFactorAndCentrePoint,
 * which clamps the scale, resizes the virtual area and scrolls a chosen content point back to the
 * middle. The visible area in content units is the scroll position and client size divided by the
 * scale. Painting scales the graphics context so that DrawContent works in content units, and the
 * wheel either zooms or adds its rotation up into whole notches to scroll.
 */
#include "NSZoomView.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <wx/dcclient.h>
#include <wx/graphics.h>

#include "TamsoRetainCanvas.h"

NSZoomView::NSZoomView(wxWindow* parent, wxWindowID id, const wxSize& size)
    : wxScrolledCanvas(parent, id, wxDefaultPosition, size, wxHSCROLL | wxVSCROLL | wxFULL_REPAINT_ON_RESIZE) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // A scroll rate of 1 makes a scroll unit one pixel, so positions computed as content times
    // scale map to exact scroll positions.
    SetScrollRate(1, 1);
    Bind(wxEVT_PAINT, &NSZoomView::OnPaint, this);
    Bind(wxEVT_MOUSEWHEEL, &NSZoomView::OnMouseWheel, this);
}

void NSZoomView::SetContentSize(const wxSize& size) {
    m_contentSize = size;
    ApplyVirtualSize();
}

void NSZoomView::ApplyVirtualSize() {
    // Rounded to the nearest pixel: a width of 101 at scale 1.5 is 151.5, which becomes 152.
    SetVirtualSize(static_cast<int>(std::lround(m_contentSize.x * double(_scale))),
                   static_cast<int>(std::lround(m_contentSize.y * double(_scale))));
}

wxRect2DDouble NSZoomView::VisibleRectInDocView() const {
    // Example: scrolled to pixel 200 with a client 400 wide at scale 2, the visible rectangle
    // starts at x 100 and is 200 content units wide.
    const wxPoint start = CalcUnscrolledPosition(wxPoint(0, 0));
    const wxSize client = GetClientSize();
    return wxRect2DDouble(start.x / double(_scale), start.y / double(_scale), client.x / double(_scale),
                          client.y / double(_scale));
}

wxPoint2DDouble NSZoomView::centredPointInDocView() const {
    const wxRect2DDouble visible = VisibleRectInDocView();
    return wxPoint2DDouble(visible.m_x + visible.m_width / 2, visible.m_y + visible.m_height / 2);
}

void NSZoomView::scrollPointToCentre(const wxPoint2DDouble& point) {
    const wxRect2DDouble visible = VisibleRectInDocView();
    // Subtracting half the visible extent puts the point in the middle: point 150, visible width
    // 100, scale 2 gives (150 − 50) × 2 = 200 pixels; negative results become 0 below.
    const double x = (point.m_x - visible.m_width / 2) * _scale;
    const double y = (point.m_y - visible.m_height / 2) * _scale;
    Scroll(std::max(0, static_cast<int>(std::lround(x))), std::max(0, static_cast<int>(std::lround(y))));
}

void NSZoomView::zoomFitInWindow() {
    // The whole scroll area, scroll bars included, as the frame it fits.
    zoomViewToFitRect(GetSize());
}

void NSZoomView::zoomViewByFactor(float factor) {
    zoomViewByFactorAndCentrePoint(factor, centredPointInDocView());
}

void NSZoomView::zoomViewToAbsoluteScale(float scale) {
    // The factor is relative to the current scale: from 0.5 to 1 it is 2.
    zoomViewByFactor(scale / _scale);
}

void NSZoomView::zoomViewToFitRect(const wxSize& rect) {
    // The frame is the scaled content.
    const double frameWidth = m_contentSize.x * double(_scale), frameHeight = m_contentSize.y * double(_scale);
    if (frameWidth <= 0 || frameHeight <= 0 || rect.x <= 0 || rect.y <= 0) return;
    // The smaller ratio fits both sides: content 200×100 at scale 1 in a 400×400 frame gives
    // min(2, 4) = 2.
    zoomViewByFactor(std::min(float(rect.x / frameWidth), float(rect.y / frameHeight)));
}

void NSZoomView::zoomViewToRect(const wxRect2DDouble& rect) {
    if (rect.m_width <= 0 || rect.m_height <= 0) return;
    const wxRect2DDouble visible = VisibleRectInDocView();
    const float factor = std::min(float(visible.m_width / rect.m_width), float(visible.m_height / rect.m_height));
    zoomViewByFactorAndCentrePoint(factor, wxPoint2DDouble(rect.m_x + rect.m_width / 2, rect.m_y + rect.m_height / 2));
}

void NSZoomView::zoomViewByFactorAndCentrePoint(float factor, const wxPoint2DDouble& centre) {
    // Rejects NaN, infinity, zero and negative factors, for example zoomViewToAbsoluteScale(0).
    if (factor == 1.0f || !std::isfinite(factor) || factor <= 0) return;
    float scale = _scale * factor;
    if (scale < minimumScale()) scale = minimumScale();
    if (scale > maximumScale()) scale = maximumScale();
    // A zoom already clamped to a limit gives the current scale and changes nothing.
    if (scale == _scale) return;
    // The scale must be set first, because scrollPointToCentre measures the visible area with it.
    _scale = scale;
    ApplyVirtualSize();
    scrollPointToCentre(centre);
    Refresh();
}

void NSZoomView::zoomWithScrollWheelDelta(float delta, const wxPoint2DDouble& centre) {
    // A positive rotation (wheel away) zooms out by 0.9; anything else, zero included, zooms in by
    // 1.1.
    zoomViewByFactorAndCentrePoint(delta > 0 ? 0.9f : 1.1f, centre);
}

wxRect NSZoomView::DeviceRectangle(int left, int top, int right, int bottom) const {
    const wxPoint start = CalcUnscrolledPosition(wxPoint(0, 0));
    // Rounds outward and widens by one pixel on each side: left 3 at scale 1.5 is 4.5, which
    // floors to 4, before the scroll offset is removed.
    const int x0 = static_cast<int>(std::floor(left * double(_scale))) - start.x;
    const int y0 = static_cast<int>(std::floor(top * double(_scale))) - start.y;
    const int x1 = static_cast<int>(std::ceil(right * double(_scale))) - start.x;
    const int y1 = static_cast<int>(std::ceil(bottom * double(_scale))) - start.y;
    return wxRect(wxPoint(x0 - 1, y0 - 1), wxPoint(x1 + 1, y1 + 1));
}

void NSZoomView::OnMouseWheel(wxMouseEvent& event) {
    const bool vertical = event.GetWheelAxis() == wxMOUSE_WHEEL_VERTICAL;
    // Option on the Mac; Alt may belong to the window manager, so Ctrl too.
    if (vertical && (event.AltDown() || event.ControlDown())) {
        zoomWithScrollWheelDelta(float(event.GetWheelRotation()), centredPointInDocView());
        return;
    }
    // Scrolled here: wx's own step is one scroll unit a line, a pixel at the
    // rate that keeps zooming exact. Fine wheels send parts of a notch.
    int& rotation = vertical ? m_wheelRotation.y : m_wheelRotation.x;
    // 120 stands in for one notch when the event reports no delta.
    const int delta = event.GetWheelDelta() > 0 ? event.GetWheelDelta() : 120;
    rotation += event.GetWheelRotation();
    // Division truncates toward zero and the remainder carries over: three rotations of 50 give
    // one notch with 30 left, and −150 gives −1 with −30 left.
    const int notches = rotation / delta;
    rotation -= notches * delta;
    if (notches == 0) return;
    const wxSize client = GetClientSize();
    // The step is in pixels, which at scroll rate 1 are scroll units, so it does not depend on the
    // scale.
    const int step = event.IsPageScroll() ? (vertical ? client.y : client.x)
                                          : std::max(1, event.GetLinesPerAction()) * kLinePixels;
    // A positive rotation turns the wheel away from the user (up) or to the right.
    const wxPoint start = GetViewStart();
    if (vertical)
        Scroll(start.x, std::max(0, start.y - notches * step));
    else
        Scroll(std::max(0, start.x + notches * step), start.y);
}

void NSZoomView::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    std::unique_ptr<wxGraphicsContext> context =
        TamsoPaintContext(dc, GetClientSize(), CalcUnscrolledPosition(wxPoint(0, 0)));
    if (!context) return;
    context->Scale(_scale, _scale);
    TamsoRetainCanvas canvas(context.get());
    // When BeginDraw fails, nothing is drawn and EndDraw is not called.
    if (!canvas.BeginDraw(false)) return;
    DrawContent(canvas);
    canvas.EndDraw();
}
