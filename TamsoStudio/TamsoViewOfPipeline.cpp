/*
 * A zoomable view of one pipeline that hands mouse, drop and context-menu input to m_editor and
 * serves as that editor's host (changes, redraws, autoscroll, cursors, inspector). Every view
 * registers itself in a shared list so viewShowing can find the one that shows a given pipeline.
 * setPipeline detaches the old pipeline from the inspector, the processors, its visual and the
 * editor before it attaches the new one to the view's immediate canvas. Window positions pass
 * through PipelinePoint (unscroll, then divide by the zoom) before the editor sees them. Threads
 * that paint on the immediate canvas only post a refresh, and RefreshPaintedArea carries it out on
 * the main thread.
 */
#include "TamsoViewOfPipeline.h"

#include <algorithm>
#include <cmath>

#include <wx/dnd.h>
#include <wx/docview.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include "NSLogOutput.h"
#include "Pipeline.h"
#include "Processor.h"
#include "TamsoControllerOfInspectorPanel.h"
#include "TamsoCursors.h"
#include "TamsoRetainCanvas.h"
#include "TamsoViewOfLibrary.h"
#include "TamsoWaitForHelper.h"

namespace {

// Palette processors (private format, preferred), file names, then text:
// a file manager offers its names as text too, and names make no processor.
class TamsoPipelineDropTarget : public wxDropTarget {
public:
    // The composite takes ownership of the three objects added to it; the raw pointers are kept
    // only to read them after a drop.
    explicit TamsoPipelineDropTarget(TamsoViewOfPipeline& view) : m_view(view) {
        auto* composite = new wxDataObjectComposite;
        m_pPalette = new wxCustomDataObject(TamsoProcessorDragFormat());
        m_pFiles = new wxFileDataObject;
        m_pText = new wxTextDataObject;
        // True makes the palette format the preferred one, so a drag offering both it and text is
        // taken as a processor.
        composite->Add(m_pPalette, true);
        composite->Add(m_pFiles);
        composite->Add(m_pText);
        m_pComposite = composite;
        SetDataObject(composite);
        SetDefaultAction(wxDragCopy);
    }

    // Entering answers like moving over, so the feedback is right from the first moment.
    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override { return OnDragOver(x, y, def); }
    wxDragResult OnDragOver(wxCoord, wxCoord, wxDragResult) override {
        // Nothing comes in while a dialog or question is open.
        if (TamsoWaitForHelper::IsWaiting()) return wxDragNone;
        // What is offered decides; only processors and files come in.
        return GetMatchingPair() == wxDF_INVALID ? wxDragNone : wxDragCopy;
    }
    // Every drop is accepted here and OnData decides; a refusal is its wxDragNone.
    bool OnDrop(wxCoord, wxCoord) override { return true; }

    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult) override {
        // GetData fills the composite with the format that was offered; if that fails, nothing is
        // made.
        if (TamsoWaitForHelper::IsWaiting() || !GetData()) return wxDragNone;
        const wxDataFormat format = m_pComposite->GetReceivedFormat();
        int made = 0;
        if (format == TamsoProcessorDragFormat()) {
            const char* bytes = static_cast<const char*>(m_pPalette->GetData());
            // The palette's bytes carry no terminator, so the received size bounds the UTF-8
            // decoding.
            made = m_view.DropText(wxString::FromUTF8(bytes, m_pPalette->GetSize()), wxPoint(x, y));
        } else if (format == wxDF_FILENAME) {
            made = m_view.DropFileNames(m_pFiles->GetFilenames(), wxPoint(x, y));
        } else if (format == wxDF_UNICODETEXT || format == wxDF_TEXT) {
            made = m_view.DropText(m_pText->GetText(), wxPoint(x, y));
        }
        // Painted once the drag has let go of the display.
        if (made > 0) m_view.CallAfter([view = &m_view] {
            view->Refresh();
            view->Update();
        });
        // The source hears wxDragCopy only when at least one processor was made.
        return made > 0 ? wxDragCopy : wxDragNone;
    }

private:
    TamsoViewOfPipeline& m_view;
    // Points into the composite, which owns the object.
    wxDataObjectComposite* m_pComposite = nullptr;
    wxCustomDataObject* m_pPalette = nullptr;
    wxFileDataObject* m_pFiles = nullptr;
    wxTextDataObject* m_pText = nullptr;
};

// A single "&" marks a menu mnemonic in wx, so each one is doubled: "In & Out" shows as written
// instead of underlining a letter.
wxString MenuText(const std::string& text) {
    wxString label = wxString::FromUTF8(text);
    label.Replace("&", "&&");
    return label;
}

