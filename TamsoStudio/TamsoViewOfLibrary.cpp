/*
 * Shows the prototypes of one library on a scrolled canvas and starts drags of them.
 * librarySelected detaches the previous library, sets up m_visual with the new one on the view's
 * measuring canvas and sizes the scroll area to it; each paint draws m_visual through a retain
 * canvas made for that paint. A left press stores its unscrolled point, and the first drag motion
 * after it uses that point up, so one press starts at most one drag, whose text and picture come
 * from the prototype under the press.
 */
#include "TamsoViewOfLibrary.h"

#include <memory>

#include <wx/dcclient.h>
#include <wx/dnd.h>
#include <wx/graphics.h>
#include <wx/log.h>

#include "NSLogOutput.h"
#include "Processor.h"
#include "System.h"
#include "TamsoCursors.h"
#include "TamsoImageCanvas.h"
#include "TamsoRetainCanvas.h"

// A function-local static, built on the first call and shared by this palette's drag source and
// the pipeline's drop target, so both compare against the same format.
const wxDataFormat& TamsoProcessorDragFormat() {
    static const wxDataFormat format("application/x-tamsostudio-processor");
    return format;
}

TamsoViewOfLibrary::TamsoViewOfLibrary(wxWindow* parent)
    : wxScrolledCanvas(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL) {
    // wxBG_STYLE_PAINT: OnPaint covers the whole window, so wx erases no background before it.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetScrollRate(10, 10);
    Bind(wxEVT_PAINT, &TamsoViewOfLibrary::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &TamsoViewOfLibrary::OnLeftDown, this);
    Bind(wxEVT_MOTION, &TamsoViewOfLibrary::OnMotion, this);
}

TamsoViewOfLibrary::~TamsoViewOfLibrary() {
    Detach();
}

void TamsoViewOfLibrary::Detach() {
    // Only prototypes still pointing at this view's measuring canvas are unhooked; one that
    // another canvas has taken over is left as it is.
    for (unsigned i = 0; i < m_visual.NumberOfProcessor(); ++i)
        if (Zel::Processor* prototype = m_visual.ProcessorAtIndex(i))
            if (prototype->VisualRepresentation().ImmediateCanvas() == &m_measure)
                prototype->VisualRepresentation().SetImmediateCanvas(nullptr);
    m_visual.Setup(nullptr);
}

void TamsoViewOfLibrary::librarySelected(int index) {
    Detach();
    iLibraryIndex = index;
    Zel::System* system = Zel::MainSystem();
    Zel::RosterOfLibraryOfProcessor* roster = system ? system->LibraryRoster() : nullptr;
    // A missing system or roster, or an index out of range, leaves m_visual without a library
    // after Detach, and the view shows nothing.
    if (roster && index >= 0 && index < roster->Size()) m_visual.Setup(roster->Library(index));
    // Attached before the view size is calculated below.
    m_visual.SetImmediateCanvas(&m_measure);
    Adt::Size<int> size(0, 0);
    m_visual.CalculateViewSize(size);
    SetVirtualSize(size.Width(), size.Height());
    // A newly chosen library is shown from its top-left corner.
    Scroll(0, 0);
    Refresh();
}

void TamsoViewOfLibrary::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    // The context gets the client size and the unscrolled position of the window's corner, so
    // m_visual can draw in its own, unscrolled coordinates.
    std::unique_ptr<wxGraphicsContext> context =
        TamsoPaintContext(dc, GetClientSize(), CalcUnscrolledPosition(wxPoint(0, 0)));
    if (!context) return;
    TamsoRetainCanvas canvas(context.get());
    if (!canvas.BeginDraw(false)) return;
    m_visual.DrawSelf(&canvas);
    canvas.EndDraw();
}

Zel::Processor* TamsoViewOfLibrary::PrototypeAt(const wxPoint& point) {
    // The point is in unscrolled coordinates; the mouse handlers convert with
    // CalcUnscrolledPosition before calling.
    Zel::PointQueryAnswer& hit = m_visual.QueryPoint(point.x, point.y);
    return hit.IsValid() ? hit.ProcessorAtPoint : nullptr;
}

