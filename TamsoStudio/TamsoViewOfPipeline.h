// TamsoViewOfPipeline: the zoomable window that shows one pipeline.
//
// Promises:
// - setPipeline gives the pipeline this view's immediate canvas (a
//   TamsoImmediateCanvas), lays out its boxes at their stored places and
//   sizes the content to them; null detaches the old pipeline, so nothing
//   points at the canvas once the view goes.
// - A redraw draws the pipeline on a TamsoRetainCanvas, then composites
//   what processor threads painted on the immediate canvas, scaled with
//   the view.
// - Threads' paints reach the screen through at most one pending
//   CallAfter, which refreshes only the dirty part. What they painted stays
//   on the canvas: whoever changes the boxes' geometry (only while the
//   pipeline is stopped) clears it with ImmediateCanvas().Clear().
//
// Ownership: the view owns its immediate canvas, never the pipeline.
//
// Threads: the main thread, except the refresh request (any thread).
#pragma once

#include <memory>

#include "NSZoomView.h"
#include "TamsoImmediateCanvas.h"

namespace Zel {
class Pipeline;
}

class TamsoViewOfPipeline : public NSZoomView {
public:
    static constexpr int kContentMargin = 50;

    TamsoViewOfPipeline(wxWindow* parent, wxWindowID id = wxID_ANY);
    ~TamsoViewOfPipeline() override;

    void setPipeline(Zel::Pipeline* pipeline);
    Zel::Pipeline* Pipeline() const { return myPipeline; }
    // Lays out boxes that are not yet and sizes the content to them.
    void UpdateContentSize();
    TamsoImmediateCanvas& ImmediateCanvas() { return *m_pImmediateCanvas; }
    unsigned long NumberOfPaints() const { return m_ulPaints; }

protected:
    void DrawContent(TamsoRetainCanvas& canvas) override;

private:
    void Detach();
    void RefreshPaintedArea();

    Zel::Pipeline* myPipeline = nullptr;
    std::unique_ptr<TamsoImmediateCanvas> m_pImmediateCanvas;
    unsigned long m_ulPaints = 0;
};
