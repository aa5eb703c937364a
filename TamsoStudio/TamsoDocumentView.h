// TamsoDocumentView: the wxView of a TamsoDocument: a child frame holding
// the toolbar "myToolbar", the document's TamsoViewOfPipeline and a status
// bar (the status field), and the printout of the pipeline.
//
// Promises:
// - The toolbar holds "Run Pipeline ID", "Stop Pipeline ID", a separator,
//   the four zooms, a stretch and "Clear Pipeline ID", with their labels,
//   tips and images; the document validates and carries them out.
// - The view detaches the pipeline from its canvas when it goes, before the
//   document deletes the pipeline.
// - A document read from a file gets a window large enough to show its
//   whole pipeline at actual size, never smaller than the usual size nor
//   larger than the screen's work area (moved as far as it needs to stay
//   within it). It is sized once the file is read and the window has shown
//   with its bars laid out, whichever comes last: a window shown before the
//   event loop runs (a file named on the command line) shows only when the
//   window manager has told wx its frame's extents.
// - Each document window's events (its toolbar's and menus' commands and
//   their validation) reach its own view and document, and the document
//   manager's commands and rules (Save, Close, Revert, Print) act on that
//   document, whichever window is active: wx would hand them to the
//   manager's current view, while idle-time validation asks every window
//   and a click may reach a window before it is active.
// - A printout draws the pipeline on a TamsoRetainCanvas over the page's
//   context, scaled to fit the page.
//
// Threads: the main thread.
#pragma once

#include <wx/docview.h>
#include <wx/print.h>

class TamsoViewOfPipeline;
class wxToolBar;

class TamsoDocumentView : public wxView {
public:
    TamsoDocumentView() = default;
    ~TamsoDocumentView() override;

    bool OnCreate(wxDocument* document, long flags) override;
    // The document manager's call once a file has been read.
    void OnUpdate(wxView* sender, wxObject* hint) override;
    void OnDraw(wxDC*) override {}
    bool OnClose(bool deleteWindow) override;
    wxPrintout* OnCreatePrintout() override;
    TamsoViewOfPipeline* Canvas() const { return m_pCanvas; }
    wxToolBar* Toolbar() const { return m_pToolbar; }
    // The frame's call once it has shown, laid out around the canvas.
    void FrameLaidOut();

private:
    void SetUpToolbar(wxFrame* frame);
    // Sizes the frame to a file's pipeline when it is read and the frame is
    // laid out, once.
    void FitOnOpen();
    void FitFrameToPipeline();

    TamsoViewOfPipeline* m_pCanvas = nullptr;
    wxToolBar* m_pToolbar = nullptr;
    bool m_bFitOnOpen = false;  // opened from a file, not yet fitted
    bool m_bFileRead = false;  // the views were told what it holds
    bool m_bLaidOut = false;  // the frame has shown
    wxPoint m_place = wxDefaultPosition;  // where the frame was asked to open

    wxDECLARE_DYNAMIC_CLASS(TamsoDocumentView);
};

// The window of one document view.
class TamsoDocumentFrame : public wxDocChildFrame {
public:
    TamsoDocumentFrame(wxDocument* document, wxView* view, wxFrame* parent, const wxString& title,
                       const wxPoint& place, const wxSize& size);

protected:
    bool TryBefore(wxEvent& event) override;

private:
    void OnShow(wxShowEvent& event);
};

// One page: the whole pipeline, scaled to the page.
class TamsoPipelinePrintout : public wxPrintout {
public:
    TamsoPipelinePrintout(TamsoViewOfPipeline* view, const wxString& title) : wxPrintout(title), m_pView(view) {}

    bool HasPage(int page) override { return page == 1; }
    void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override {
        *minPage = *maxPage = *pageFrom = *pageTo = 1;
    }
    bool OnPrintPage(int page) override;

private:
    TamsoViewOfPipeline* m_pView;
};
