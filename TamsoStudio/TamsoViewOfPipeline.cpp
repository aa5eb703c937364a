#include "TamsoViewOfPipeline.h"

#include "Pipeline.h"
#include "Processor.h"
#include "TamsoRetainCanvas.h"

TamsoViewOfPipeline::TamsoViewOfPipeline(wxWindow* parent, wxWindowID id)
    : NSZoomView(parent, id), m_pImmediateCanvas(std::make_unique<TamsoImmediateCanvas>()) {
    // Painting threads only post; the refresh runs here on the main thread.
    m_pImmediateCanvas->SetRefreshRequest([this] { CallAfter(&TamsoViewOfPipeline::RefreshPaintedArea); });
}

TamsoViewOfPipeline::~TamsoViewOfPipeline() {
    m_pImmediateCanvas->SetRefreshRequest(nullptr);
    Detach();
}

void TamsoViewOfPipeline::Detach() {
    if (!myPipeline) return;
    // Nothing of the old pipeline may keep pointing at our canvas.
    for (Zel::Processor* processor : myPipeline->Processors())
        if (processor && processor->VisualRepresentation().ImmediateCanvas() == m_pImmediateCanvas.get())
            processor->VisualRepresentation().SetImmediateCanvas(nullptr);
    myPipeline->VisualRepresentation().Setup(myPipeline, nullptr);
    myPipeline = nullptr;
}

void TamsoViewOfPipeline::setPipeline(Zel::Pipeline* pipeline) {
    Detach();
    m_pImmediateCanvas->Clear();
    myPipeline = pipeline;
    if (myPipeline) myPipeline->VisualRepresentation().Setup(myPipeline, m_pImmediateCanvas.get());
    UpdateContentSize();
    Refresh();
}

void TamsoViewOfPipeline::UpdateContentSize() {
    Adt::Size<int> size(0, 0);
    if (myPipeline) {
        for (Zel::Processor* processor : myPipeline->Processors()) {
            if (!processor) continue;
            Zel::VisualRepresentationOfProcessor& box = processor->VisualRepresentation();
            box.SetImmediateCanvas(m_pImmediateCanvas.get());
            if (!box.IsReadyToDraw()) {
                box.CalculateDrawing(nullptr);
                box.MoveTo(-1, -1);
            }
        }
        myPipeline->VisualRepresentation().CalculateViewSize(size);
    }
    SetContentSize(wxSize(size.Width() + kContentMargin, size.Height() + kContentMargin));
}

void TamsoViewOfPipeline::DrawContent(TamsoRetainCanvas& canvas) {
    ++m_ulPaints;
    if (!myPipeline) return;
    myPipeline->VisualRepresentation().DrawSelf(&canvas);
    m_pImmediateCanvas->Composite(canvas, canvas);
}

void TamsoViewOfPipeline::RefreshPaintedArea() {
    const Adt::Rectangle<int> dirty = m_pImmediateCanvas->TakeDirtyRectangle();
    if (dirty.Width() <= 0 || dirty.Height() <= 0) return;
    RefreshRect(DeviceRectangle(dirty.TopLeft().x, dirty.TopLeft().y, dirty.BottomRight().x, dirty.BottomRight().y),
                false);
}
