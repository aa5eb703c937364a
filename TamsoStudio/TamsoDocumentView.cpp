#include "TamsoDocumentView.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "TamsoApplicationController.h"
#include "TamsoDocument.h"
#include "TamsoViewOfPipeline.h"

wxIMPLEMENT_DYNAMIC_CLASS(TamsoDocumentView, wxView);

TamsoDocumentView::~TamsoDocumentView() {
    if (m_pCanvas) {
        m_pCanvas->setDocument(nullptr);
        m_pCanvas->setPipeline(nullptr);
    }
}

bool TamsoDocumentView::OnCreate(wxDocument* document, long flags) {
    if (!wxView::OnCreate(document, flags)) return false;
    wxFrame* parent = wxStaticCast(wxTheApp->GetTopWindow(), wxFrame);
    // Beside the palette, not over it.
    const wxPoint place = parent ? wxPoint(parent->GetRect().GetRight() + 8, parent->GetRect().GetTop())
                                 : wxDefaultPosition;
    auto* frame = new wxDocChildFrame(document, this, parent, wxID_ANY, document->GetUserReadableName(), place,
                                      wxSize(800, 600));
    frame->SetMenuBar(TamsoApplicationController::MakeMenuBar(true));
    frame->CreateStatusBar();
    m_pCanvas = new TamsoViewOfPipeline(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pCanvas, 1, wxEXPAND);
    frame->SetSizer(sizer);
    m_pCanvas->setPipeline(static_cast<TamsoDocument*>(document)->Pipeline());
    m_pCanvas->setDocument(document);
    m_pCanvas->setStatusTextField("Drag processors from the palette into this pipeline");

    Bind(wxEVT_MENU, &TamsoDocumentView::OnZoom, this, wxID_ZOOM_IN);
    Bind(wxEVT_MENU, &TamsoDocumentView::OnZoom, this, wxID_ZOOM_OUT);
    Bind(wxEVT_MENU, &TamsoDocumentView::OnZoom, this, wxID_ZOOM_100);
    Bind(wxEVT_MENU, &TamsoDocumentView::OnZoom, this, wxID_ZOOM_FIT);
    frame->Show();
    m_pCanvas->SetFocus();
    return true;
}

bool TamsoDocumentView::OnClose(bool deleteWindow) {
    if (!wxView::OnClose(deleteWindow)) return false;
    Activate(false);
    return true;
}

void TamsoDocumentView::OnZoom(wxCommandEvent& event) {
    if (!m_pCanvas) return;
    switch (event.GetId()) {
        case wxID_ZOOM_IN: m_pCanvas->zoomIn(); break;
        case wxID_ZOOM_OUT: m_pCanvas->zoomOut(); break;
        case wxID_ZOOM_100: m_pCanvas->zoomToActualSize(); break;
        case wxID_ZOOM_FIT: m_pCanvas->zoomFitInWindow(); break;
        default: break;
    }
}
