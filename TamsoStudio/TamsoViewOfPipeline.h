// TamsoViewOfPipeline: the zoomable window that shows and edits one
// pipeline. The editing rules live in TamsoPipelineEditor; this window
// feeds it mouse, menu and drop events in pipeline coordinates (unscrolled,
// then unscaled, truncated) and does what it asks of a window.
//
// Promises:
// - setPipeline gives the pipeline this view's immediate canvas (a
//   TamsoImmediateCanvas), lays out its boxes at their stored places and
//   sizes the content to them; null detaches the old pipeline, so nothing
//   points at the canvas once the view goes, and the inspector forgets a
//   processor of the old pipeline.
// - A redraw composites what processor threads painted on the immediate
//   canvas, scaled with the view, then draws the pipeline over it on a
//   TamsoRetainCanvas (so port labels and captions stay whole), then the
//   link being drawn and the focus ring. The paint handler never sets the
//   virtual size; edits do.
// - Threads' paints reach the screen through at most one pending
//   CallAfter, which refreshes only the dirty part. Whoever changes the
//   boxes' geometry (only while the pipeline is stopped) clears the
//   immediate canvas (the editor does for its edits).
// - Mouse capture is held from button down to up; a lost capture ends the
//   drag without linking. Context menu items are dispatched by id; "&" in
//   names is doubled. Cursors are a stack of our own; popping an empty
//   stack leaves the default.
// - Drops: a palette processor (a private format, so only from inside the
//   application), plain text "<library> <processor>" and file names; a
//   drop that makes nothing answers wxDragNone and counts no change.
//
// Ownership: the view owns its immediate canvas and editor, never the
// pipeline or the document.
//
// Threads: the main thread, except the refresh request (any thread).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/cursor.h>

#include "NSZoomView.h"
#include "TamsoImmediateCanvas.h"
#include "TamsoPipelineEditor.h"

namespace Zel {
class Pipeline;
}
class wxDocument;

class TamsoViewOfPipeline : public NSZoomView, private TamsoEditorHost {
public:
    static constexpr int kContentMargin = 50;

    TamsoViewOfPipeline(wxWindow* parent, wxWindowID id = wxID_ANY);
    ~TamsoViewOfPipeline() override;

    // The view showing this pipeline, null for none.
    static TamsoViewOfPipeline* viewShowing(const Zel::Pipeline* pipeline);

    void setPipeline(Zel::Pipeline* pipeline);
    Zel::Pipeline* Pipeline() const { return myPipeline; }
    // The document told about changes (may be null).
    void setDocument(wxDocument* document) { myDocument = document; }
    // Shows the text in the window's status bar.
    void setStatusTextField(const std::string& text);
    const std::string& StatusText() const { return m_strStatus; }

    // Pipeline coordinates; false (and the processor deleted) when refused.
    bool addProcessor(Zel::Processor* processor, const wxPoint& location);
    bool deleteCurrentlySelectedProcessor() { return m_editor.deleteCurrentlySelectedProcessor(); }
    Zel::PointQueryAnswer& currentPointQueryAnswer() { return m_editor.currentPointQueryAnswer(); }
    TamsoPipelineEditor& Editor() { return m_editor; }

    // Draws the boxes and links, without selection or link being drawn
    // (printing).
    void DrawPipelineOn(TamsoRetainCanvas& canvas);
    // Lays out boxes that are not yet and sizes the content to them.
    void UpdateContentSize();
    TamsoImmediateCanvas& ImmediateCanvas() { return *m_imCanvas; }
    unsigned long NumberOfPaints() const { return m_ulPaints; }
    unsigned long NumberOfChanges() const { return m_ulChanges; }
    // Window position to pipeline coordinates.
    wxPoint PipelinePoint(const wxPoint& windowPosition) const;
    // What a drop hands over; the number of processors made.
    int DropText(const wxString& text, const wxPoint& windowPosition);
    int DropFileNames(const wxArrayString& names, const wxPoint& windowPosition);

    // The context menu for a pipeline point: the view's own menu or one for
    // what lies there (null while running nothing is built: own menu).
    wxMenu* menuForPoint(const wxPoint& point);

protected:
    void DrawContent(TamsoRetainCanvas& canvas) override;

private:
    // TamsoEditorHost
    void ChangeDone() override;
    void Redraw() override;
    void Autoscroll() override;
    void PushCursor(TamsoCursor cursor) override;
    void PopCursor() override;
    void ShowStatus(const std::string& text) override { setStatusTextField(text); }
    void InspectProcessor(Zel::Processor* processor) override;
    void ProcessorGoing(Zel::Processor* processor) override;

    void Detach();
    void RefreshPaintedArea();
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void handleContextMenu(wxCommandEvent& event);
    void ApplyCursor();
    wxMenu* ViewMenu() const;

    Zel::Pipeline* myPipeline = nullptr;
    wxDocument* myDocument = nullptr;
    std::unique_ptr<TamsoImmediateCanvas> m_imCanvas;
    TamsoPipelineEditor m_editor;
    std::vector<wxCursor> m_cursors;
    std::string m_strStatus;
    float myCurrentZoomFactor = 1.0f;
    unsigned long m_ulPaints = 0;
    unsigned long m_ulChanges = 0;
};
