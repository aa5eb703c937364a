// TamsoDocumentView: the wxView of a TamsoDocument: a child frame holding
// the document's TamsoViewOfPipeline and a status bar, and the zoom actions.
//
// The view detaches the pipeline from its canvas when it goes, before the
// document deletes the pipeline.
//
// Threads: the main thread.
#pragma once

#include <wx/docview.h>

class TamsoViewOfPipeline;

class TamsoDocumentView : public wxView {
public:
    TamsoDocumentView() = default;
    ~TamsoDocumentView() override;

    bool OnCreate(wxDocument* document, long flags) override;
    void OnDraw(wxDC*) override {}
    bool OnClose(bool deleteWindow) override;
    TamsoViewOfPipeline* Canvas() const { return m_pCanvas; }

private:
    void OnZoom(wxCommandEvent& event);

    TamsoViewOfPipeline* m_pCanvas = nullptr;

    wxDECLARE_DYNAMIC_CLASS(TamsoDocumentView);
};
