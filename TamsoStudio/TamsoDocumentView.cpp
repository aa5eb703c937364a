#include "TamsoDocumentView.h"

#include <algorithm>
#include <memory>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/graphics.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>

#include "TamsoApplicationController.h"
#include "TamsoDocument.h"
#include "TamsoRetainCanvas.h"
#include "TamsoViewOfPipeline.h"

wxIMPLEMENT_DYNAMIC_CLASS(TamsoDocumentView, wxView);

namespace {

// The toolbar's pictures, drawn here under their names: the program ships
// no image files.
wxBitmap ToolbarImage(const wxString& name) {
    const int size = 24;
    wxBitmap bitmap(size, size, 32);
    bitmap.UseAlpha();
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
        if (gc) {
            gc->SetPen(wxPen(wxColour(40, 40, 40), 2));
            if (name == "Run" || name == "RunOnce") {
                gc->SetBrush(wxBrush(wxColour(30, 160, 60)));
                wxGraphicsPath path = gc->CreatePath();
                path.MoveToPoint(6, 4);
                path.AddLineToPoint(20, 12);
                path.AddLineToPoint(6, 20);
                path.CloseSubpath();
                gc->FillPath(path);
                if (name == "RunOnce") gc->StrokeLine(21, 4, 21, 20);
            } else if (name == "Stop") {
                gc->SetBrush(wxBrush(wxColour(200, 40, 40)));
                gc->DrawRectangle(5, 5, 14, 14);
            } else if (name == "Clear") {
                gc->SetPen(wxPen(wxColour(200, 40, 40), 3));
                gc->StrokeLine(5, 5, 19, 19);
                gc->StrokeLine(19, 5, 5, 19);
            } else {
                // A magnifier with +, -, 1 or a frame.
                gc->SetBrush(*wxTRANSPARENT_BRUSH);
                gc->DrawEllipse(3, 3, 13, 13);
                gc->SetPen(wxPen(wxColour(40, 40, 40), 3));
                gc->StrokeLine(15, 15, 21, 21);
                gc->SetPen(wxPen(wxColour(40, 40, 40), 2));
                if (name == "ZoomInToolbarImage" || name == "ZoomOutToolbarImage") gc->StrokeLine(6, 9.5, 13, 9.5);
                if (name == "ZoomInToolbarImage") gc->StrokeLine(9.5, 6, 9.5, 13);
                if (name == "ZoomActualSizeToolbarImage") gc->StrokeLine(9.5, 6, 9.5, 13);
                if (name == "ZoomToFitToolbarImage") gc->DrawRectangle(6.5, 6.5, 6, 6);
            }
        }
    }
    return bitmap;
}

struct ToolbarItem {
    int id;
    const char* label;
    const char* tip;  // palette label and tool tip
    const char* image;
};

}  // namespace

TamsoDocumentView::~TamsoDocumentView() {
    if (m_pCanvas) {
        m_pCanvas->setDocument(nullptr);
        m_pCanvas->setPipeline(nullptr);
    }
}

void TamsoDocumentView::SetUpToolbar(wxFrame* frame) {
    // Customisation is left out: the default and only order.
    m_pToolbar = frame->CreateToolBar(wxTB_HORIZONTAL | wxTB_TEXT | wxTB_FLAT, wxID_ANY, "myToolbar");
    const ToolbarItem run = {TamsoDocument::idRunPipeline, "Run", "Run Pipeline", "Run"};
    const ToolbarItem stop = {TamsoDocument::idStopPipeline, "Stop", "Stop Pipeline", "Stop"};
    const ToolbarItem zooms[] = {
        {wxID_ZOOM_IN, "Zoom In", "Zoom In", "ZoomInToolbarImage"},
        {wxID_ZOOM_OUT, "Zoom Out", "Zoom Out", "ZoomOutToolbarImage"},
        {wxID_ZOOM_FIT, "Zoom To Fit", "Zoom To Fit", "ZoomToFitToolbarImage"},
        {wxID_ZOOM_100, "Actual Size", "Actual Size", "ZoomActualSizeToolbarImage"},
    };
    const ToolbarItem clear = {TamsoDocument::idClearPipeline, "Clear", "Clear Pipeline", "Clear"};
    auto add = [this](const ToolbarItem& item) {
        m_pToolbar->AddTool(item.id, item.label, ToolbarImage(item.image), item.tip);
    };
    add(run);
    add(stop);
    m_pToolbar->AddSeparator();
    for (const ToolbarItem& zoom : zooms) add(zoom);
    m_pToolbar->AddStretchableSpace();
    add(clear);
    m_pToolbar->Realize();
}

bool TamsoDocumentView::OnCreate(wxDocument* document, long flags) {
    if (!wxView::OnCreate(document, flags)) return false;
    wxFrame* parent = wxDynamicCast(wxTheApp->GetTopWindow(), wxFrame);
    // Beside the palette, not over it.
    const wxPoint place = parent ? wxPoint(parent->GetRect().GetRight() + 8, parent->GetRect().GetTop())
                                 : wxDefaultPosition;
    m_place = place;
    auto* frame = new TamsoDocumentFrame(document, this, parent, document->GetUserReadableName(), place,
                                         wxSize(800, 600));
    frame->SetMenuBar(TamsoApplicationController::MakeMenuBar(true));
    SetUpToolbar(frame);
    frame->CreateStatusBar();
    m_pCanvas = new TamsoViewOfPipeline(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pCanvas, 1, wxEXPAND);
    frame->SetSizer(sizer);
    m_pCanvas->setPipeline(static_cast<TamsoDocument*>(document)->Pipeline());
    m_pCanvas->setDocument(document);
    m_pCanvas->setStatusTextField("Drag processors from the palette into this pipeline");
    frame->Show();
    m_pCanvas->SetFocus();
    m_bFitOnOpen = !(flags & wxDOC_NEW);
    return true;
}

