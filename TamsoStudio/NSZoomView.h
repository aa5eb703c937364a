// NSZoomView: a scrolled canvas with one scale factor. Content is drawn in
// unscaled units; the virtual size is the content size times the scale
// (scroll rate 1, so zooming places to the pixel), and zooming keeps a
// chosen content point in the middle of the visible area.
//
// Promises:
// - The scale stays within [minimumScale, maximumScale]; a zoom that would
//   leave it unchanged (factor 1, or at a limit) changes nothing.
// - Fitting against a frame of size 0 or less changes nothing.
// - The wheel with Alt or Ctrl held zooms (0.9 for a positive rotation,
//   else 1.1) around the middle of the visible area; without them a notch
//   scrolls the event's lines of kLinePixels window pixels (a page for a
//   page-scrolling wheel), at any scale.
// - Points and rectangles named "in doc view" are content units.
//
// Threads: the main thread only.
#pragma once

#include <wx/geometry.h>
#include <wx/scrolwin.h>

class TamsoRetainCanvas;

class NSZoomView : public wxScrolledCanvas {
public:
    NSZoomView(wxWindow* parent, wxWindowID id = wxID_ANY, const wxSize& size = wxDefaultSize);

    // One line of wheel scrolling in window pixels, the palette's step.
    static constexpr int kLinePixels = 10;

    float scale() const { return _scale; }
    static float minimumScale() { return 0.25f; }
    static float maximumScale() { return 25.0f; }

    void zoomIn() { zoomViewByFactor(2.0f); }
    void zoomOut() { zoomViewByFactor(0.5f); }
    void zoomToActualSize() { zoomViewToAbsoluteScale(1.0f); }
    void zoomFitInWindow();
    void zoomViewByFactor(float factor);
    void zoomViewToAbsoluteScale(float scale);
    void zoomViewToFitRect(const wxSize& rect);
    void zoomViewToRect(const wxRect2DDouble& rect);
    void zoomViewByFactorAndCentrePoint(float factor, const wxPoint2DDouble& centre);
    void zoomWithScrollWheelDelta(float delta, const wxPoint2DDouble& centre);
    wxPoint2DDouble centredPointInDocView() const;
    void scrollPointToCentre(const wxPoint2DDouble& point);

    // The unscaled size of what the view shows; the virtual size follows.
    void SetContentSize(const wxSize& size);
    const wxSize& ContentSize() const { return m_contentSize; }
    // Content rectangle to window pixels (for partial refreshes).
    wxRect DeviceRectangle(int left, int top, int right, int bottom) const;

protected:
    // Draws the content in content units on a bracketed canvas.
    virtual void DrawContent(TamsoRetainCanvas& canvas) = 0;

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    wxRect2DDouble VisibleRectInDocView() const;
    void ApplyVirtualSize();

    float _scale = 1.0f;
    wxSize m_contentSize{0, 0};
    wxPoint m_wheelRotation{0, 0};  // parts of a notch not yet scrolled
};
