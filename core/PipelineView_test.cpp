// zel-test-labels: threads
#include "PipelineView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <string>
#include <vector>

#include "CapturingOutput.h"
#include "Pipeline.h"
#include "Port.h"
#include "Processor.h"
#include "RecordingCanvas.h"
#include "System.h"

namespace {

using ZelTest::CaptureTrace;
using ZelTest::RecordingCanvas;
using Pt = Adt::Point<int>;

// A minimal processor for the view tests. It takes its name and its port counts, and with
// withVisual false it is created without a box. Its ProcessCode does nothing and reports success.
class Named : public Zel::Processor {
public:
    Named(const char* name, unsigned inputs, unsigned outputs, bool withVisual = true) {
        Name() = name;
        LibraryName() = "ViewTest";  // owned by the pipeline it joins
        // Create builds the requested input and output ports; its third argument decides whether
        // the processor gets its box, which the tests rely on for port rectangles.
        Create(inputs, outputs, withVisual);
    }
    bool ProcessCode() override { return true; }
};

// Checks IsPointOnLinkBands against a table of points around a link from (100, 50) to (200, 90).
// Per the case labels, band 1 runs along the source's row, band 2 crosses at the midpoint column
// and band 3 runs along the sink's row. Swapping source and sink, or flipping the link upwards,
// must give the same hits, and the extreme integer points must miss without arithmetic overflow.
TEST(LinkBands, ExampleTableAndEveryDirection) {
    struct Case {
        Pt source, sink;
        int x, y;
        bool hit;
    };
    const Pt s(100, 50), t(200, 90);  // midpoint (150, 70)
    // For example, (120, 52) is 2 pixels below the source row and hits, while (120, 55) is 5 below
    // and misses. (100, 47) shows that the band's end corner counts as inside.
    const Case cases[] = {
        {s, t, 120, 52, true},   // band 1
        {s, t, 149, 60, true},   // band 2
        {s, t, 180, 88, true},   // band 3
        {s, t, 120, 55, false},  // beside band 1
        {s, t, 100, 47, true},   // corners are inclusive
        {s, t, 153, 90, true},
        {s, t, 154, 60, false},
        {s, t, 99, 50, false},
        {s, t, 201, 90, false},
        // Right to left and upwards: hit like any other link.
        {t, s, 120, 52, true},
        {t, s, 149, 60, true},
        {t, s, 180, 88, true},
        {t, s, 120, 55, false},
        {Pt(100, 90), Pt(200, 50), 150, 70, true},  // the middle band of an upward link
        {Pt(100, 90), Pt(200, 50), 120, 92, true},
        {Pt(100, 90), Pt(200, 50), 180, 48, true},
        {Pt(100, 90), Pt(200, 50), 150, 95, false},
        {s, t, INT_MIN, INT_MAX, false},  // any mouse point, without overflow
        {s, t, INT_MAX, INT_MIN, false},
    };
    // Each failure prints the source, sink and mouse point, so the failing row can be found in the
    // table.
    for (const Case& c : cases)
        EXPECT_EQ(Zel::IsPointOnLinkBands(c.source, c.sink, c.x, c.y), c.hit)
            << c.source.x << "," << c.source.y << " -> " << c.sink.x << "," << c.sink.y << " at " << c.x << ","
            << c.y;
}

// Source "Source" (out0, out1) at (100, 100) and sink "Sink" (in0) at
// (300, 200): port centres (161, 118), (161, 132) and (305, 218).
class PipelineViewTest : public ::testing::Test {
protected:
    // The pipeline view gets measure as its canvas before any processor is added. Both processors
    // then get the same measuring canvas through Add, so their box and port rectangles exist
    // before any link is drawn.
    void SetUp() override {
        pipeline.VisualRepresentation().Setup(&pipeline, &measure);
        source = Add(new Named("Source", 0, 2), 100, 100);
        sink = Add(new Named("Sink", 2, 0), 300, 200);
    }

