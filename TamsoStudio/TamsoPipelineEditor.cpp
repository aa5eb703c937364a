/*
 * Turns mouse, hover, drop and context-menu events on the pipeline view into pipeline edits,
 * reporting back through the host with redraws, cursors, status text and dialogs. One
 * PointQueryAnswer, m_pqaCurrent, holds the selection and the action MouseDown starts (move,
 * resize or link). MouseDragged carries that action out, and MouseUp finishes a link.
 * SelectionIsAlive checks that the selected processor and link are still in the pipeline before
 * they are used. Edits are refused while the pipeline runs or stops, and geometry changes clear
 * the immediate canvas.
 */
#include "TamsoPipelineEditor.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "DialogBox.h"
#include "NSLogOutput.h"
#include "Pipeline.h"
#include "Port.h"
#include "Processor.h"
#include "ProcessorDescription.h"
#include "TamsoImmediateCanvas.h"

namespace {

// Pairs a menu id with the text TamsoContextMenuTitle returns; ids missing from the table give an
// empty string.
struct MenuTitle {
    int id;
    const char* title;
};

const MenuTitle kMenuTitles[] = {
    {idMenuShowProcessorConfigDialog, "Show Config Dialog of this Processor"},
    {idMenuFlipProcessorIoPort, "Flip I/O Ports Direction of this Processor"},
    {idMenuShowProcessorInfoDialog, "Show Info Dialog of this Processor"},
    {idMenuRemoveProcessor, "Remove this Processor From Pipeline"},
    {idMenuRemoveAllLinks, "Remove All Connected Link(s) from this Processor"},
    {idMenuConfigLinkOnInputPort, "Config Link Attached with this InputPort"},
    {idMenuRemoveLinkOnInputPort, "Remove Link Attached with this InputPort"},
    {idMenuRemoveLinkOnOutputPort, "Remove Link Attached with this OutputPort"},
    {idMenuShowLinkConfigDialog, "Show Config Dialog of this Link"},
    {idMenuRemoveLink, "Remove this Link from Pipeline"},
    {idMenuPipelineRun, "Run This Pipeline"},
    {idMenuPipelineStop, "Stop This Pipeline"},
};

// Checks every input port, then every output port, and stops at the first attached link.
bool HasAnyLink(Zel::Processor* processor) {
    for (unsigned i = 0; i < processor->NumberOfInput(); ++i)
        if (processor->InputPortNumber(i)->IsLinkAttached()) return true;
    for (unsigned i = 0; i < processor->NumberOfOutput(); ++i)
        if (processor->OutputPortNumber(i)->IsLinkAttached()) return true;
    return false;
}

// The format attribute lets the compiler check the arguments against the printf format.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    // Output longer than 511 characters is cut, and vsnprintf still ends the buffer with a null.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

}  // namespace

const char* TamsoContextMenuTitle(int id) {
    for (const MenuTitle& entry : kMenuTitles)
        if (entry.id == id) return entry.title;
    return "";
}

TamsoEditorHost::~TamsoEditorHost() = default;

namespace {

// A DialogBox::ShowCount made before ConfigureSelf counts the dialogs shown during it; the result
// is true when at least one was shown, which callers take as a possible change.
template <typename Configurable>
bool Configure(Configurable* configured) {
    const DialogBox::ShowCount dialogs;
    configured->ConfigureSelf();
    return !dialogs.NoneShown();
}

}  // namespace

bool TamsoConfigure(Zel::Processor* processor) { return Configure(processor); }

bool TamsoConfigure(Zel::Link* link) { return Configure(link); }

bool TamsoEditorHost::ConfigureProcessor(Zel::Processor* processor) { return TamsoConfigure(processor); }

bool TamsoEditorHost::ConfigureLink(Zel::Link* link) { return TamsoConfigure(link); }

TamsoPipelineEditor::TamsoPipelineEditor(TamsoEditorHost& host)
    : m_host(host), m_pqaCurrent(std::make_unique<Zel::PointQueryAnswer>()) {
    m_pqaCurrent->Reset();
    m_pqaCurrent->ActionAtPoint = eNone;
}

