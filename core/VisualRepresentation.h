// Processor boxes: the geometry, drawing and hit testing of one processor on
// a Graphics2D::Canvas, and the answer every hit test gives.
//
// Promises:
// - A box lays itself out from its caption's text size (measured on its
//   immediate canvas) and its port counts: a caption strip (tall enough for
//   the caption's whole line, so the frame never covers it) above a view area,
//   round input ports on the left, square output ports on the right (the
//   other way round when mirrored) and, when resizable, a resize handle.
//   Every rectangle stays normalised. Sizes are clamped to kMaxExtent, so no
//   caption or file value can overflow the arithmetic.
// - Until a layout has succeeded (IsReadyToDraw) a box does not move, answers
//   every hit test with kind 0 and paints nothing.
// - A mirrored box stays mirrored through every later layout.
// - Drawing and painting without an immediate canvas return quietly; a
//   canvas that refuses BeginDraw is reported, never thrown at the caller.
// - The section "VisualRepresentationOfProcessor" keeps the view location,
//   the resizable and mirrored marks ("FilpIoPort", spelled so) and, for a
//   resizable box, its container; values read back are clamped.
//
// Ownership: a box owns nothing it points to (processor, canvas).
//
// Threads: the editing thread sets up, lays out, moves, draws and queries a
// box. A processor thread may paint into its own box (DrawTextString,
// DrawSelf()) while its pipeline runs; it reaches the canvas only between
// BeginDraw and EndDraw, and the editor changes no geometry while a pipeline
// runs. The immediate canvas pointer is atomic, so it may be re-set from the
// editing thread meanwhile. The box itself holds no lock.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "Adt.h"
#include "Graphics2D.h"

namespace StorageLibrary {
class ArchiveWriter;
class ArchiveReader;
}  // namespace StorageLibrary

namespace Zel {

class Processor;
class Link;

enum TypeOfPort { eNullPort = 0, eInputPort = 1, eOutputPort = 2 };

// The kinds of area a hit test tells apart (PointQueryAnswer::AreaTypeAtPoint).
enum TypeOfArea {
    eNothingArea = 0,
    eProcessorArea = 1,  // view area or caption strip
    eInputPortArea = 2,
    eOutputPortArea = 3,
    eResizeHandleArea = 4,
    eLinkArea = 5,
};

// The answer of a hit test. ActionAtPoint and LocationCoord belong to the
// editor (its drag state): Reset and Copy leave them alone.
class PointQueryAnswer {
public:
    PointQueryAnswer() = default;

    bool IsValid() const { return AreaTypeAtPoint != eNothingArea; }
    void Reset();
    // Processor, link, kind, port number and direction.
    void Copy(const PointQueryAnswer& other);

    Processor* ProcessorAtPoint = nullptr;
    Link* LinkAtPoint = nullptr;
    int AreaTypeAtPoint = eNothingArea;
    TypeOfPort PortTypeAtPoint = eNullPort;
    int ActionAtPoint = 0;
    Adt::Point<int> LocationCoord;
    int PortNoAtPoint = -1;
};

class VisualRepresentationHandler {
public:
    VisualRepresentationHandler() = default;
    virtual ~VisualRepresentationHandler();
    VisualRepresentationHandler(const VisualRepresentationHandler&) = delete;
    VisualRepresentationHandler& operator=(const VisualRepresentationHandler&) = delete;

    virtual void DrawSelf(Graphics2D::Canvas* canvas) = 0;
    // The answer stays valid until the next query of this representation.
    virtual PointQueryAnswer& QueryPoint(int x, int y) = 0;

    // The canvas the representation draws on by itself, outside a redraw.
    void SetImmediateCanvas(Graphics2D::Canvas* canvas) { m_pImmediateCanvas = canvas; }
    Graphics2D::Canvas* ImmediateCanvas() const { return m_pImmediateCanvas; }

protected:
    std::atomic<Graphics2D::Canvas*> m_pImmediateCanvas{nullptr};
};

class VisualRepresentationOfProcessor : public VisualRepresentationHandler {
public:
    // Largest text extent, coordinate or size the box works with.
    static constexpr int kMaxExtent = 1 << 20;