    // Add inserts p, gives its box the measuring canvas, sets the box up and only then moves it,
    // so the test's coordinates are the box's top-left. For example, the source at (100, 100) gets
    // out0 centred at (161, 118).
    Named* Add(Named* p, int x, int y) {
        pipeline.AddProcessor(p, true);
        p->VisualRepresentation().SetImmediateCanvas(&measure);
        p->VisualRepresentation().Setup(p, false);
        p->VisualRepresentation().MoveTo(x, y);
        return p;
    }

    // Links the source's output out to the sink's input in and returns the pipeline's link, or
    // null when AddLink refuses it.
    Zel::Link* Connect(unsigned out, unsigned in) {
        return pipeline.AddLink(source->OutputPortNumber(out), sink->InputPortNumber(in), true);
    }

    // Draws only the link on a fresh recording canvas and returns the recorded calls as
    // newline-separated text, so a test can compare the exact geometry.
    std::string LinkLog(Zel::Link* link) {
        RecordingCanvas canvas;
        link->VisualRepresentation().DrawSelf(&canvas);
        return canvas.Log();
    }

    // trace captures the diagnostic text for the fixture's lifetime. measure is the canvas used
    // for layout, kept apart from the canvases the tests draw on.
    CaptureTrace trace;
    RecordingCanvas measure;
    Zel::Pipeline pipeline;
    Named* source = nullptr;
    Named* sink = nullptr;
};

// Draws one link in each of the four combinations of mirrored source and sink and compares the
// exact calls. Every log starts with the two black port stubs and then switches to the link
// colour.
TEST_F(PipelineViewTest, LinkRoutingForEveryMirroring) {
    Zel::Link* link = Connect(0, 0);
    ASSERT_NE(link, nullptr);
    // Unmirrored: the stubs run 10 pixels out from the port centres, 161 to 171 and 305 to 295.
    // The spline's inner control points, 202 and 264, are the stub ends moved inward by 31, a
    // quarter of their 124-pixel gap.
    EXPECT_EQ(LinkLog(link),
              "SetDrawColor 0 0 0 1\nDrawLine 171 118 161 118\nDrawLine 295 218 305 218\n"
              "SetDrawColor 84 144 219 1\nDraw4PointsSpline 171 118 202 118 264 218 295 218\n");

    // Only the sink mirrored: input at the right, an orthogonal path.
    sink->VisualRepresentation().FlipIoPortDirection();
    // With the sink mirrored, its in0 centre moves to 349 on the box's right side and its stub end
    // to 359. The path goes right past both to x 369, 10 beyond the sink stub, then down from y
    // 118 to 218 and back left.
    EXPECT_EQ(LinkLog(link),
              "SetDrawColor 0 0 0 1\nDrawLine 171 118 161 118\nDrawLine 359 218 349 218\n"
              "SetDrawColor 84 144 219 1\nDrawLine 171 118 369 118\nDrawLine 369 118 369 218\n"
              "DrawLine 369 218 359 218\n");
    // A link from the next output runs its vertical 10 pixels further.
    Zel::Link* second = Connect(1, 1);
    // The second link leaves out1 at y 132 and reaches in1 at y 232. Its vertical sits at 379, 10
    // further right than the first link's 369, so the two verticals do not overlap.
    EXPECT_NE(LinkLog(second).find("DrawLine 379 132 379 232\n"), std::string::npos) << LinkLog(second);

    // Both mirrored: the curve runs from the sink's stub to the source's.
    source->VisualRepresentation().FlipIoPortDirection();
    // Both mirrored: the source's out0 moves to 105 with its stub at 95. The spline now starts at
    // the sink's stub, and its controls are offset vertically by 25, a quarter of the 100-pixel
    // rise from 118 to 218.
    EXPECT_EQ(LinkLog(link),
              "SetDrawColor 0 0 0 1\nDrawLine 95 118 105 118\nDrawLine 359 218 349 218\n"
              "SetDrawColor 84 144 219 1\nDraw4PointsSpline 359 218 359 193 95 143 95 118\n");

    // Only the source mirrored: the sink lies behind it, so no offset.
    sink->VisualRepresentation().FlipIoPortDirection();
    // The sink is still to the right of the mirrored source. The path leaves the source stub at
    // 95, goes 10 further left to 85, then down and right to the sink stub at 295.
    EXPECT_EQ(LinkLog(link),
              "SetDrawColor 0 0 0 1\nDrawLine 95 118 105 118\nDrawLine 295 218 305 218\n"
              "SetDrawColor 84 144 219 1\nDrawLine 95 118 85 118\nDrawLine 85 118 85 218\n"
              "DrawLine 85 218 295 218\n");
    // Moved so the sink lies ahead of the mirrored source: offset to its stub.
    sink->VisualRepresentation().MoveTo(0, 200);  // in0 centre (5, 218)
    // With the sink at x 0, its stub ends at -5, left of the source's stub. The vertical therefore
    // moves to -15, 10 beyond the sink stub, and negative coordinates pass through unchanged.
    EXPECT_EQ(LinkLog(link),
              "SetDrawColor 0 0 0 1\nDrawLine 95 118 105 118\nDrawLine -5 218 5 218\n"
              "SetDrawColor 84 144 219 1\nDrawLine 95 118 -15 118\nDrawLine -15 118 -15 218\n"
              "DrawLine -15 218 -5 218\n");
}

// A link with no ports, and a link to a processor without a box, must both draw nothing and answer
// kind 0 to every query. Neither may trace a range error.
TEST_F(PipelineViewTest, LinksThatCannotBeDrawnAreSkipped) {
    RecordingCanvas canvas;
    Zel::Link loose;
    loose.VisualRepresentation().DrawSelf(&canvas);
    EXPECT_EQ(loose.VisualRepresentation().QueryPoint(0, 0).AreaTypeAtPoint, 0);

    // A processor made without its box has no port rectangles.
    Named bare("Bare", 1, 0, false);
    Zel::Link link;
    // The link joins a pipeline processor to a stack processor outside the pipeline, so only the
    // link's own drawing and query paths are exercised.
    ASSERT_TRUE(link.Connect(source->OutputPortNumber(0), bare.InputPortNumber(0)));
    link.VisualRepresentation().DrawSelf(&canvas);
    // (161, 118) is the source's out0 centre, yet the query answers 0 because the other end has no
    // rectangle.
    EXPECT_EQ(link.VisualRepresentation().QueryPoint(161, 118).AreaTypeAtPoint, 0);
    EXPECT_EQ(canvas.Count(), 0u);
    EXPECT_EQ(trace.Text().find("out of range"), std::string::npos);
    link.Disconnect();
}

// Shows the priority of QueryPoint answers. The kinds used here are 0 for nothing, 1 for a
// processor's view, 3 for an output port and 5 for a link. A port answer also carries the link
// attached to it.
TEST_F(PipelineViewTest, HitOrderOfBoxesAndLinks) {
    Zel::Link* link = Connect(0, 0);
    Zel::VisualRepresentationOfPipeline& view = pipeline.VisualRepresentation();

    // On the link's first band, outside every box.
    Zel::PointQueryAnswer& onLink = view.QueryPoint(200, 119);
    // (200, 119) is one pixel below the link's first band row at y 118 and outside both boxes, so
    // the answer names the link and no processor.
    EXPECT_EQ(onLink.AreaTypeAtPoint, 5);
    EXPECT_EQ(onLink.LinkAtPoint, link);
    EXPECT_EQ(onLink.ProcessorAtPoint, nullptr);
    // The source's output port hit first: kind 3 with its link.
    Zel::PointQueryAnswer& onPort = view.QueryPoint(161, 118);
    // The port wins over the link that starts on it. The answer carries the processor, the port
    // number and that link together.
    EXPECT_EQ(onPort.AreaTypeAtPoint, 3);
    EXPECT_EQ(onPort.ProcessorAtPoint, source);
    EXPECT_EQ(onPort.LinkAtPoint, link);
    EXPECT_EQ(onPort.PortNoAtPoint, 0);
    // A box's frame margin on the link's middle band (x 230..236) answers the
    // link; its view wins. Container 225 150 285 193, view from x = 235.
    Named* third = Add(new Named("Third", 1, 0), 225, 150);
    EXPECT_EQ(view.QueryPoint(233, 180).AreaTypeAtPoint, 5);
    EXPECT_EQ(view.QueryPoint(236, 180).AreaTypeAtPoint, 1);
    EXPECT_EQ(view.QueryPoint(236, 180).ProcessorAtPoint, third);
    // (5, 5) lies outside every box and away from the link.
    EXPECT_EQ(view.QueryPoint(5, 5).AreaTypeAtPoint, 0);
}

// Moves the sink on top of the source and checks both hit order and paint order. Queries prefer
// the earlier processor in the list, while painting puts links first and later processors over
// earlier ones.
TEST_F(PipelineViewTest, OverlappingBoxesAndDrawingOrder) {
    Zel::Link* link = Connect(0, 0);
    (void)link;
    sink->VisualRepresentation().MoveTo(110, 100);  // overlaps the source
    Zel::VisualRepresentationOfPipeline& view = pipeline.VisualRepresentation();
    // (130, 120) lies in both boxes once the sink is at (110, 100).
    EXPECT_EQ(view.QueryPoint(130, 120).ProcessorAtPoint, source);  // earlier in the list wins

    RecordingCanvas canvas;
    view.DrawSelf(&canvas);
    const std::vector<std::string> calls = canvas.Calls();
    // Returns the index of the first call equal to line, or -1 when it never occurs. The ASSERT_GE
    // checks below turn -1 into a failure that prints the full log.
    auto first = [&calls](const std::string& line) {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == line) return static_cast<long>(i);
        return -1L;
    };
    const long linkAt = first("SetDrawColor 84 144 219 1");
    // The title text starts 15 pixels right of the box's left edge: 115 for the source at 100 and
    // 125 for the sink at 110.
    const long sourceAt = first("DrawTextString 115 100 Source");
    const long sinkAt = first("DrawTextString 125 100 Sink");
    ASSERT_GE(linkAt, 0) << canvas.Log();
    ASSERT_GE(sourceAt, 0) << canvas.Log();
    ASSERT_GE(sinkAt, 0) << canvas.Log();
    EXPECT_LT(linkAt, sourceAt);  // links under processors
    EXPECT_LT(sourceAt, sinkAt);  // the later box on top
    // Drawing the pipeline on another canvas does not replace the measuring canvas a processor was
    // given in Add.
    EXPECT_EQ(source->VisualRepresentation().ImmediateCanvas(), &measure);
}

