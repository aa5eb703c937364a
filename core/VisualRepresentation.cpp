/*
 * Lays out, draws and hit-tests the box that stands for one processor on a canvas, and saves its
 * place and size to an archive. Setup ties the box to a processor and sizes its lists of port
 * rectangles; CalculateDrawing measures the caption on the canvas and builds the container, view,
 * caption strip, resize handle and port rectangles; MoveTo then shifts them all to the stored
 * location. Drawing lays the box out again whenever its ready flag is clear, and QueryPoint
 * answers nothing until it is set. FlipIoPortDirection mirrors the port columns, and the
 * m_bFlipIoPort flag makes each fresh layout repeat that mirror. Stored coordinates and measured
 * text sizes are clamped to kMaxExtent.
 */
#include "VisualRepresentation.h"

#include <algorithm>
#include <stdexcept>

#include "Debug.h"
#include "Port.h"
#include "Processor.h"
#include "StorageLibrary.h"

namespace Zel {

namespace {

const Graphics2D::Color kBlack(0, 0, 0);
const Graphics2D::Color kWhite(255, 255, 255);
const Graphics2D::Color kCaptionPlain(13, 180, 255);
const Graphics2D::Color kCaptionConfigurable(174, 240, 115);
// Fills for ports with a link attached; ports with no link are white.
const Graphics2D::Color kInputLinked(255, 144, 0);
const Graphics2D::Color kOutputLinked(0, 180, 80);

// Ports are kPortSize squares placed every kPortPitch pixels down their column, starting at the
// top of the body.
constexpr int kPortSize = 10;
constexpr int kPortPitch = 14;
constexpr int kCaptionLead = 3;  // a text line's height less its TextSize height

// Bounds archive coordinates to plus or minus kMaxExtent; ClampExtent bounds sizes to
// 0..kMaxExtent, so a negative measured size counts as zero.
int Clamp(int value) {
    return std::min(std::max(value, -VisualRepresentationOfProcessor::kMaxExtent),
                    VisualRepresentationOfProcessor::kMaxExtent);
}

int ClampExtent(int value) {
    return std::min(std::max(value, 0), VisualRepresentationOfProcessor::kMaxExtent);
}

// Both corners move by the same amount, so width and height are kept.
void ShiftRect(Adt::Rectangle<int>& rect, int dx, int dy) {
    rect.TopLeft().x += dx;
    rect.TopLeft().y += dy;
    rect.BottomRight().x += dx;
    rect.BottomRight().y += dy;
}

// All four bounds are inclusive, so a point on an edge counts as inside.
bool Inside(const Adt::Rectangle<int>& rect, int x, int y) {
    return rect.TopLeft().x <= x && x <= rect.BottomRight().x && rect.TopLeft().y <= y &&
           y <= rect.BottomRight().y;
}

}  // namespace

// ---------------------------------------------------------------- answers

void PointQueryAnswer::Reset() {
    // Port number -1 marks the answer as naming no port.
    ProcessorAtPoint = nullptr;
    LinkAtPoint = nullptr;
    AreaTypeAtPoint = eNothingArea;
    PortTypeAtPoint = eNullPort;
    PortNoAtPoint = -1;
}

void PointQueryAnswer::Copy(const PointQueryAnswer& other) {
    ProcessorAtPoint = other.ProcessorAtPoint;
    LinkAtPoint = other.LinkAtPoint;
    AreaTypeAtPoint = other.AreaTypeAtPoint;
    PortNoAtPoint = other.PortNoAtPoint;
    PortTypeAtPoint = other.PortTypeAtPoint;
}

VisualRepresentationHandler::~VisualRepresentationHandler() = default;

// ---------------------------------------------------------------- layout

void VisualRepresentationOfProcessor::Setup(Processor* processor, bool resizable) {
    // Readiness is cleared so the old layout is never used with new ports; the layout is rebuilt
    // now only when a canvas is present, otherwise on the first draw.
    m_pAssocProcessor = processor;
    // A null processor leaves both port lists empty.
    m_InputPortRect.resize(processor ? processor->NumberOfInput() : 0);
    m_OutputPortRect.resize(processor ? processor->NumberOfOutput() : 0);
    m_bResizable = resizable;
    m_bIsReadyToDraw = false;
    if (m_pImmediateCanvas) CalculateDrawing(nullptr);
}

const char* VisualRepresentationOfProcessor::CaptionText() const {
    // With no caption set, the processor's name is shown instead.
    if (m_strInfo.empty() && m_pAssocProcessor) return m_pAssocProcessor->Name().c_str();
    return m_strInfo.c_str();
}

void VisualRepresentationOfProcessor::CalculateDrawing(Adt::Rectangle<int>* size) {
    // The layout is built at the origin and then moved. A null size gives the natural size; a
    // given size is used only where it is larger than natural.
    Graphics2D::Canvas* canvas = m_pImmediateCanvas;
    if (!canvas || !m_pAssocProcessor) {
        m_bIsReadyToDraw = false;
        Debug::Trace(
            "VisualRepresentationOfProcessor::CalculateDrawing(void) because NULL == m_pImmediateCanvas || NULL == "
            "m_pAssocProcessor");
        return;
    }
    try {
        // Measuring text needs the canvas held, just as drawing does; a refused canvas throws an
        // ErrorReport, which is printed below.
        Graphics2D::CanvasUser user(canvas);

        // Port counts are capped at kMaxExtent / kPortPitch so the height arithmetic stays in
        // range.
        const int nIn = static_cast<int>(std::min<size_t>(m_InputPortRect.size(), kMaxExtent / kPortPitch));
        const int nOut = static_cast<int>(std::min<size_t>(m_OutputPortRect.size(), kMaxExtent / kPortPitch));
        const int n = std::max(nIn, nOut);
        // From eight ports on, one extra row is counted: n = 3 gives m = 3 and a height of 36 plus
        // the text height, while n = 8 gives m = 9 and 108 plus the text height.
        const int m = n < 8 ? n : n + 1;

        // The longer of caption and name is measured (the caption on a tie).
        const std::string& name = m_pAssocProcessor->Name();
        const char* text = name.size() > m_strInfo.size() ? name.c_str() : m_strInfo.c_str();
        const Adt::Size<int> extent = canvas->TextSize(text);
        const int tw = ClampExtent(extent.Width());
        const int th = ClampExtent(extent.Height());

        // With two ports or fewer the height is the text height plus 20, so a 13-pixel caption
        // gives 33.
        const int height = m <= 2 ? th + 20 : 12 * m + th;
        int outputLeft;
        if (!size) {
            // With tw = 60 the container spans 0..90, the view 10..80, and output ports sit at
            // 80..90.
            m_ContainerRect.Set(0, 0, tw + 30, height);
            m_ViewRect.Set(10, 0, tw + 20, height);
            outputLeft = tw + 20;
        } else {
            const int rw = ClampExtent(size->Width());
            const int rh = ClampExtent(size->Height());
            // A requested size can only enlarge the box; it never shrinks it below what the
            // caption needs.
            m_ContainerRect.Set(0, 0, std::max(tw + 30, rw), std::max(height, rh));
            m_ViewRect.Set(10, 0, m_ContainerRect.BottomRight().x - 10, m_ContainerRect.BottomRight().y);
            outputLeft = m_ViewRect.BottomRight().x;
        }
        if (m_bResizable) {
            if (!size) {
                // A resizable box with no requested size gets 50 extra pixels of height.
                m_ViewRect.BottomRight().y += 50;
                m_ContainerRect.BottomRight().y += 50;
            }
            // The handle fills the strip right of the view, from 11 pixels above the view's bottom
            // to one pixel above the container's bottom.
            m_ResizeHandleRect.Set(m_ViewRect.BottomRight().x, m_ViewRect.BottomRight().y - 11,
                                   m_ContainerRect.BottomRight().x, m_ContainerRect.BottomRight().y - 1);
        }
        for (size_t i = 0; i < m_InputPortRect.size(); ++i) {
            // Ports beyond the cap all share the last row's position.
            const int top = kPortPitch * static_cast<int>(std::min<size_t>(i, kMaxExtent / kPortPitch));
            m_InputPortRect[i].Set(0, top, kPortSize, top + kPortSize);
        }
        for (size_t j = 0; j < m_OutputPortRect.size(); ++j) {
            const int top = kPortPitch * static_cast<int>(std::min<size_t>(j, kMaxExtent / kPortPitch));
            m_OutputPortRect[j].Set(outputLeft, top, outputLeft + kPortSize, top + kPortSize);
        }

        // Relaying out a box that is already laid out puts it at (50, 50) and records that as its
        // location, which is why SetCaption, Refresh and ReadSelf restore the location with MoveTo
        // afterwards.
        if (m_bIsReadyToDraw) MoveTo(50, 50);

        // The caption strip sits above the view and holds the caption's whole
        // line: TextSize leaves out the kCaptionLead pixels a line has above
        // its glyphs, and a caption reaching above the strip would lie on the
        // frame, its top row lost.
        m_ContainerRect.TopLeft().y -= th + kCaptionLead;
        // The caption starts 15 pixels in from the container's left edge, at its very top.
        m_textCoord = Adt::Point<int>(m_ContainerRect.TopLeft().x + 15, m_ContainerRect.TopLeft().y);
        // The name rectangle spans the view's width from the container top to one pixel below the
        // view top, so it covers the whole caption strip.
        m_NameTextRect.Set(m_ViewRect.TopLeft().x, m_ContainerRect.TopLeft().y, m_ViewRect.BottomRight().x,
                           m_ViewRect.TopLeft().y + 1);
        m_bIsReadyToDraw = true;
        // A fresh layout puts the ports on their default sides; a mirrored
        // box keeps its ports where its mark (and its links) say.
        if (m_bFlipIoPort) MirrorPortColumns();
    } catch (const Debug::ErrorReport& report) {
        report.Print();
    }
}

void VisualRepresentationOfProcessor::Shift(int dx, int dy) {
    // Every rectangle the layout builds moves together; the handle only exists for resizable
    // boxes, so it moves only then.
    ShiftRect(m_ContainerRect, dx, dy);
    ShiftRect(m_ViewRect, dx, dy);
    if (m_bResizable) ShiftRect(m_ResizeHandleRect, dx, dy);
    m_textCoord.x += dx;
    m_textCoord.y += dy;
    ShiftRect(m_NameTextRect, dx, dy);
    for (Adt::Rectangle<int>& rect : m_InputPortRect) ShiftRect(rect, dx, dy);
    for (Adt::Rectangle<int>& rect : m_OutputPortRect) ShiftRect(rect, dx, dy);
}

void VisualRepresentationOfProcessor::MoveTo(int x, int y) {
    // Before the first layout there is nothing to move, and the location is left unchanged.
    if (!m_bIsReadyToDraw) return;
    // -1 in either coordinate means reapply the stored location.
    if (x == -1 || y == -1) {
        x = m_LocationPt.x;
        y = m_LocationPt.y;
    }
    m_LocationPt = Adt::Point<int>(x, y);
    // The container's top-left, caption strip included, lands on (x, y).
    Shift(x - m_ContainerRect.TopLeft().x, y - m_ContainerRect.TopLeft().y);
}

void VisualRepresentationOfProcessor::ResizeView(Adt::Rectangle<int>& rect) {
    // CalculateDrawing keeps a mirrored box mirrored.
    CalculateDrawing(&rect);
    // The box is then placed so its container's top-left sits at the rectangle's top-left.
    MoveTo(rect.TopLeft().x, rect.TopLeft().y);
}

void VisualRepresentationOfProcessor::MirrorPortColumns() {
    // Mirrored about the container's vertical centre line, wherever it is.
    const int sum = m_ContainerRect.TopLeft().x + m_ContainerRect.BottomRight().x;
    for (Adt::Rectangle<int>& rect : m_InputPortRect)
        rect.Set(sum - rect.BottomRight().x, rect.TopLeft().y, sum - rect.TopLeft().x, rect.BottomRight().y);
    for (Adt::Rectangle<int>& rect : m_OutputPortRect)
        rect.Set(sum - rect.BottomRight().x, rect.TopLeft().y, sum - rect.TopLeft().x, rect.BottomRight().y);
}

void VisualRepresentationOfProcessor::FlipIoPortDirection() {
    // The flag is toggled alongside the mirror, so calling this twice restores the original sides.
    MirrorPortColumns();
    m_bFlipIoPort = !m_bFlipIoPort;
}

void VisualRepresentationOfProcessor::SetCaption(const char* caption) {
    // A null caption acts as an empty one, so the processor's name is shown.
    m_strInfo = caption ? caption : "";
    if (!m_pAssocProcessor) return;
    // The location is saved because the relayout inside Setup moves the box to (50, 50).
    const Adt::Point<int> location = m_LocationPt;
    Setup(m_pAssocProcessor, m_bResizable);
    MoveTo(location.x, location.y);
}

void VisualRepresentationOfProcessor::Refresh() {
    if (!m_pAssocProcessor) return;
    // The location is saved and restored around the relayout.
    const Adt::Point<int> location = m_LocationPt;
    Setup(m_pAssocProcessor, false);
    MoveTo(location.x, location.y);
}

// ---------------------------------------------------------------- drawing

void VisualRepresentationOfProcessor::DrawSelf() {
    Graphics2D::Canvas* canvas = m_pImmediateCanvas;
    if (!canvas || !m_pAssocProcessor) return;
    // Laid out first: the layout brackets the canvas itself.
    if (!m_bIsReadyToDraw) CalculateDrawing(nullptr);
    // A layout can fail (for example on a refused canvas); then nothing is drawn.
    if (!m_bIsReadyToDraw) return;
    // Processor threads draw here: only between BeginDraw and EndDraw, and a
    // refused canvas is reported, never thrown at them.
    try {
        Graphics2D::CanvasUser user(canvas);
        DrawSelf(canvas);
    } catch (const Debug::ErrorReport& report) {
        report.Print();
    }
}

void VisualRepresentationOfProcessor::DrawSelf(Graphics2D::Canvas* canvas) {
    if (!canvas || !m_pAssocProcessor) return;
    if (!m_bIsReadyToDraw) {
        // The layout always measures with the immediate canvas, never with the one passed in.
        if (!m_pImmediateCanvas) return;  // nothing to measure with yet
        CalculateDrawing(nullptr);
        if (!m_bIsReadyToDraw) {
            Debug::Trace("VisualRepresentationOfProcessor::Draw(Graphics2D::Canvas* pCanvas) FAIL, becuase of reason above");
            return;
        }
    }
    const Adt::Rectangle<int>& c = m_ContainerRect;
    // The caption strip ends one pixel below the view top, at the name rectangle's bottom.
    const int stripBottom = m_NameTextRect.BottomRight().y;

    canvas->SetDrawColor(kBlack, 1);
    canvas->SetFillColor(m_pAssocProcessor->IsConfigurable() ? kCaptionConfigurable : kCaptionPlain);
    canvas->DrawSolidRectangle(Adt::Rectangle<int>(c.TopLeft().x + 6, c.TopLeft().y + 1, c.BottomRight().x - 6,
                                                   stripBottom - 1));
    canvas->SetFont("nn", 10, 10, kBlack);
    canvas->DrawFrameRoundedRectangle(
        Adt::Rectangle<int>(c.TopLeft().x + 5, c.TopLeft().y, c.BottomRight().x - 5, c.BottomRight().y), 5);
    canvas->DrawLine(Adt::Point<int>(c.TopLeft().x + 5, stripBottom),
                     Adt::Point<int>(c.BottomRight().x - 5, stripBottom));

    // A running processor paints its view from its own thread.
    if (!m_pAssocProcessor->IsRunning() && !m_pAssocProcessor->IsRunSilent()) {
        Adt::Rectangle<int> view = m_ViewRect;
        // The processor gets a copy, so nothing it does to the rectangle reaches m_ViewRect.
        m_pAssocProcessor->DrawSelf(*canvas, view);
    }
    canvas->DrawTextString(m_textCoord, CaptionText());

    // Taking the smaller count keeps a processor whose port count changed since Setup from drawing
    // a port that has no rectangle.
    const unsigned nIn = std::min(NumberOfInputRectangles(), m_pAssocProcessor->NumberOfInput());
    const unsigned nOut = std::min(NumberOfOutputRectangles(), m_pAssocProcessor->NumberOfOutput());
    for (unsigned i = 0; i < nIn; ++i) DrawInputPort(i, canvas);
    for (unsigned j = 0; j < nOut; ++j) DrawOutputPort(j, canvas);

    if (m_bResizable) {
        const Adt::Rectangle<int>& h = m_ResizeHandleRect;
        // Frames take the fill colour: the last port's would hide a white one.
        canvas->SetFillColor(kBlack);
        canvas->DrawFrameRectangle(
            Adt::Rectangle<int>(h.TopLeft().x + 5, h.TopLeft().y, h.BottomRight().x, h.BottomRight().y));
    }
}

namespace {

// The label sits inside the view area, beside its port.
void DrawPortLabel(Graphics2D::Canvas* canvas, const Adt::Rectangle<int>& port, const Adt::Rectangle<int>& view,
                   const std::string& name, bool atViewLeft) {
    const Adt::Size<int> extent = canvas->TextSize(name.c_str());
    // The label is centred on its port's middle and then raised 3 pixels.
    const int y = (port.TopLeft().y + port.BottomRight().y) / 2 - extent.Height() / 2 - 3;
    // A label at the view's left starts 2 pixels in; at the right it is right-aligned 1 pixel in.
    const int x = atViewLeft ? view.TopLeft().x + 2 : view.BottomRight().x - extent.Width() - 1;
    canvas->DrawTextString(Adt::Point<int>(x, y), name.c_str());
}

Adt::Rectangle<int> Shrunk(const Adt::Rectangle<int>& rect) {
    // Ports are drawn one pixel inside their rectangle on every side.
    return Adt::Rectangle<int>(rect.TopLeft().x + 1, rect.TopLeft().y + 1, rect.BottomRight().x - 1,
                               rect.BottomRight().y - 1);
}

}  // namespace

void VisualRepresentationOfProcessor::DrawInputPort(unsigned n, Graphics2D::Canvas* canvas) {
    if (!canvas || !m_pAssocProcessor) return;
    const Adt::Rectangle<int> rect = Shrunk(RectangleOfInputPort(n));
    InputPort* port = m_pAssocProcessor->InputPortNumber(n);
    canvas->SetFillColor(port->IsLinkAttached() ? kInputLinked : kWhite);
    canvas->DrawSolidEllipse(rect);
    canvas->DrawFrameEllipse(rect);
    // Unflipped, inputs sit on the left, so their labels go at the view's left; flipped, they go
    // at the right.
    DrawPortLabel(canvas, rect, m_ViewRect, port->Name(), !m_bFlipIoPort);
}

void VisualRepresentationOfProcessor::DrawOutputPort(unsigned n, Graphics2D::Canvas* canvas) {
    if (!canvas || !m_pAssocProcessor) return;
    const Adt::Rectangle<int> rect = Shrunk(RectangleOfOutputPort(n));
    OutputPort* port = m_pAssocProcessor->OutputPortNumber(n);
    canvas->SetFillColor(port->IsLinkAttached() ? kOutputLinked : kWhite);
    canvas->DrawSolidRectangle(rect);
    // A black fill before the frame gives the port a black outline.
    canvas->SetFillColor(kBlack);
    canvas->DrawFrameRectangle(rect);
    DrawPortLabel(canvas, rect, m_ViewRect, port->Name(), m_bFlipIoPort);
}

void VisualRepresentationOfProcessor::DrawTextString(const char* text) {
    Graphics2D::Canvas* canvas = m_pImmediateCanvas;
    if (!canvas || !m_pAssocProcessor || !m_bIsReadyToDraw) return;
    // A processor running silent gets no text drawn.
    if (m_pAssocProcessor->IsRunSilent()) return;
    if (!text) text = "";
    try {
        Graphics2D::CanvasUser user(canvas);
        const Adt::Size<int> extent = canvas->TextSize(text);
        const Adt::Rectangle<int>& v = m_ViewRect;
        canvas->SetFillColor(kWhite);
        // The view is cleared to white, 2 pixels in at the sides and 4 at the top and bottom.
        canvas->DrawSolidRectangle(Adt::Rectangle<int>(v.TopLeft().x + 2, v.TopLeft().y + 4, v.BottomRight().x - 2,
                                                       v.BottomRight().y - 4));
        const int centreX = (v.TopLeft().x + v.BottomRight().x) / 2;
        const int centreY = (v.TopLeft().y + v.BottomRight().y) / 2;
        if (extent.Width() < v.Width())
            canvas->DrawTextString(
                Adt::Point<int>(v.TopLeft().x + (v.Width() - extent.Width()) / 2, centreY - extent.Height() / 2),
                text);
        else
            canvas->DrawTextString(Adt::Point<int>(centreX, centreY), "NULL");
    } catch (const Debug::ErrorReport& report) {
        report.Print();
    } catch (...) {
        // A painting thread never stops on a canvas.
    }
}

// ---------------------------------------------------------------- hit test

PointQueryAnswer& VisualRepresentationOfProcessor::QueryPoint(int x, int y) {
    // The answer is a member reused by every call, so each query overwrites the last one.
    m_ptQuery.Reset();
    // A point outside the container, or any point before layout, gets the reset answer with no
    // processor.
    if (!m_bIsReadyToDraw || !Inside(m_ContainerRect, x, y)) return m_ptQuery;
    m_ptQuery.ProcessorAtPoint = m_pAssocProcessor;
    // The view and caption strip are tested before the ports, so a point on an edge they share
    // with a port column counts as the processor area.
    if (Inside(m_ViewRect, x, y) || Inside(m_NameTextRect, x, y)) {
        m_ptQuery.AreaTypeAtPoint = eProcessorArea;
        return m_ptQuery;
    }
    if (m_bResizable && Inside(m_ResizeHandleRect, x, y)) {
        m_ptQuery.AreaTypeAtPoint = eResizeHandleArea;
        return m_ptQuery;
    }
    // Inputs are tested before outputs, and the first port whose rectangle holds the point wins;
    // the answer also carries that port's attached link.
    const unsigned nIn = m_pAssocProcessor ? std::min(NumberOfInputRectangles(), m_pAssocProcessor->NumberOfInput()) : 0;
    for (unsigned i = 0; i < nIn; ++i) {
        if (!Inside(m_InputPortRect[i], x, y)) continue;
        m_ptQuery.AreaTypeAtPoint = eInputPortArea;
        m_ptQuery.PortTypeAtPoint = eInputPort;
        m_ptQuery.PortNoAtPoint = static_cast<int>(i);
        m_ptQuery.LinkAtPoint = m_pAssocProcessor->InputPortNumber(i)->AttachedLink();
        return m_ptQuery;
    }
    const unsigned nOut =
        m_pAssocProcessor ? std::min(NumberOfOutputRectangles(), m_pAssocProcessor->NumberOfOutput()) : 0;
    for (unsigned j = 0; j < nOut; ++j) {
        if (!Inside(m_OutputPortRect[j], x, y)) continue;
        m_ptQuery.AreaTypeAtPoint = eOutputPortArea;
        m_ptQuery.PortTypeAtPoint = eOutputPort;
        m_ptQuery.PortNoAtPoint = static_cast<int>(j);
        m_ptQuery.LinkAtPoint = m_pAssocProcessor->OutputPortNumber(j)->AttachedLink();
        return m_ptQuery;
    }
    return m_ptQuery;  // the frame margins: kind 0, processor set
}

Adt::Rectangle<int>& VisualRepresentationOfProcessor::RectangleOfInputPort(unsigned n) {
    if (n >= m_InputPortRect.size())
        Debug::Assert(true,
                      "Zel::VisualRepresentationOfProcessor:RectangleOfInputPort(unsigned int iPinNo) iPinNo is out of "
                      "range");
    // at throws std::out_of_range for an index past the end.
    return m_InputPortRect.at(n);
}

Adt::Rectangle<int>& VisualRepresentationOfProcessor::RectangleOfOutputPort(unsigned n) {
    if (n >= m_OutputPortRect.size())
        Debug::Assert(true,
                      "Zel::VisualRepresentationOfProcessor:RectangleOfOutputPort(unsigned int iPinNo) iPinNo is out of "
                      "range");
    return m_OutputPortRect.at(n);
}

// ---------------------------------------------------------------- persistence

bool VisualRepresentationOfProcessor::WriteSelf(StorageLibrary::ArchiveWriter& doc) {
    // Container corners are written only for resizable boxes; any other box sizes itself from its
    // caption on reading.
    doc.BeginSection("VisualRepresentationOfProcessor");
    doc.Write("X_ViewLocation", m_LocationPt.x);
    doc.Write("Y_ViewLocation", m_LocationPt.y);
    doc.Write("Resizable", m_bResizable ? 1 : 0);
    doc.Write("FilpIoPort", m_bFlipIoPort ? 1 : 0);
    if (m_bResizable) {
        doc.Write("ContainerTopLeftX", m_ContainerRect.TopLeft().x);
        doc.Write("ContainerTopLeftY", m_ContainerRect.TopLeft().y);
        doc.Write("ContainerBottomRightX", m_ContainerRect.BottomRight().x);
        doc.Write("ContainerBottomRightY", m_ContainerRect.BottomRight().y);
    }
    doc.EndSection();
    return true;
}

bool VisualRepresentationOfProcessor::ReadSelf(StorageLibrary::ArchiveReader& doc) {
    // A missing section is not a failure: the box is left as it was.
    if (!doc.EnterSection("VisualRepresentationOfProcessor")) return true;
    int x = 0, y = 0, resizable = 0, flip = 0;
    doc.Read("X_ViewLocation", x);
    doc.Read("Y_ViewLocation", y);
    doc.Read("Resizable", resizable);
    doc.Read("FilpIoPort", flip);
    // Stored coordinates are clamped before any layout arithmetic uses them.
    x = Clamp(x);
    y = Clamp(y);
    m_bResizable = resizable == 1;
    m_bFlipIoPort = false;  // the file says which side the ports are on
    m_LocationPt = Adt::Point<int>(x, y);
    // The box is laid out at its natural size and moved to its place before any stored size is
    // applied.
    CalculateDrawing(nullptr);
    MoveTo(x, y);
    if (m_bResizable) {
        int left = 0, top = 0, right = 0, bottom = 0;
        doc.Read("ContainerTopLeftX", left);
        doc.Read("ContainerTopLeftY", top);
        doc.Read("ContainerBottomRightX", right);
        doc.Read("ContainerBottomRightY", bottom);
        Adt::Rectangle<int> container(Clamp(left), Clamp(top), Clamp(right), Clamp(bottom));
        // The stored container holds the caption strip, which ResizeView
        // adds above the size it is given: without taking it off, a box
        // would grow by the caption's height on every save and reopen.
        const int caption = m_bIsReadyToDraw ? m_ViewRect.TopLeft().y - m_ContainerRect.TopLeft().y : 0;
        // Taking the maximum keeps the bottom from rising above the top when the stored height is
        // less than the strip.
        const int below = std::max(container.TopLeft().y, container.BottomRight().y - caption);
        Adt::Rectangle<int> view(container.TopLeft().x, container.TopLeft().y, container.BottomRight().x, below);
        ResizeView(view);
    }
    doc.LeaveSection();
    // The flag was cleared earlier, so this single toggle leaves the ports mirrored exactly once;
    // any value other than 1 keeps them on their default sides.
    if (flip == 1) FlipIoPortDirection();
    return true;
}

}  // namespace Zel