void TamsoDocumentView::OnUpdate(wxView* sender, wxObject* hint) {
    wxView::OnUpdate(sender, hint);
    m_bFileRead = true;
    FitOnOpen();
}

void TamsoDocumentView::FrameLaidOut() {
    m_bLaidOut = true;
    FitOnOpen();
}

// Before the frame is laid out its canvas has no size yet, and what is
// around it cannot be measured.
void TamsoDocumentView::FitOnOpen() {
    if (!m_bFitOnOpen || !m_bFileRead || !m_bLaidOut) return;
    m_bFitOnOpen = false;
    FitFrameToPipeline();
}

void TamsoDocumentView::FitFrameToPipeline() {
    wxWindow* frame = m_pCanvas ? wxGetTopLevelParent(m_pCanvas) : nullptr;
    if (!frame) return;
    m_pCanvas->UpdateContentSize();
    const wxSize content = m_pCanvas->ContentSize();
    // Toolbar, menus, status bar and borders stay as they are around the canvas.
    const wxSize around = frame->GetSize() - m_pCanvas->GetSize();
    const wxRect area = wxDisplay(frame).GetClientArea();
    const wxSize size(std::min(std::max(frame->GetSize().x, content.x + around.x), area.width),
                      std::min(std::max(frame->GetSize().y, content.y + around.y), area.height));
    // The frame opened where it was asked to moments ago, in this same
    // pass: what GTK reports before the window manager has placed it can
    // be a passing value (-1, -20 seen on a loaded machine), which put the
    // document over the palette.
    const wxPoint from = m_place != wxDefaultPosition ? m_place : frame->GetPosition();
    const wxPoint at(std::max(area.x, std::min(from.x, area.GetRight() + 1 - size.x)),
                     std::max(area.y, std::min(from.y, area.GetBottom() + 1 - size.y)));
    frame->SetSize(wxRect(at, size));
}

bool TamsoDocumentView::OnClose(bool deleteWindow) {
    if (!wxView::OnClose(deleteWindow)) return false;
    Activate(false);
    // The pipeline's canvas goes with this view: reset it now, while the
    // document (and its pipeline) are still there.
    if (m_pCanvas) {
        m_pCanvas->setDocument(nullptr);
        m_pCanvas->setPipeline(nullptr);
    }
    return true;
}

namespace {

bool IsOpenView(wxDocManager& manager, wxView* view) {
    for (wxDocument* document : manager.GetDocumentsVector())
        for (wxView* each : document->GetViewsVector())
            if (each == view) return true;
    return false;
}

}  // namespace

TamsoDocumentFrame::TamsoDocumentFrame(wxDocument* document, wxView* view, wxFrame* parent, const wxString& title,
                                       const wxPoint& place, const wxSize& size)
    : wxDocChildFrame(document, view, parent, wxID_ANY, title, place, size) {
    Bind(wxEVT_SHOW, &TamsoDocumentFrame::OnShow, this);
}

// wx lays a frame out as it shows it. The view is asked for, not kept: it
// lets go of the frame before the frame goes.
void TamsoDocumentFrame::OnShow(wxShowEvent& event) {
    event.Skip();
    if (!event.IsShown()) return;
    if (auto* view = dynamic_cast<TamsoDocumentView*>(GetView())) view->FrameLaidOut();
}

// wx passes a child frame's events to the manager, which hands them to its
// current view and then applies its own rules to that view's document. So
// this frame's view is current while one of its commands or validations is
// handled. The current view is given back after, unless the event made
// another one current (a window opened) or made this frame active.
bool TamsoDocumentFrame::TryBefore(wxEvent& event) {
    wxView* const own = GetView();
    wxDocManager* const manager = own && own->GetDocument() ? own->GetDocument()->GetDocumentManager() : nullptr;
    wxView* const current = manager ? manager->GetCurrentView() : nullptr;
    if (!manager || current == own || !event.IsCommandEvent()) return wxDocChildFrame::TryBefore(event);
    const bool wasActive = IsActive();
    manager->ActivateView(own, true);
    const bool handled = wxDocChildFrame::TryBefore(event);
    // Null once this frame's view has closed.
    wxView* const now = manager->GetCurrentView();
    const bool gaveBack = now == nullptr || (now == GetView() && (wasActive || !IsActive()));
    if (gaveBack) {
        if (current && IsOpenView(*manager, current))
            manager->ActivateView(current, true);
        else if (now)
            manager->ActivateView(now, false);
    }
    return handled;
}

wxPrintout* TamsoDocumentView::OnCreatePrintout() {
    return new TamsoPipelinePrintout(m_pCanvas, GetDocument() ? GetDocument()->GetUserReadableName() : "Pipeline");
}

bool TamsoPipelinePrintout::OnPrintPage(int page) {
    wxDC* dc = GetDC();
    if (page != 1 || !dc || !m_pView) return false;
    const wxSize content = m_pView->ContentSize();
    const wxSize pageSize = dc->GetSize();
    if (content.x <= 0 || content.y <= 0 || pageSize.x <= 0 || pageSize.y <= 0) return true;
    std::unique_ptr<wxGraphicsContext> context(wxGraphicsContext::CreateFromUnknownDC(*dc));
    if (!context) return false;
    const double scale = std::min(double(pageSize.x) / content.x, double(pageSize.y) / content.y);
    context->Scale(scale, scale);
    TamsoRetainCanvas canvas(context.get());
    if (!canvas.BeginDraw(false)) return false;
    m_pView->DrawPipelineOn(canvas);
    canvas.EndDraw();
    return true;
}