// CalculateViewSize sets the size to the right and bottom edges of the furthest box. The sink at
// (300, 200) reaches 354 and 243, so its box is 54 by 43. An empty pipeline leaves the passed size
// (7, 9) untouched.
TEST_F(PipelineViewTest, PipelineSize) {
    Adt::Size<int> size(7, 9);
    pipeline.VisualRepresentation().CalculateViewSize(size);
    EXPECT_EQ(size.Width(), 354);  // the sink's right and bottom edges
    EXPECT_EQ(size.Height(), 243);

    Zel::Pipeline empty;
    Adt::Size<int> unchanged(7, 9);
    empty.VisualRepresentation().CalculateViewSize(unchanged);
    EXPECT_EQ(unchanged.Width(), 7);
    EXPECT_EQ(unchanged.Height(), 9);
    // The stand-by canvas draws nothing and never fails.
    EXPECT_NE(empty.VisualRepresentation().ProcessorCanvas(), nullptr);
}

// Runs every pair of area kinds 0 to 5 between two different processors; only an input port with
// an output port, in either order, may be linked. It then checks that both drag directions fill
// the same ends. Finally it checks that the same processor, an already linked port and a port
// number past the last are all refused.
TEST_F(PipelineViewTest, KindMatrixOfCanLinkConnectBetween) {
    Named left("Left", 1, 1);
    Named other("Other", 1, 1);
    // Builds a query answer with only the processor, kind and port set; LinkAtPoint keeps
    // PointQueryAnswer's default.
    auto answer = [](Zel::Processor* p, int kind, int port) {
        Zel::PointQueryAnswer a;
        a.ProcessorAtPoint = p;
        a.AreaTypeAtPoint = kind;
        a.PortNoAtPoint = port;
        return a;
    };
    for (int ka = 0; ka <= 5; ++ka) {
        for (int kb = 0; kb <= 5; ++kb) {
            Zel::PointQueryAnswer a = answer(&left, ka, 0);
            Zel::PointQueryAnswer b = answer(&other, kb, 0);
            // For example, 0 with 0 is refused, and so is 3 with 3, two outputs.
            const bool allowed = (ka == 2 && kb == 3) || (ka == 3 && kb == 2);
            EXPECT_EQ(Zel::CanLinkConnectBetween(a, b, nullptr), allowed) << ka << " x " << kb;
        }
    }

    // Either direction of the drag fills the same ends.
    Zel::PointQueryAnswer out = answer(source, 3, 1);
    Zel::PointQueryAnswer in = answer(sink, 2, 1);
    Zel::IoEndPoint forward, backward;
    EXPECT_TRUE(Zel::CanLinkConnectBetween(out, in, &forward));
    EXPECT_TRUE(Zel::CanLinkConnectBetween(in, out, &backward));
    // Whichever end the drag starts from, the output side goes to Output() and the input side to
    // Input().
    EXPECT_EQ(forward.Output(), source->OutputPortNumber(1));
    EXPECT_EQ(forward.Input(), sink->InputPortNumber(1));
    EXPECT_EQ(backward.Output(), forward.Output());
    EXPECT_EQ(backward.Input(), forward.Input());

    // The same processor, a port already linked and a port that does not exist.
    Zel::PointQueryAnswer ownIn = answer(&other, 2, 0);
    Zel::PointQueryAnswer ownOut = answer(&other, 3, 0);
    EXPECT_FALSE(Zel::CanLinkConnectBetween(ownIn, ownOut, nullptr));
    Zel::Link* link = Connect(0, 0);
    // (161, 115) is 3 pixels above out0's centre and still inside the port. This real query
    // therefore answers kind 3 with the existing link attached, and such a port may not take a
    // second link from either side.
    Zel::PointQueryAnswer linked = pipeline.VisualRepresentation().QueryPoint(161, 115);
    ASSERT_EQ(linked.LinkAtPoint, link);
    Zel::PointQueryAnswer freeIn = answer(sink, 2, 1);
    EXPECT_FALSE(Zel::CanLinkConnectBetween(linked, freeIn, nullptr));
    EXPECT_FALSE(Zel::CanLinkConnectBetween(freeIn, linked, nullptr));
    // The sink has two inputs, so port 7 does not exist. The refusal must leave the end point
    // untouched, with no input filled.
    Zel::PointQueryAnswer missing = answer(sink, 2, 7);
    Zel::IoEndPoint untouched;
    EXPECT_FALSE(Zel::CanLinkConnectBetween(out, missing, &untouched));
    EXPECT_EQ(untouched.Input(), nullptr);
}