    VisualRepresentationOfProcessor() = default;

    // Binds the box to its processor, sizes the port lists to its port counts
    // and lays it out when an immediate canvas is set. Callers then MoveTo
    // the remembered location.
    void Setup(Processor* processor, bool resizable);
    // Natural layout for a null size, else at least the size given (below the
    // caption strip, which is added above). A box that was ready first moves
    // to (50, 50).
    void CalculateDrawing(Adt::Rectangle<int>* size);
    // Puts the container's top-left corner at (x, y); -1 for either re-applies
    // the stored location. Nothing before the first layout.
    void MoveTo(int x, int y);
    void ResizeView(Adt::Rectangle<int>& rect);
    // Swaps the port columns (the box does not move) and toggles the mark.
    void FlipIoPortDirection();
    void SetCaption(const char* caption);
    void Refresh();  // lays out again, no longer resizable

    // Draws on the immediate canvas; nothing without one.
    void DrawSelf();
    void DrawSelf(Graphics2D::Canvas* canvas) override;
    PointQueryAnswer& QueryPoint(int x, int y) override;
    // Paints text centred in the view area at once (processor threads).
    void DrawTextString(const char* text);
    void DrawInputPort(unsigned n, Graphics2D::Canvas* canvas);
    void DrawOutputPort(unsigned n, Graphics2D::Canvas* canvas);

    // Out of range: Debug::Assert, then std::out_of_range.
    Adt::Rectangle<int>& RectangleOfInputPort(unsigned n);
    Adt::Rectangle<int>& RectangleOfOutputPort(unsigned n);
    unsigned NumberOfInputRectangles() const { return static_cast<unsigned>(m_InputPortRect.size()); }
    unsigned NumberOfOutputRectangles() const { return static_cast<unsigned>(m_OutputPortRect.size()); }
    Adt::Rectangle<int>& ContainerRectangle() { return m_ContainerRect; }
    Adt::Rectangle<int>& ViewRectangle() { return m_ViewRect; }
    const Adt::Rectangle<int>& NameTextRectangle() const { return m_NameTextRect; }
    const Adt::Rectangle<int>& ResizeHandleRectangle() const { return m_ResizeHandleRect; }
    const Adt::Point<int>& CaptionPoint() const { return m_textCoord; }
    const std::string& Caption() const { return m_strInfo; }
    const Adt::Point<int>& ViewLocation() const { return m_LocationPt; }
    int LocationX() const { return m_LocationPt.x; }
    int LocationY() const { return m_LocationPt.y; }
    Processor* AssociatedProcessor() const { return m_pAssocProcessor; }
    bool IsReadyToDraw() const { return m_bIsReadyToDraw; }
    bool IsViewResizable() const { return m_bResizable; }
    bool IsIoPortFlipped() const { return m_bFlipIoPort; }

    // The section "VisualRepresentationOfProcessor"; both return true.
    bool WriteSelf(StorageLibrary::ArchiveWriter& doc);
    bool ReadSelf(StorageLibrary::ArchiveReader& doc);

private:
    void Shift(int dx, int dy);
    void MirrorPortColumns();
    const char* CaptionText() const;

    bool m_bIsReadyToDraw = false;
    bool m_bResizable = false;
    bool m_bFlipIoPort = false;
    PointQueryAnswer m_ptQuery;
    Adt::Point<int> m_LocationPt;
    Adt::Rectangle<int> m_EmptyRect;
    Adt::Rectangle<int> m_NameTextRect;
    Adt::Rectangle<int> m_ContainerRect;
    Adt::Rectangle<int> m_ViewRect;
    Adt::Rectangle<int> m_ResizeHandleRect;
    Adt::Point<int> m_textCoord;
    std::vector<Adt::Rectangle<int>> m_InputPortRect;
    std::vector<Adt::Rectangle<int>> m_OutputPortRect;
    std::string m_strInfo;
    Processor* m_pAssocProcessor = nullptr;
};

}  // namespace Zel