// A function-local static: each view is in it from its constructor to its destructor.
std::vector<TamsoViewOfPipeline*>& AllViews() {
    static std::vector<TamsoViewOfPipeline*> views;
    return views;
}

}  // namespace

// The first view whose pipeline matches wins; a null pipeline never matches, even though views
// without a pipeline hold null.
TamsoViewOfPipeline* TamsoViewOfPipeline::viewShowing(const Zel::Pipeline* pipeline) {
    if (!pipeline) return nullptr;
    for (TamsoViewOfPipeline* view : AllViews())
        if (view->myPipeline == pipeline) return view;
    return nullptr;
}

TamsoViewOfPipeline::TamsoViewOfPipeline(wxWindow* parent, wxWindowID id)
    : NSZoomView(parent, id), m_imCanvas(std::make_unique<TamsoImmediateCanvas>()), m_editor(*this) {
    AllViews().push_back(this);
    // Painting threads only post; the refresh runs here on the main thread.
    m_imCanvas->SetRefreshRequest([this] { CallAfter(&TamsoViewOfPipeline::RefreshPaintedArea); });
    SetDropTarget(new TamsoPipelineDropTarget(*this));
    Bind(wxEVT_LEFT_DOWN, &TamsoViewOfPipeline::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &TamsoViewOfPipeline::OnLeftUp, this);
    Bind(wxEVT_MOTION, &TamsoViewOfPipeline::OnMotion, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &TamsoViewOfPipeline::OnCaptureLost, this);
    Bind(wxEVT_CONTEXT_MENU, &TamsoViewOfPipeline::OnContextMenu, this);
    // One binding covers every id from idMenuShowProcessorConfigDialog through idMenuPipelineStop,
    // so the context-menu ids have to stay inside that range.
    Bind(wxEVT_MENU, &TamsoViewOfPipeline::handleContextMenu, this, idMenuShowProcessorConfigDialog,
         idMenuPipelineStop);
}

TamsoViewOfPipeline::~TamsoViewOfPipeline() {
    // Removed first, so viewShowing never returns a view that is being destroyed.
    AllViews().erase(std::remove(AllViews().begin(), AllViews().end(), this), AllViews().end());
    // Cleared so painting threads can post nothing more to this view.
    m_imCanvas->SetRefreshRequest(nullptr);
    // A window must not be destroyed while it holds the mouse capture.
    if (HasCapture()) ReleaseMouse();
    Detach();
}

void TamsoViewOfPipeline::Detach() {
    // With no pipeline there is nothing to undo, so calling Detach twice, as setPipeline and the
    // destructor may, is harmless.
    if (!myPipeline) return;
    // The inspector must not keep a processor of a pipeline we let go of.
    TamsoControllerOfInspectorPanel::forgetProcessorsOf(myPipeline);
    // Nothing of the old pipeline may keep pointing at our canvas.
    for (Zel::Processor* processor : myPipeline->Processors())
        if (processor && processor->VisualRepresentation().ImmediateCanvas() == m_imCanvas.get())
            processor->VisualRepresentation().SetImmediateCanvas(nullptr);
    myPipeline->VisualRepresentation().Setup(myPipeline, nullptr);
    myPipeline = nullptr;
    m_editor.setPipeline(nullptr, nullptr);
}

void TamsoViewOfPipeline::setPipeline(Zel::Pipeline* pipeline) {
    Detach();
    // Cleared after Detach, so nothing painted for the old pipeline shows under the new one.
    m_imCanvas->Clear();
    myPipeline = pipeline;
    if (myPipeline) myPipeline->VisualRepresentation().Setup(myPipeline, m_imCanvas.get());
    m_editor.setPipeline(myPipeline, m_imCanvas.get());
    // The content size is known before the first paint.
    UpdateContentSize();
    Refresh();
}

void TamsoViewOfPipeline::setStatusTextField(const std::string& text) {
    m_strStatus = text;
    // The status bar belongs to the top-level frame, if it has one; the text is kept in
    // m_strStatus even without one.
    if (auto* frame = wxDynamicCast(wxGetTopLevelParent(this), wxFrame))
        if (wxStatusBar* bar = frame->GetStatusBar()) bar->SetStatusText(wxString::FromUTF8(text));
}

void TamsoViewOfPipeline::UpdateContentSize() {
    Adt::Size<int> size(0, 0);
    if (myPipeline) {
        for (Zel::Processor* processor : myPipeline->Processors()) {
            if (!processor) continue;
            Zel::VisualRepresentationOfProcessor& box = processor->VisualRepresentation();
            // Every box is put on this view's canvas, and any box not ready is laid out, before
            // the view size is taken from them below.
            box.SetImmediateCanvas(m_imCanvas.get());
            if (!box.IsReadyToDraw()) {
                box.CalculateDrawing(nullptr);
                box.MoveTo(-1, -1);
            }
        }
        myPipeline->VisualRepresentation().CalculateViewSize(size);
    }
    // The margin is added once per axis: a pipeline of 400 x 300 gives 400 + kContentMargin by 300
    // + kContentMargin.
    SetContentSize(wxSize(size.Width() + kContentMargin, size.Height() + kContentMargin));
}