void TamsoPipelineEditor::setPipeline(Zel::Pipeline* pipeline, TamsoImmediateCanvas* canvas) {
    myPipeline = pipeline;
    m_imCanvas = canvas;
    // Any selection made in an earlier pipeline is dropped; either pointer may be null.
    ResetSelection();
}

bool TamsoPipelineEditor::IsRunning() const {
    // A stopping pipeline counts as running, so edits wait until it has fully stopped.
    return myPipeline && (myPipeline->IsRunning() || myPipeline->IsStopping());
}

void TamsoPipelineEditor::ResetSelection() {
    m_pqaCurrent->Reset();
    m_pqaCurrent->ActionAtPoint = eNone;
}

// Each non-null selected processor and link must still be found in the pipeline; if either is gone
// the selection is reset. An invalid answer returns false without a reset.
bool TamsoPipelineEditor::SelectionIsAlive() {
    if (!m_pqaCurrent->IsValid()) return false;
    Zel::Pipeline::ProcessorList::iterator processor;
    Zel::Pipeline::LinkList::iterator link;
    const bool alive = myPipeline &&
                       (!m_pqaCurrent->ProcessorAtPoint || myPipeline->FindProcessor(m_pqaCurrent->ProcessorAtPoint, processor)) &&
                       (!m_pqaCurrent->LinkAtPoint || myPipeline->FindLink(m_pqaCurrent->LinkAtPoint, link));
    if (!alive) ResetSelection();
    return alive;
}

Zel::Processor* TamsoPipelineEditor::SelectedProcessor() {
    return SelectionIsAlive() ? m_pqaCurrent->ProcessorAtPoint : nullptr;
}

// Drops every recorded item of the immediate canvas, because boxes moved or changed shape and old
// pictures would show in the wrong place.
void TamsoPipelineEditor::Geometry() {
    if (m_imCanvas) m_imCanvas->Clear();
}

void TamsoPipelineEditor::MouseDown(int x, int y) {
    if (!myPipeline || IsRunning()) return;
    // The answer is a reference held by the pipeline's view, so it is copied into m_pqaCurrent
    // before it is used.
    Zel::PointQueryAnswer& hit = myPipeline->VisualRepresentation().QueryPoint(x, y);
    // A click on empty space clears the selection and redraws so the focus ring goes.
    if (!hit.IsValid()) {
        ResetSelection();
        m_host.Redraw();
        return;
    }
    Zel::PointQueryAnswer& current = *m_pqaCurrent;
    current.Copy(hit);
    switch (current.AreaTypeAtPoint) {
        case Zel::eProcessorArea: {
            const Adt::Point<int>& corner = current.ProcessorAtPoint->VisualRepresentation().ContainerRectangle().TopLeft();
            current.ActionAtPoint = eMove;
            // Keeps the grab offset from the box's top-left: a box at (100,50) grabbed at (130,70)
            // stores (30,20) and then follows the mouse without jumping.
            current.LocationCoord = Adt::Point<int>(x - corner.x, y - corner.y);
            m_host.PushCursor(TamsoCursor::eClosedHand);
            break;
        }
        case Zel::eInputPortArea:
        case Zel::eOutputPortArea:
            // A link starts only from a free port; a port that already has a link is selected with
            // no action.
            if (!current.LinkAtPoint) {
                current.ActionAtPoint = eLink;
                // Both ends start at the press point; MouseDragged moves the second, and
                // DrawOverlay draws the curve between them.
                m_linkConnectingPoint0 = m_linkConnectingPoint1 = Adt::Point<int>(x, y);
                m_bLinkCursorPushed = false;
            } else {
                current.ActionAtPoint = eNone;
            }
            break;
        case Zel::eResizeHandleArea:
            current.ActionAtPoint = eResize;
            m_host.PushCursor(TamsoCursor::eResizeLeftRight);
            break;
        default: current.ActionAtPoint = eNone; break;
    }
    m_host.Redraw();
}