std::string TamsoViewOfLibrary::DragTextAt(const wxPoint& point) {
    Zel::Processor* prototype = PrototypeAt(point);
    Zel::LibraryOfProcessor* library = m_visual.AssociatedLibrary();
    if (!prototype || !library) return "";
    // A factory named "Filters" and a prototype named "Blur" give "Filters Blur"; the pipeline
    // view reads this text back from the drop.
    return std::string(library->Factory().Name()) + " " + prototype->Name();
}

wxBitmap TamsoViewOfLibrary::DragImage(Zel::Processor* prototype) {
    Zel::VisualRepresentationOfProcessor& box = prototype->VisualRepresentation();
    const Adt::Point<int> corner = box.ContainerRectangle().TopLeft();
    // The extra 2 pixels leave a one-pixel white border on every side, because the box is drawn at
    // (1, 1).
    wxBitmap bitmap(box.ContainerRectangle().Width() + 2, box.ContainerRectangle().Height() + 2, 24);
    {
        // Scoped so the memory DC lets go of the bitmap before the image canvas draws on it: a
        // bitmap is selected into one DC at a time.
        wxMemoryDC clear(bitmap);
        clear.SetBackground(*wxWHITE_BRUSH);
        clear.Clear();
    }
    box.MoveTo(1, 1);
    {
        TamsoImageCanvas canvas(bitmap);
        if (canvas.BeginDraw(false)) {
            box.DrawSelf(&canvas);
            canvas.EndDraw();
        }
    }
    // Moved back to its old corner so the palette's layout and hit testing stay as they were.
    box.MoveTo(corner.x, corner.y);
    return bitmap;
}

void TamsoViewOfLibrary::OnLeftDown(wxMouseEvent& event) {
    // Stored unscrolled, so scrolling between the press and the drag does not change which
    // prototype is taken.
    m_pressed = CalcUnscrolledPosition(event.GetPosition());
    event.Skip();
}

void TamsoViewOfLibrary::OnMotion(wxMouseEvent& event) {
    const wxPoint at = CalcUnscrolledPosition(event.GetPosition());
    // Without a drag from a stored press, only the pointer's shape follows what lies under it.
    if (!event.Dragging() || !event.LeftIsDown() || m_pressed == wxDefaultPosition) {
        SetCursor(PrototypeAt(at) ? TamsoCursorFor(TamsoCursor::eOpenHand) : wxNullCursor);
        return;
    }
    // From where the button went down: empty space there starts nothing.
    const wxPoint pressed = m_pressed;
    // Cleared before any return, so a press over empty space or a finished drag starts nothing
    // more until the next press.
    m_pressed = wxDefaultPosition;
    Zel::Processor* prototype = PrototypeAt(pressed);
    const std::string text = DragTextAt(pressed);
    if (!prototype || text.empty()) return;
    SetCursor(TamsoCursorFor(TamsoCursor::eClosedHand));
    NSLog("%s", prototype->Name().c_str());

    // wx computes the arguments of its own drag traces whenever its log
    // level admits traces, shown or not, and one of them is a copy of the
    // format's name that it never frees: wx's traces are not computed.
    wxLog::SetComponentLevel("wx", wxLOG_Debug);
    wxIcon picture;
    picture.CopyFromBitmap(DragImage(prototype));
    wxCustomDataObject data(TamsoProcessorDragFormat());
    // The raw bytes, with no terminator; the drop target bounds them by the size it receives.
    data.SetData(text.size(), text.data());
    wxDropSource source(data, this, picture, picture, picture);
    // DoDragDrop returns only when the drag is over; wxDrag_CopyOnly offers copying and nothing
    // else.
    const wxDragResult result = source.DoDragDrop(wxDrag_CopyOnly);
    NSLog("Palette drag of \"%s\" ended: %s", text.c_str(), result == wxDragCopy ? "copied" : "refused");
    // The closed hand set above is cleared once the drag loop returns.
    SetCursor(wxNullCursor);
}