// A prototype whose own drawing fails.
class Faulty : public Named {
public:
    // DrawSelf throws an ErrorReport, making this a prototype whose own drawing fails. New returns
    // a fresh Faulty so the factory can make copies.
    Faulty() : Named("Faulty", 1, 0) {}
    Zel::Processor* New() override { return new Faulty; }
    void DrawSelf(Graphics2D::Canvas&, Adt::Rectangle<int>&) override {
        throw Debug::ErrorReport("Faulty cannot draw", "test", 1);
    }
};

class Proto : public Named {
public:
    // The test below expects a box built from this default name to measure 90 by 43.
    explicit Proto(const char* name = "TenLetters") : Named(name, 1, 1) {}
    Zel::Processor* New() override { return new Proto; }
};

class Proto2 : public Proto {
public:
    // Keeps Proto's ports and changes only the name, giving a second, distinct prototype.
    Proto2() : Proto("Second") {}
    Zel::Processor* New() override { return new Proto2; }
};

// Lays out one and then two prototypes in a single column. Each box sits at x 30, the first at y
// 5, and each further box 20 below the previous one. For one box, the width is 30 + 90 + 30 = 150
// and the height is 5 + 43 + 20 + 30 = 98.
TEST(LibraryView, OnePrototypeColumnMeasures150By98) {
    CaptureTrace trace;
    Zel::LibraryOfProcessor library;
    library.Factory().AddPrototype(new Proto);  // container 90 x 43
    Zel::VisualRepresentationOfLibrary& view = library.VisualRepresentation();
    EXPECT_EQ(view.AssociatedLibrary(), &library);

    // No canvas yet: nothing is laid out and nothing is cached.
    Adt::Size<int> size;
    // Without an immediate canvas, CalculateViewSize lays out nothing and the box stays not ready
    // to draw.
    view.CalculateViewSize(size);
    EXPECT_FALSE(view.ProcessorAtIndex(0)->VisualRepresentation().IsReadyToDraw());

    RecordingCanvas canvas;
    view.SetImmediateCanvas(&canvas);
    view.CalculateViewSize(size);
    EXPECT_EQ(size.Width(), 150);
    EXPECT_EQ(size.Height(), 98);
    Zel::VisualRepresentationOfProcessor& box = view.ProcessorAtIndex(0)->VisualRepresentation();
    EXPECT_EQ(box.ContainerRectangle().TopLeft().x, 30);
    EXPECT_EQ(box.ContainerRectangle().TopLeft().y, 5);
    EXPECT_EQ(box.ContainerRectangle().Width(), 90);
    EXPECT_EQ(box.ContainerRectangle().Height(), 43);

    // Cached: a second prototype changes nothing until the view is set up again.
    library.Factory().AddPrototype(new Proto2);
    view.CalculateViewSize(size);
    EXPECT_EQ(size.Height(), 98);
    view.Setup(&library);
    view.CalculateViewSize(size);
    EXPECT_EQ(size.Width(), 150);
    EXPECT_EQ(size.Height(), 161);  // 5 + 43 + 20 + 43 + 20, plus 30
    // The second box's top is 5 + 43 + 20 = 68.
    EXPECT_EQ(view.ProcessorAtIndex(1)->VisualRepresentation().ContainerRectangle().TopLeft().y, 68);
    // ProcessorAtIndex returns null past the last box.
    EXPECT_EQ(view.ProcessorAtIndex(2), nullptr);

    // Hit test: the whole answer of the first prototype hit.
    Zel::PointQueryAnswer& hit = view.QueryPoint(35, 83);  // the second box's input port
    EXPECT_EQ(hit.AreaTypeAtPoint, 2);
    EXPECT_EQ(hit.ProcessorAtPoint, view.ProcessorAtIndex(1));
    EXPECT_EQ(view.QueryPoint(70, 20).ProcessorAtPoint, view.ProcessorAtIndex(0));
    EXPECT_EQ(view.QueryPoint(500, 500).AreaTypeAtPoint, 0);
}