void TamsoPipelineEditor::MouseDragged(int x, int y) {
    // Drags are ignored once the selected processor or link has left the pipeline.
    if (!myPipeline || IsRunning() || !SelectionIsAlive()) return;
    Zel::PointQueryAnswer& current = *m_pqaCurrent;
    switch (current.ActionAtPoint) {
        case eResize: {
            if (!current.ProcessorAtPoint) return;
            Zel::VisualRepresentationOfProcessor& box = current.ProcessorAtPoint->VisualRepresentation();
            const Adt::Point<int> corner = box.ContainerRectangle().TopLeft();
            // The new rectangle spans from the fixed top-left corner to the mouse.
            Adt::Rectangle<int> rect(corner.x, corner.y, x, y);  // ordered
            box.ResizeView(rect);
            // Each drag step clears the canvas, scrolls, redraws and marks the document changed.
            Geometry();
            m_host.Autoscroll();
            m_host.Redraw();
            ChangeDone();
            break;
        }
        case eMove: {
            if (!current.ProcessorAtPoint) return;
            // Never left of or above the origin (and never -1, which would
            // mean "the stored place" to MoveTo).
            const int left = std::max(0, x - current.LocationCoord.x);
            const int top = std::max(0, y - current.LocationCoord.y);
            current.ProcessorAtPoint->VisualRepresentation().MoveTo(left, top);
            Geometry();
            m_host.Autoscroll();
            m_host.Redraw();
            ChangeDone();
            break;
        }
        case eLink: {
            m_linkConnectingPoint1 = Adt::Point<int>(x, y);
            Zel::PointQueryAnswer& there = myPipeline->VisualRepresentation().QueryPoint(x, y);
            // One push while over a port that would take the link.
            const bool allowed = Zel::CanLinkConnectBetween(current, there);
            if (allowed && !m_bLinkCursorPushed) m_host.PushCursor(TamsoCursor::ePointingHand);
            if (!allowed && m_bLinkCursorPushed) m_host.PopCursor();
            // The flag records whether the pointing hand is on the host's cursor stack, so each
            // push is matched by exactly one pop as the mouse enters and leaves acceptable ports.
            m_bLinkCursorPushed = allowed;
            m_host.Autoscroll();
            m_host.Redraw();
            break;
        }
        default: break;
    }
}

void TamsoPipelineEditor::MouseUp(int x, int y) {
    if (!myPipeline || IsRunning()) return;
    Zel::PointQueryAnswer& current = *m_pqaCurrent;
    // Only a link drag needs finishing here; moves and resizes were applied step by step in
    // MouseDragged.
    if (current.ActionAtPoint == eLink) {
        if (SelectionIsAlive()) {
            Zel::PointQueryAnswer& there = myPipeline->VisualRepresentation().QueryPoint(x, y);
            Zel::IoEndPoint ends;
            // The check also fills ends, whose output and input ports are passed to AddLink in
            // that order.
            if (Zel::CanLinkConnectBetween(current, there, &ends)) {
                if (Zel::Link* link = myPipeline->AddLink(ends.Output(), ends.Input(), true)) {
                    // A new link gets the default limit and timeout before the change is marked.
                    link->SetLimitAndTimeOutToDefault();
                    ChangeDone();
                }
            }
        }
        // Pops the pointing hand if it is still pushed, then clears the link action so DrawOverlay
        // stops drawing the rubber band.
        if (m_bLinkCursorPushed) m_host.PopCursor();
        m_bLinkCursorPushed = false;
        current.ActionAtPoint = eNone;
        m_host.Redraw();
    }
    // Runs after every release, including link drags, and matches the cursor MouseDown pushes for
    // a move or resize.
    m_host.PopCursor();
}

