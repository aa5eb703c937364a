/*
 * Draws and hit-tests links, whole pipelines and library palettes, and decides whether two
 * point-query answers may become a new link. A link view resolves its two port centres through
 * FindEnds, and both drawing and hit testing rest on that, so a link that cannot be resolved is
 * neither drawn nor hit. The pipeline and library views pass drawing and queries on to the views
 * of their links and processors. Each QueryPoint resets and returns a reference to its view's own
 * m_ptQuery, so the next query on that view overwrites the answer. That is why hits are copied out
 * before another view is asked.
 */
#include "PipelineView.h"

#include <algorithm>
#include <cstdlib>

#include "Debug.h"
#include "MathLibrary.h"
#include "Pipeline.h"
#include "Port.h"
#include "Processor.h"
#include "System.h"

namespace Zel {

namespace {

const Graphics2D::Color kBlack(0, 0, 0);
const Graphics2D::Color kConnector(84, 144, 219);

// Inclusive range test that works in either order, e.g. Between(5, 10, 0) is true.
bool Between(int value, int a, int b) {
    return std::min(a, b) <= value && value <= std::max(a, b);
}

// Within the hit tolerance; any pair of ints, without overflow.
bool Near(int value, int centre) {
    // The subtraction is done in long long, so even INT_MIN against INT_MAX cannot overflow before
    // llabs.
    return std::llabs(static_cast<long long>(value) - centre) <= VisualRepresentationOfLink::kHitTolerance;
}

// Copies the answer of the first item hit at (x, y); false when none is.
template <class List>
bool CopyFirstHit(const List& items, int x, int y, PointQueryAnswer& into) {
    for (auto* item : items) {
        if (!item) continue;
        // This is the item's own answer buffer, which its next query reuses, so it is copied into
        // `into` instead of being kept.
        PointQueryAnswer& answer = item->VisualRepresentation().QueryPoint(x, y);
        if (answer.IsValid()) {
            into.Copy(answer);
            return true;
        }
    }
    return false;
}

bool IsPortAnswer(const PointQueryAnswer& answer) {
    return answer.AreaTypeAtPoint == eInputPortArea || answer.AreaTypeAtPoint == eOutputPortArea;
}

}  // namespace

// ---------------------------------------------------------------- link rule

bool CanLinkConnectBetween(PointQueryAnswer& a, PointQueryAnswer& b, IoEndPoint* ends) {
    if (!a.IsValid() || !b.IsValid()) return false;
    // An answer that lies on an existing link can never start or end a new one.
    if (a.LinkAtPoint || b.LinkAtPoint) return false;
    if (a.ProcessorAtPoint == b.ProcessorAtPoint) return false;
    // Exactly one answer must be an input port area and the other an output port area, so the two
    // picks below always take different answers.
    if (!IsPortAnswer(a) || !IsPortAnswer(b) || a.AreaTypeAtPoint == b.AreaTypeAtPoint) return false;
    const PointQueryAnswer& in = a.AreaTypeAtPoint == eInputPortArea ? a : b;
    const PointQueryAnswer& out = a.AreaTypeAtPoint == eOutputPortArea ? a : b;
    // Answers may be made by hand: both ports must exist.
    if (!in.ProcessorAtPoint || !out.ProcessorAtPoint || in.PortNoAtPoint < 0 || out.PortNoAtPoint < 0 ||
        static_cast<unsigned>(in.PortNoAtPoint) >= in.ProcessorAtPoint->NumberOfInput() ||
        static_cast<unsigned>(out.PortNoAtPoint) >= out.ProcessorAtPoint->NumberOfOutput())
        return false;
    // ends is written only after every check has passed, so a refusal leaves it untouched.
    if (ends)
        ends->Set(out.ProcessorAtPoint->OutputPortNumber(static_cast<unsigned>(out.PortNoAtPoint)),
                  in.ProcessorAtPoint->InputPortNumber(static_cast<unsigned>(in.PortNoAtPoint)));
    return true;
}

// ---------------------------------------------------------------- links

bool IsPointOnLinkBands(const Adt::Point<int>& s, const Adt::Point<int>& t, int x, int y) {
    // Three bands: from s.x to m.x at height s.y, then the vertical at m.x between s.y and t.y,
    // then from m.x to t.x at height t.y. For s=(0,0), t=(100,40) and m.x=50, the points (20,2),
    // (52,30) and (80,41) each hit one band.
    const Adt::Point<int> m = MathLibrary::MidPointBetweenTwoPoints(s, t);
    return (Between(x, s.x, m.x) && Near(y, s.y)) || (Between(y, s.y, t.y) && Near(x, m.x)) ||
           (Between(x, m.x, t.x) && Near(y, t.y));
}

bool VisualRepresentationOfLink::FindEnds(Ends& ends) const {
    if (!m_pLink || !m_pLink->IsConnected()) return false;
    OutputPort* source = m_pLink->Source();
    InputPort* sink = m_pLink->Sink();
    Processor* from = source->OwnerProcessor();
    Processor* to = sink->OwnerProcessor();
    if (!from || !to) return false;
    VisualRepresentationOfProcessor& fromBox = from->VisualRepresentation();
    VisualRepresentationOfProcessor& toBox = to->VisualRepresentation();
    // Port numbers beyond the box's rectangle counts give false, so the rectangle lookups below
    // are never indexed out of range.
    if (source->Number() >= fromBox.NumberOfOutputRectangles() || sink->Number() >= toBox.NumberOfInputRectangles())
        return false;
    ends.source = fromBox.RectangleOfOutputPort(source->Number()).Center();
    ends.sink = toBox.RectangleOfInputPort(sink->Number()).Center();
    ends.sourceFlipped = fromBox.IsIoPortFlipped();
    ends.sinkFlipped = toBox.IsIoPortFlipped();
    ends.sourcePortNo = source->Number();
    return true;
}

void VisualRepresentationOfLink::DrawSelf(Graphics2D::Canvas* canvas) {
    Ends ends;
    if (!canvas || !FindEnds(ends)) return;
    const Adt::Point<int>& s = ends.source;
    const Adt::Point<int>& t = ends.sink;
    // Stubs run outward from the ports. With s=(100,50), s1 is (110,50), or (90,50) when the
    // source box is mirrored. The sink stub goes the other way.
    const Adt::Point<int> s1(ends.sourceFlipped ? s.x - kStubLength : s.x + kStubLength, s.y);
    const Adt::Point<int> t1(ends.sinkFlipped ? t.x + kStubLength : t.x - kStubLength, t.y);

    canvas->SetDrawColor(kBlack, 1);
    canvas->DrawLine(s1, s);
    canvas->DrawLine(t1, t);
    canvas->SetDrawColor(kConnector, 1);
    // When both boxes face the same way, a spline joins the stub ends. When both are mirrored, the
    // endpoints are swapped.
    if (!ends.sourceFlipped && !ends.sinkFlipped) {
        canvas->Draw4PointsSpline(s1, t1);
    } else if (ends.sourceFlipped && ends.sinkFlipped) {
        canvas->Draw4PointsSpline(t1, s1);
    } else {
        // Links from different outputs of one box run their verticals apart.
        const int step = ends.sourceFlipped ? -kStubLength : kStubLength;
        const bool sinkAhead = ends.sourceFlipped ? t1.x < s1.x : s1.x < t1.x;
        const int offset = sinkAhead ? t1.x - s1.x : 0;
        // Example: the source is not mirrored, the sink is, s1.x=110, t1.x=210 and the port is 2.
        // The sink is ahead, so the offset is 100 and x=110+100+3*10=240. With t1.x=50 the offset
        // is 0 and x=140. The port number is clamped at 1000 to keep the product small.
        const int x = s1.x + offset + (static_cast<int>(std::min(ends.sourcePortNo, 1000u)) + 1) * step;
        const Adt::Point<int> p1(x, s1.y);
        const Adt::Point<int> p2(x, t1.y);
        canvas->DrawLine(s1, p1);
        canvas->DrawLine(p1, p2);
        canvas->DrawLine(p2, t1);
    }
}

PointQueryAnswer& VisualRepresentationOfLink::QueryPoint(int x, int y) {
    // The reset makes a miss return an invalid answer.
    m_ptQuery.Reset();
    Ends ends;
    if (FindEnds(ends) && IsPointOnLinkBands(ends.source, ends.sink, x, y)) {
        m_ptQuery.AreaTypeAtPoint = eLinkArea;
        m_ptQuery.LinkAtPoint = m_pLink;
    }
    return m_ptQuery;
}

// ---------------------------------------------------------------- pipelines

void VisualRepresentationOfPipeline::DrawSelf(Graphics2D::Canvas* canvas) {
    if (!canvas || !m_pPipeline) return;
    // Links are painted first so that processor boxes cover them.
    for (Link* link : m_pPipeline->Links())
        if (link) link->VisualRepresentation().DrawSelf(canvas);
    for (Processor* processor : m_pPipeline->Processors()) {
        if (!processor) continue;
        VisualRepresentationOfProcessor& box = processor->VisualRepresentation();
        // Each box is handed the pipeline's processor canvas, which is the given one or the
        // stand-by canvas, before it draws.
        box.SetImmediateCanvas(m_pMyCanvas);
        box.DrawSelf(canvas);
    }
}

PointQueryAnswer& VisualRepresentationOfPipeline::QueryPoint(int x, int y) {
    m_ptQuery.Reset();
    if (!m_pPipeline) return m_ptQuery;
    // Processors lie over links: they answer first.
    if (!CopyFirstHit(m_pPipeline->Processors(), x, y, m_ptQuery)) CopyFirstHit(m_pPipeline->Links(), x, y, m_ptQuery);
    return m_ptQuery;
}

void VisualRepresentationOfPipeline::CalculateViewSize(Adt::Size<int>& size) {
    // With no pipeline or no processors, size is left as the caller passed it.
    if (!m_pPipeline || m_pPipeline->Processors().empty()) return;
    int right = 0, bottom = 0;
    for (Processor* processor : m_pPipeline->Processors()) {
        if (!processor) continue;
        const Adt::Rectangle<int>& container = processor->VisualRepresentation().ContainerRectangle();
        right = std::max(right, container.BottomRight().x);
        bottom = std::max(bottom, container.BottomRight().y);
    }
    size = Adt::Size<int>(right, bottom);
}

// ---------------------------------------------------------------- libraries

unsigned VisualRepresentationOfLibrary::NumberOfProcessor() const {
    // A null library reports zero prototypes and null entries, so every loop over them does
    // nothing.
    return m_pLibrary ? m_pLibrary->Factory().NumberOfProcessor() : 0;
}

Processor* VisualRepresentationOfLibrary::ProcessorAtIndex(unsigned i) const {
    return m_pLibrary ? m_pLibrary->Factory().ProtoTypeVectorAtIndex(i) : nullptr;
}

void VisualRepresentationOfLibrary::CalculateViewSize(Adt::Size<int>& size) {
    // A width of -1 means no layout has been cached yet. Setup restores this.
    if (m_ViewSize.Width() == -1) {
        Graphics2D::Canvas* canvas = m_pImmediateCanvas;
        // Without an immediate canvas laidOut starts false, so nothing is cached on this call.
        bool laidOut = canvas != nullptr;
        int y = kFirstY, widest = 0;
        for (unsigned i = 0; i < NumberOfProcessor(); ++i) {
            Processor* prototype = ProcessorAtIndex(i);
            if (!prototype) continue;
            VisualRepresentationOfProcessor& box = prototype->VisualRepresentation();
            // Without a canvas nothing can be measured: keep what the boxes
            // have and try again next time.
            if (canvas) {
                box.SetImmediateCanvas(canvas);
                // The box is measured first, then placed at the column at the running y.
                box.CalculateDrawing(nullptr);
                box.MoveTo(kColumnX, y);
            }
            // One box that is not ready keeps the whole layout uncached, so it is redone next
            // time.
            if (!box.IsReadyToDraw()) laidOut = false;
            const Adt::Rectangle<int>& container = box.ContainerRectangle();
            // For example, with kFirstY=5 and a box 40 high, the next y is 5+40+20=65. The running
            // y is capped at kMaxExtent.
            y = std::min(y + container.Height() + kGap, VisualRepresentationOfProcessor::kMaxExtent);
            widest = std::max(widest, container.Width());
        }
        const Adt::Size<int> measured(widest + kMargin, y);
        if (laidOut) m_ViewSize = measured;
        size = Adt::Size<int>(measured.Width() + kMargin, measured.Height() + kMargin);
        return;
    }
    size = Adt::Size<int>(m_ViewSize.Width() + kMargin, m_ViewSize.Height() + kMargin);
}

void VisualRepresentationOfLibrary::DrawSelf(Graphics2D::Canvas* canvas) {
    if (!m_pLibrary || !canvas) return;
    for (unsigned i = 0; i < NumberOfProcessor(); ++i) {
        Processor* prototype = ProcessorAtIndex(i);
        if (!prototype) continue;
        try {
            VisualRepresentationOfProcessor& box = prototype->VisualRepresentation();
            // Boxes measure on the view's immediate canvas but paint on the canvas passed in.
            box.SetImmediateCanvas(m_pImmediateCanvas);
            box.DrawSelf(canvas);
        } catch (const Debug::ErrorReport& report) {
            report.Print();  // one bad prototype does not hide the others
        }
    }
}

PointQueryAnswer& VisualRepresentationOfLibrary::QueryPoint(int x, int y) {
    m_ptQuery.Reset();
    for (unsigned i = 0; i < NumberOfProcessor(); ++i) {
        Processor* prototype = ProcessorAtIndex(i);
        if (!prototype) continue;
        // Stops at the first valid answer. When no prototype is hit, the reset leaves an invalid
        // answer.
        m_ptQuery = prototype->VisualRepresentation().QueryPoint(x, y);
        if (m_ptQuery.IsValid()) break;
    }
    return m_ptQuery;
}

}  // namespace Zel