wxPoint TamsoViewOfPipeline::PipelinePoint(const wxPoint& windowPosition) const {
    const wxPoint unscrolled = CalcUnscrolledPosition(windowPosition);
    // floor, not truncation, so negative positions round down: at scale 2 an unscrolled x of -3
    // gives -2, not -1.
    return wxPoint(static_cast<int>(std::floor(unscrolled.x / double(scale()))),
                   static_cast<int>(std::floor(unscrolled.y / double(scale()))));
}

bool TamsoViewOfPipeline::addProcessor(Zel::Processor* processor, const wxPoint& location) {
    return m_editor.addProcessor(processor, location.x, location.y);
}

int TamsoViewOfPipeline::DropText(const wxString& text, const wxPoint& windowPosition) {
    const wxPoint at = PipelinePoint(windowPosition);
    return m_editor.DropDescription(text.utf8_string(), at.x, at.y);
}

int TamsoViewOfPipeline::DropFileNames(const wxArrayString& names, const wxPoint& windowPosition) {
    std::vector<std::string> paths;
    // fn_str gives the names in the file system's encoding.
    for (const wxString& name : names) paths.push_back(std::string(name.fn_str()));
    const wxPoint at = PipelinePoint(windowPosition);
    return m_editor.DropFiles(paths, at.x, at.y);
}

void TamsoViewOfPipeline::DrawContent(TamsoRetainCanvas& canvas) {
    // Counted even when there is nothing to draw.
    ++m_ulPaints;
    if (!myPipeline || myPipeline->NumberOfProcessor() == 0) return;
    // What threads painted goes under the boxes: it stands for the view
    // areas, which the boxes leave unfilled, and their captions, ports and
    // port labels stay whole over it.
    m_imCanvas->Composite(canvas, canvas);
    myPipeline->VisualRepresentation().DrawSelf(&canvas);
    // The editor's overlay goes last, over the boxes.
    m_editor.DrawOverlay(&canvas);
}

// Only the boxes, without the threads' painting or the editor's overlay.
void TamsoViewOfPipeline::DrawPipelineOn(TamsoRetainCanvas& canvas) {
    if (!myPipeline || myPipeline->NumberOfProcessor() == 0) return;
    myPipeline->VisualRepresentation().DrawSelf(&canvas);
}

void TamsoViewOfPipeline::RefreshPaintedArea() {
    const Adt::Rectangle<int> dirty = m_imCanvas->TakeDirtyRectangle();
    // When several posted refreshes arrive, one that finds an empty rectangle does nothing.
    if (dirty.Width() <= 0 || dirty.Height() <= 0) return;
    // false: the area is repainted without being erased first.
    RefreshRect(DeviceRectangle(dirty.TopLeft().x, dirty.TopLeft().y, dirty.BottomRight().x, dirty.BottomRight().y),
                false);
}

// ---------------------------------------------------------------- host

void TamsoViewOfPipeline::ChangeDone() {
    ++m_ulChanges;
    // Without a document only the counter moves.
    if (myDocument) myDocument->Modify(true);
}

void TamsoViewOfPipeline::Redraw() {
    UpdateContentSize();
    Refresh();
}

void TamsoViewOfPipeline::Autoscroll() {
    // How far the pointer is past an edge becomes the scroll step: with the view start at (10, 0)
    // and the pointer at x = -3, the view scrolls to (7, 0); the start never goes below 0.
    const wxPoint pointer = ScreenToClient(wxGetMousePosition());
    const wxSize client = GetClientSize();
    int dx = 0, dy = 0;
    if (pointer.x < 0) dx = pointer.x;
    if (pointer.x > client.x) dx = pointer.x - client.x;
    if (pointer.y < 0) dy = pointer.y;
    if (pointer.y > client.y) dy = pointer.y - client.y;
    if (dx == 0 && dy == 0) return;
    const wxPoint start = GetViewStart();
    Scroll(std::max(0, start.x + dx), std::max(0, start.y + dy));
}

// Cursors form a stack: the top one shows, and an empty stack shows the default cursor.
void TamsoViewOfPipeline::PushCursor(TamsoCursor cursor) {
    m_cursors.push_back(TamsoCursorFor(cursor));
    ApplyCursor();
}