// Every processor, port and handle area reads ProcessorAtPoint; a link area without a link pointer
// shows Id 0, and empty space gives an empty string.
std::string TamsoPipelineEditor::HoverText(int x, int y) {
    if (!myPipeline || myPipeline->NumberOfProcessor() == 0) return "";
    Zel::PointQueryAnswer& hit = myPipeline->VisualRepresentation().QueryPoint(x, y);
    if (!hit.IsValid()) return "";
    Zel::Processor* processor = hit.ProcessorAtPoint;
    switch (hit.AreaTypeAtPoint) {
        case Zel::eProcessorArea:
            return Format("Processor %s  Id == %d", processor->Name().c_str(), processor->Id());
        case Zel::eInputPortArea:
            return Format("InputPort(Id == %d) Of Processor %s(Id == %d)", hit.PortNoAtPoint, processor->Name().c_str(),
                          processor->Id());
        case Zel::eOutputPortArea:
            return Format("OutputPort(Id == %d) Of Processor %s(Id == %d)", hit.PortNoAtPoint,
                          processor->Name().c_str(), processor->Id());
        case Zel::eResizeHandleArea:
            return Format("ResizeHandle of %s(Id == %d)", processor->Name().c_str(), processor->Id());
        case Zel::eLinkArea: return Format("Link Id %d", hit.LinkAtPoint ? hit.LinkAtPoint->Id() : 0);
        default: return "";
    }
}

void TamsoPipelineEditor::MouseMoved(int x, int y, bool inside) {
    // Pops first so each move starts from the host's base cursor, then pushes the cursor for the
    // area under the mouse.
    m_host.PopCursor();
    if (!myPipeline || myPipeline->NumberOfProcessor() == 0 || !inside) return;
    const std::string text = HoverText(x, y);
    if (text.empty()) {
        m_host.ShowStatus("");
        m_host.PopCursor();
        return;
    }
    m_host.ShowStatus(text);
    // HoverText left the answer of this point in the pipeline's view.
    Zel::PointQueryAnswer& hit = myPipeline->VisualRepresentation().QueryPoint(x, y);
    switch (hit.AreaTypeAtPoint) {
        case Zel::eProcessorArea: m_host.PushCursor(TamsoCursor::eOpenHand); break;
        case Zel::eInputPortArea:
        case Zel::eOutputPortArea:
            // Only free ports show the crosshair, matching MouseDown's rule that links start from
            // free ports.
            if (!hit.LinkAtPoint) m_host.PushCursor(TamsoCursor::eCrosshair);
            break;
        case Zel::eResizeHandleArea: m_host.PushCursor(TamsoCursor::eResizeLeftRight); break;
        case Zel::eLinkArea: m_host.PushCursor(TamsoCursor::ePointingHand); break;
        default: break;
    }
}

// Builds the entries for the area at the point; only a non-empty menu clears useViewMenu and
// copies the hit into the selection for handleContextMenu, and an empty menu also has an empty
// title.
TamsoContextMenu TamsoPipelineEditor::MenuForPoint(int x, int y) {
    TamsoContextMenu menu;
    if (!myPipeline) return menu;
    if (IsRunning()) {
        NSLog("Context menu disable while pipeline is running");
        return menu;
    }
    Zel::PointQueryAnswer& hit = myPipeline->VisualRepresentation().QueryPoint(x, y);
    if (!hit.IsValid()) {
        ResetSelection();
        m_host.Redraw();
        return menu;
    }
    Zel::Processor* processor = hit.ProcessorAtPoint;
    std::vector<int>& entries = menu.entries;
    switch (hit.AreaTypeAtPoint) {
        case Zel::eProcessorArea:
            menu.title = Format("%s(Id==%d)", processor->Name().c_str(), processor->Id());
            // The config entry is first and appears only for configurable processors;
            // remove-all-links appears only when some port has a link.
            if (processor->IsConfigurable()) entries.push_back(idMenuShowProcessorConfigDialog);
            entries.insert(entries.end(), {idMenuFlipProcessorIoPort, idMenuShowProcessorInfoDialog, idMenuSeparator,
                                           idMenuRemoveProcessor});
            if (HasAnyLink(processor)) entries.push_back(idMenuRemoveAllLinks);
            break;
        case Zel::eInputPortArea:
            menu.title = Format("InputPort(Id %d) Of %s(Id %d)", hit.PortNoAtPoint, processor->Name().c_str(),
                                processor->Id());
            // A port without a link gives no entries.
            if (hit.LinkAtPoint) entries = {idMenuConfigLinkOnInputPort, idMenuRemoveLinkOnInputPort};
            break;
        case Zel::eOutputPortArea:
            menu.title = Format("OutputPort(Id %d) Of %s(Id %d)", hit.PortNoAtPoint, processor->Name().c_str(),
                                processor->Id());
            if (hit.LinkAtPoint) entries = {idMenuConfigLinkOnInputPort, idMenuRemoveLinkOnOutputPort};
            break;
        case Zel::eLinkArea:
            menu.title = Format("Link(Id %d)", hit.LinkAtPoint ? hit.LinkAtPoint->Id() : 0);
            entries = {idMenuShowLinkConfigDialog, idMenuRemoveLink};
            break;
        default: NSLog("What the hell"); break;
    }
    m_host.Redraw();
    if (entries.empty()) {
        menu.title.clear();
        return menu;
    }
    menu.useViewMenu = false;
    m_pqaCurrent->Copy(hit);
    return menu;
}