// A throwing prototype is traced and skipped, so the next one still draws. A view with no library
// draws nothing and hits nothing, yet still reports a size.
TEST(LibraryView, DrawingGoesOnPastAFaultyPrototypeAndNeedsALibrary) {
    CaptureTrace trace;
    Zel::LibraryOfProcessor library;
    library.Factory().AddPrototype(new Faulty);
    library.Factory().AddPrototype(new Proto);
    RecordingCanvas measure;
    Zel::VisualRepresentationOfLibrary& view = library.VisualRepresentation();
    view.SetImmediateCanvas(&measure);
    Adt::Size<int> size;
    view.CalculateViewSize(size);
    RecordingCanvas canvas;
    view.DrawSelf(&canvas);
    // The error's message reaches the trace, and the Proto drawn after it still writes its name.
    EXPECT_TRUE(trace.Contains("Faulty cannot draw"));
    EXPECT_NE(canvas.Log().find("TenLetters"), std::string::npos) << canvas.Log();

    Zel::VisualRepresentationOfLibrary lonely;
    RecordingCanvas untouched;
    lonely.DrawSelf(&untouched);
    EXPECT_EQ(untouched.Count(), 0u);
    EXPECT_EQ(lonely.QueryPoint(0, 0).AreaTypeAtPoint, 0);
    Adt::Size<int> empty;
    lonely.CalculateViewSize(empty);
    // 60 by 35 matches the margins seen with one box, 30 + 30 across and 5 + 30 down, with no box
    // between them.
    EXPECT_EQ(empty.Width(), 60);
    EXPECT_EQ(empty.Height(), 35);
}