void TamsoViewOfPipeline::PopCursor() {
    // A pop on an empty stack is ignored.
    if (m_cursors.empty()) return;
    m_cursors.pop_back();
    ApplyCursor();
}

void TamsoViewOfPipeline::ApplyCursor() {
    SetCursor(m_cursors.empty() ? wxNullCursor : m_cursors.back());
}

void TamsoViewOfPipeline::InspectProcessor(Zel::Processor* processor) {
    TamsoControllerOfInspectorPanel* inspector = TamsoControllerOfInspectorPanel::sharedInspectorController();
    inspector->setProcessorToBeInspected(processor);
}

void TamsoViewOfPipeline::ProcessorGoing(Zel::Processor* processor) {
    // Only an inspector that already exists is asked, and it is cleared only if it shows the
    // processor that is going.
    if (TamsoControllerOfInspectorPanel* inspector = TamsoControllerOfInspectorPanel::existingInspectorController())
        if (inspector->processorBeingInspected() == processor) inspector->setProcessorToBeInspected(nullptr);
}

// ---------------------------------------------------------------- events

void TamsoViewOfPipeline::OnLeftDown(wxMouseEvent& event) {
    SetFocus();
    // The capture keeps motion and release events coming while the pointer leaves the window; the
    // check avoids capturing twice.
    if (!HasCapture()) CaptureMouse();
    const wxPoint at = PipelinePoint(event.GetPosition());
    m_editor.MouseDown(at.x, at.y);
}

void TamsoViewOfPipeline::OnLeftUp(wxMouseEvent& event) {
    // Released before the editor handles the release.
    if (HasCapture()) ReleaseMouse();
    const wxPoint at = PipelinePoint(event.GetPosition());
    m_editor.MouseUp(at.x, at.y);
}

void TamsoViewOfPipeline::OnMotion(wxMouseEvent& event) {
    const wxPoint at = PipelinePoint(event.GetPosition());
    if (event.Dragging() && event.LeftIsDown()) {
        m_editor.MouseDragged(at.x, at.y);
        return;
    }
    const wxSize area = GetVirtualSize();
    // The area counts as the larger of the content and the window, divided by the zoom with
    // integer division: a width of 801 at scale 2 reaches x = 400.
    const bool inside = at.x >= 0 && at.y >= 0 && at.x < std::max(area.x, GetClientSize().x) / scale() &&
                        at.y < std::max(area.y, GetClientSize().y) / scale();
    m_editor.MouseMoved(at.x, at.y, inside);
}

void TamsoViewOfPipeline::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // Ends the drag where nothing lies: no link is made.
    m_editor.MouseUp(-1, -1);
}

wxMenu* TamsoViewOfPipeline::ViewMenu() const {
    // The caller owns the returned menu.
    auto* menu = new wxMenu;
    menu->Append(wxID_ZOOM_IN, "Zoom In");
    menu->Append(wxID_ZOOM_OUT, "Zoom Out");
    menu->Append(wxID_ZOOM_100, "Actual Size");
    menu->Append(wxID_ZOOM_FIT, "Zoom to Fit");
    return menu;
}

wxMenu* TamsoViewOfPipeline::menuForPoint(const wxPoint& point) {
    const TamsoContextMenu built = m_editor.MenuForPoint(point.x, point.y);
    // When the editor asks for it, the zoom menu comes instead of an editing menu.
    if (built.useViewMenu) return ViewMenu();
    auto* menu = new wxMenu;
    // The title stays disabled: it answers nothing.
    menu->Append(wxID_ANY, MenuText(built.title))->Enable(false);
    menu->AppendSeparator();
    // Entries keep the editor's order; idMenuSeparator becomes a separator line.
    for (int id : built.entries) {
        if (id == idMenuSeparator) {
            menu->AppendSeparator();
        } else {
            menu->Append(id, MenuText(TamsoContextMenuTitle(id)));
        }
    }
    return menu;
}

void TamsoViewOfPipeline::OnContextMenu(wxContextMenuEvent& event) {
    wxPoint screen = event.GetPosition();
    // wx gives wxDefaultPosition when the menu came from the keyboard; the pointer's place is used
    // then.
    if (screen == wxDefaultPosition) screen = wxGetMousePosition();
    const wxPoint client = ScreenToClient(screen);
    // PopupMenu returns once the menu closes, and the unique_ptr deletes the menu after that; a
    // chosen entry reaches handleContextMenu through the ranged binding.
    std::unique_ptr<wxMenu> menu(menuForPoint(PipelinePoint(client)));
    PopupMenu(menu.get(), client);
}

void TamsoViewOfPipeline::handleContextMenu(wxCommandEvent& event) {
    m_editor.handleContextMenu(event.GetId());
}