// Acts on the selection MenuForPoint stored, after checking that it is still in the pipeline, and
// always ends by resetting the selection and redrawing.
void TamsoPipelineEditor::handleContextMenu(int id) {
    NSLog("context menu selected ->%s", TamsoContextMenuTitle(id));
    if (IsRunning() || !SelectionIsAlive()) {
        ResetSelection();
        m_host.Redraw();
        return;
    }
    Zel::Processor* processor = m_pqaCurrent->ProcessorAtPoint;
    Zel::Link* link = m_pqaCurrent->LinkAtPoint;
    switch (id) {
        case idMenuRemoveAllLinks:
            // Marks the change and redraws only when something was actually disconnected.
            if (processor && processor->DisconnectAllLinks()) {
                ChangeDone();
                m_host.Redraw();
            }
            break;
        case idMenuRemoveProcessor: deleteCurrentlySelectedProcessor(); break;
        case idMenuRemoveLinkOnInputPort:
        case idMenuRemoveLinkOnOutputPort:
        case idMenuRemoveLink:
            if (link && myPipeline->RemoveLink(link)) {
                ChangeDone();
                m_host.Redraw();
            }
            break;
        case idMenuShowProcessorConfigDialog:
            if (processor) configureProcessor(processor);
            break;
        case idMenuConfigLinkOnInputPort:
        case idMenuShowLinkConfigDialog:
            if (link) {
                if (m_host.ConfigureLink(link)) ChangeDone();
                m_host.Redraw();
            }
            break;
        case idMenuShowProcessorInfoDialog:
            if (processor) m_host.InspectProcessor(processor);
            break;
        case idMenuFlipProcessorIoPort:
            if (processor) {
                processor->VisualRepresentation().FlipIoPortDirection();
                Geometry();
                ChangeDone();  // the mark is saved with the file
                m_host.Redraw();
            }
            break;
        default: break;  // run and stop: no menu offers them
    }
    ResetSelection();
    m_host.Redraw();  // the focus ring goes with the selection
}

// Refuses processors not in the pipeline. The canvas is cleared even when no dialog showed, and
// the result is true whenever configuration ran, whether or not anything changed.
bool TamsoPipelineEditor::configureProcessor(Zel::Processor* processor) {
    Zel::Pipeline::ProcessorList::iterator found;
    if (!processor || !myPipeline || IsRunning() || !myPipeline->FindProcessor(processor, found)) return false;
    // A configuration may change the box (ports, caption).
    const bool changed = m_host.ConfigureProcessor(processor);
    Geometry();
    if (changed) ChangeDone();
    m_host.Redraw();
    return true;
}

bool TamsoPipelineEditor::deleteCurrentlySelectedProcessor() {
    if (IsRunning()) return false;
    Zel::Processor* processor = SelectedProcessor();
    if (!processor) return false;
    // The host is told before RemoveProcessor runs, while the processor still exists; a failed
    // remove returns false and keeps the selection.
    m_host.ProcessorGoing(processor);
    if (!myPipeline->RemoveProcessor(processor)) return false;
    Geometry();
    ChangeDone();
    ResetSelection();
    m_host.Redraw();
    return true;
}