// Processor threads paint into their boxes while the editor redraws.
class Painter : public Named {
public:
    // Each cycle, on the processor's thread, paints the counter into the processor's own box
    // through drawing calls that take no canvas argument.
    Painter(unsigned inputs, unsigned outputs) : Named("Painter", inputs, outputs) {}
    bool ProcessCode() override {
        // The counter is atomic because the test thread reads it while a processor thread
        // increments it.
        VisualRepresentation().DrawTextString(std::to_string(++m_Count).c_str());
        VisualRepresentation().DrawSelf();
        return true;
    }
    std::atomic<int> m_Count{0};
};

// Runs two Painters while the test thread keeps redrawing and querying the pipeline. It then
// checks that every call reaching the processor canvas came inside a BeginDraw/EndDraw pair, and
// that no ErrorReport was traced.
TEST(PipelineViewThreads, PaintingFromProcessorThreadsDuringRedraws) {
    CaptureTrace trace;
    RecordingCanvas processorCanvas;
    Zel::Pipeline pipeline;
    pipeline.VisualRepresentation().Setup(&pipeline, &processorCanvas);
    Painter* head = new Painter(0, 1);
    Painter* tail = new Painter(1, 0);
    pipeline.AddProcessor(head, true);
    pipeline.AddProcessor(tail, true);
    ASSERT_NE(pipeline.AddLink(head->OutputPortNumber(0), tail->InputPortNumber(0), true), nullptr);
    RecordingCanvas screen;
    pipeline.VisualRepresentation().DrawSelf(&screen);  // lays the boxes out
    // The boxes are moved only after the first draw, which lays them out.
    head->VisualRepresentation().MoveTo(10, 10);
    tail->VisualRepresentation().MoveTo(200, 10);

    ASSERT_TRUE(pipeline.Run());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The loop ends once the head has painted 50 times or after 20 seconds, so a stall fails the
    // count check below instead of hanging.
    while (head->m_Count < 50 && std::chrono::steady_clock::now() < end) {
        screen.Clear();
        pipeline.VisualRepresentation().DrawSelf(&screen);
        pipeline.VisualRepresentation().QueryPoint(30, 30);
    }
    pipeline.Stop();
    EXPECT_GE(head->m_Count, 50);

    // Every paint on the processor canvas came inside BeginDraw/EndDraw.
    int depth = 0;
    for (const std::string& call : processorCanvas.Calls()) {
        if (call.rfind("BeginDraw", 0) == 0)
            ++depth;
        else if (call == "EndDraw")
            --depth;
        else
            EXPECT_GT(depth, 0) << call;
    }
    // Zero at the end means every BeginDraw was matched by an EndDraw.
    EXPECT_EQ(depth, 0);
    EXPECT_FALSE(trace.Contains("ErrorReport"));
}

}  // namespace
