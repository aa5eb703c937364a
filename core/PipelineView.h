// Link, pipeline and library views: drawing and hit testing of whole
// pipelines and processor libraries, and the rule that decides whether a new
// link may join two ports.
//
// Promises:
// - A link is drawn from its source port's centre to its sink port's centre
//   with short stubs on the sides its boxes' mirrored marks say, joined by a
//   curve (both boxes alike) or an orthogonal path (one mirrored). A link
//   that is not connected, or whose port has no rectangle in its box, is
//   skipped when drawn and never hit.
// - A link is hit on three bands of 3 pixels around its port centres and
//   their midpoint, whichever way the link runs.
// - A pipeline draws its links, then its processors (later ones on top); its
//   hit test tries processors first (earlier ones win), then links.
// - A library stacks its prototypes in one column at x = 30; the layout is
//   cached once it was made on a canvas, never before.
//
// Ownership: a view owns nothing it points to (link, pipeline, library,
// canvases), except the pipeline view's stand-by canvas.
//
// Threads: every view is drawn and queried on the editing thread. The
// processor canvas a pipeline view hands its boxes is the one processor
// threads paint on; the pointer to it is atomic.
#pragma once

#include <atomic>

#include "VisualRepresentation.h"

namespace Zel {

class InputPort;
class OutputPort;
class Pipeline;
class LibraryOfProcessor;

// The two ends a new link would join.
class IoEndPoint {
public:
    void Set(OutputPort* output, InputPort* input) {
        m_pOutputPort = output;
        m_pInputPort = input;
    }
    InputPort* Input() const { return m_pInputPort; }
    OutputPort* Output() const { return m_pOutputPort; }

    InputPort* m_pInputPort = nullptr;
    OutputPort* m_pOutputPort = nullptr;
};

// True when a and b name a free input port and a free output port (in either
// order) of two different processors; ends, when given, receives them.
bool CanLinkConnectBetween(PointQueryAnswer& a, PointQueryAnswer& b, IoEndPoint* ends = nullptr);

// The hit bands of a link from port centre source to port centre sink.
bool IsPointOnLinkBands(const Adt::Point<int>& source, const Adt::Point<int>& sink, int x, int y);

class VisualRepresentationOfLink : public VisualRepresentationHandler {
public:
    static constexpr int kHitTolerance = 3;
    static constexpr int kStubLength = 10;

    void Setup(Link* link) { m_pLink = link; }
    Link* AssociatedLink() const { return m_pLink; }
    void DisplayPropertiesDialog() {}

    void DrawSelf(Graphics2D::Canvas* canvas) override;
    PointQueryAnswer& QueryPoint(int x, int y) override;

    // The port centres and mirrored marks of both ends; false when the link
    // is not connected or a port has no rectangle in its box.
    struct Ends {
        Adt::Point<int> source;
        Adt::Point<int> sink;
        bool sourceFlipped = false;
        bool sinkFlipped = false;
        unsigned sourcePortNo = 0;
    };
    bool FindEnds(Ends& ends) const;

private:
    PointQueryAnswer m_ptQuery;
    Graphics2D::Color m_Color;
    Link* m_pLink = nullptr;
};

class VisualRepresentationOfPipeline : public VisualRepresentationHandler {
public:
    // The processor canvas is the given one, or the stand-by canvas (which
    // draws nothing) for null.
    void Setup(Pipeline* pipeline, Graphics2D::Canvas* canvas) {
        m_pPipeline = pipeline;
        m_pMyCanvas = canvas ? canvas : &m_myDummyCanvas;
    }
    Graphics2D::Canvas* ProcessorCanvas() const { return m_pMyCanvas; }
    Pipeline* AssociatedPipeline() const { return m_pPipeline; }

    void DrawSelf(Graphics2D::Canvas* canvas) override;
    PointQueryAnswer& QueryPoint(int x, int y) override;
    // The largest container right and bottom edges; unchanged when empty.
    void CalculateViewSize(Adt::Size<int>& size);

private:
    std::atomic<Graphics2D::Canvas*> m_pMyCanvas{nullptr};
    Graphics2D::DummyCanvas m_myDummyCanvas;
    Pipeline* m_pPipeline = nullptr;
    PointQueryAnswer m_ptQuery;
};

// The palette's column of one library's prototypes.
class VisualRepresentationOfLibrary : public VisualRepresentationHandler {
public:
    static constexpr int kColumnX = 30;
    static constexpr int kFirstY = 5;
    static constexpr int kGap = 20;
    static constexpr int kMargin = 30;

    void Setup(LibraryOfProcessor* library) {
        m_pLibrary = library;
        m_ViewSize = Adt::Size<int>(-1, -1);
    }
    LibraryOfProcessor* AssociatedLibrary() const { return m_pLibrary; }
    unsigned NumberOfProcessor() const;
    Processor* ProcessorAtIndex(unsigned i) const;  // the prototype itself, or null
    // Lays the prototypes out on the immediate canvas the first time one is
    // set, then answers the cached size.
    void CalculateViewSize(Adt::Size<int>& size);

    void DrawSelf(Graphics2D::Canvas* canvas) override;
    PointQueryAnswer& QueryPoint(int x, int y) override;

private:
    PointQueryAnswer m_ptQuery;
    LibraryOfProcessor* m_pLibrary = nullptr;
    Adt::Size<int> m_ViewSize{-1, -1};
};

}  // namespace Zel