// Takes ownership, and the processor is deleted on every failure path. The box gets the canvas and
// its drawing first, so its size is known when it is centred on the drop point, with each
// coordinate kept at 0 or more: a 100x40 box dropped at (30,100) lands at (0,80).
bool TamsoPipelineEditor::addProcessor(Zel::Processor* processor, int x, int y) {
    if (!processor) return false;
    if (!myPipeline || IsRunning()) {
        delete processor;
        return false;
    }
    Zel::VisualRepresentationOfProcessor& box = processor->VisualRepresentation();
    box.SetImmediateCanvas(m_imCanvas);
    box.CalculateDrawing(nullptr);
    const Adt::Rectangle<int>& container = box.ContainerRectangle();
    box.MoveTo(std::max(0, x - container.Width() / 2), std::max(0, y - container.Height() / 2));
    if (!myPipeline->AddProcessor(processor, true)) {
        delete processor;
        return false;
    }
    // Drawn by the redraw, never into the immediate canvas: a picture kept
    // there would outlive the box's next change (a link, a new port).
    m_host.Redraw();
    return true;
}

int TamsoPipelineEditor::DropDescription(const std::string& text, int x, int y) {
    if (!myPipeline || IsRunning()) return 0;
    // A description that yields no processor makes addProcessor return false, giving 0.
    const int made = addProcessor(Zel::NewProcessorFromDescription(text.c_str()), x, y) ? 1 : 0;
    if (made) ChangeDone();
    return made;
}

int TamsoPipelineEditor::DropFiles(const std::vector<std::string>& paths, int x, int y) {
    if (!myPipeline || IsRunning()) return 0;
    std::vector<std::string> names = paths;
    // The returned vector is owned here; each processor in it goes to addProcessor, which either
    // keeps or deletes it.
    std::unique_ptr<std::vector<Zel::Processor*>> readers(Zel::CreateImageProducerFromReadableFileList(names));
    int made = 0;
    // A null list gives no iterations; each file moves the drop point by kNextDropDx, kNextDropDy,
    // even after a failed add.
    for (Zel::Processor* reader : readers ? *readers : std::vector<Zel::Processor*>()) {
        if (addProcessor(reader, x, y)) ++made;
        x += kNextDropDx;
        y += kNextDropDy;
    }
    // The whole drop is marked as one change; addProcessor itself marks none.
    if (made) ChangeDone();
    return made;
}

bool TamsoPipelineEditor::IsDrawingLink() const {
    // The link action counts only while the selection answer is valid.
    return m_pqaCurrent->IsValid() && m_pqaCurrent->ActionAtPoint == eLink;
}

// Draws onto the given canvas, not the immediate one: the rubber-band link from the press point to
// the mouse, and a blue rounded ring kFocusRingInset outside the selected processor's box.
void TamsoPipelineEditor::DrawOverlay(Graphics2D::Canvas* canvas) {
    if (!canvas || !myPipeline) return;
    if (IsDrawingLink()) {
        canvas->SetDrawColor(Graphics2D::Color(0, 0, 0), 1);
        // Two-point form of the spline, from the press point to the last drag point.
        canvas->Draw4PointsSpline(m_linkConnectingPoint0, m_linkConnectingPoint1);
    }
    // SelectedProcessor resets a dangling selection, so drawing the overlay can clear the
    // selection.
    if (Zel::Processor* processor = SelectedProcessor()) {
        const Adt::Rectangle<int>& box = processor->VisualRepresentation().ContainerRectangle();
        const Adt::Rectangle<int> ring(box.TopLeft().x - kFocusRingInset, box.TopLeft().y - kFocusRingInset,
                                       box.BottomRight().x + kFocusRingInset, box.BottomRight().y + kFocusRingInset);
        canvas->SetDrawColor(Graphics2D::Color(0, 0, 255), kFocusRingWidth);
        canvas->DrawFrameRoundedRectangle(ring, kFocusRingRadius);
    }
}
