/*
 * Tests how a processor box lays itself out, moves, mirrors, hit-tests, draws and saves. Each case
 * builds a BoxedProcessor, points its box at a RecordingCanvas and checks the box's rectangles or
 * the canvas's call log. Rectangles and points are compared as text strings through Str. On this
 * canvas a character is 6 wide and a line is 10 tall, so every expected number can be traced by
 * hand. CaptureTrace collects the reports the box makes, so failures can be checked by their text.
 */
#include "VisualRepresentation.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CapturingOutput.h"
#include "Port.h"
#include "Processor.h"
#include "RecordingCanvas.h"
#include "StorageLibrary.h"

namespace {

using ZelTest::CaptureTrace;
using ZelTest::RecordingCanvas;
using Rect = Adt::Rectangle<int>;

// A processor with a name of our choice; its own drawing leaves a mark.
class BoxedProcessor : public Zel::Processor {
public:
    // The port counts come from Create, so the box's port lists follow them once Setup runs.
    // m_bConfigurable only changes the caption colour the box picks.
    BoxedProcessor(const char* name, unsigned inputs, unsigned outputs, bool configurable = false)
        : m_bConfigurable(configurable) {
        Name() = name;
        Create(inputs, outputs, true);
    }
    bool ProcessCode() override { return true; }
    bool IsConfigurable() override { return m_bConfigurable; }
    // Framing the view leaves a DrawFrameRectangle line in the log where the processor's own
    // drawing happens. Zeroing the rectangle then lets the tests show that the box's own view
    // rectangle survives the call.
    void DrawSelf(Graphics2D::Canvas& canvas, Adt::Rectangle<int>& view) override {
        canvas.DrawFrameRectangle(view);
        view.Set(0, 0, 0, 0);  // a processor cannot move its box this way
    }

private:
    bool m_bConfigurable;
};

// Formats a rectangle as "left top right bottom", the form every expected geometry string uses.
std::string Str(const Rect& r) {
    return std::to_string(r.TopLeft().x) + " " + std::to_string(r.TopLeft().y) + " " +
           std::to_string(r.BottomRight().x) + " " + std::to_string(r.BottomRight().y);
}

std::string Str(const Adt::Point<int>& p) {
    return std::to_string(p.x) + " " + std::to_string(p.y);
}

class ProcessorBoxTest : public ::testing::Test {
protected:
    // "TenLetters" measures 60 x 10 on the recording canvas.
    Zel::VisualRepresentationOfProcessor& LaidOut(BoxedProcessor& p, bool resizable = false) {
        Zel::VisualRepresentationOfProcessor& box = p.VisualRepresentation();
        // The canvas must be set before Setup, because Setup lays out only when an immediate
        // canvas is present. Setup also measures the caption on this canvas.
        box.SetImmediateCanvas(&measure);
        box.Setup(&p, resizable);
        return box;
    }

    // Collects the box's Debug reports so tests can search them with Contains or read them with
    // Text.
    CaptureTrace trace;
    RecordingCanvas measure;
};

TEST_F(ProcessorBoxTest, WorkedExampleLayout) {
    BoxedProcessor p("TenLetters", 2, 1);
    Zel::VisualRepresentationOfProcessor& box = LaidOut(p);
    ASSERT_TRUE(box.IsReadyToDraw());
    // The width is the text (60) plus 30, and the view is 10 to 80 between the two 10-wide port
    // columns. The top is -13 because the caption strip (th 10 + 3) sits above the view, which
    // starts at y 0. The height 30 is th + 20 for two ports.
    EXPECT_EQ(Str(box.ContainerRectangle()), "0 -13 90 30");
    EXPECT_EQ(Str(box.ViewRectangle()), "10 0 80 30");
    EXPECT_EQ(Str(box.RectangleOfInputPort(0)), "0 0 10 10");
    // Input ports are 10 by 10 and 14 apart, so port 1 starts at 14.
    EXPECT_EQ(Str(box.RectangleOfInputPort(1)), "0 14 10 24");
    EXPECT_EQ(Str(box.RectangleOfOutputPort(0)), "80 0 90 10");
    // The strip holds the caption's whole line: th + 3 above the view.
    EXPECT_EQ(Str(box.CaptionPoint()), "15 -13");
    // The strip spans the view's width and reaches 1 below the view's top, which is where the
    // separator line is drawn.
    EXPECT_EQ(Str(box.NameTextRectangle()), "10 -13 80 1");
    // Measured inside BeginDraw/EndDraw on the immediate canvas.
    EXPECT_EQ(measure.Log(), "BeginDraw 0\nTextSize TenLetters\nEndDraw\n");

    box.MoveTo(100, 200);
    // MoveTo places the container's top-left corner, so the whole layout shifts by (100, 213).
    EXPECT_EQ(Str(box.ContainerRectangle()), "100 200 190 243");
    EXPECT_EQ(Str(box.ViewRectangle()), "110 213 180 243");
    EXPECT_EQ(Str(box.NameTextRectangle()), "110 200 180 214");
    EXPECT_EQ(Str(box.CaptionPoint()), "115 200");
    EXPECT_EQ(Str(box.RectangleOfOutputPort(0)), "180 213 190 223");
    EXPECT_EQ(Str(box.ViewLocation()), "100 200");

    // A second layout of a ready box first goes to (50, 50).
    box.CalculateDrawing(nullptr);
    // The fresh natural layout is shifted by (50, 50), so the stored location is 50 50 while the
    // container's top sits 13 higher at 37.
    EXPECT_EQ(Str(box.ContainerRectangle()), "50 37 140 80");
    EXPECT_EQ(Str(box.ViewLocation()), "50 50");
}

TEST_F(ProcessorBoxTest, HeightFollowsThePortCountsAndTheLongerText) {
    struct Case {
        unsigned in, out;
        const char* name;
        const char* caption;
        const char* container;
    };
    // The container is the longer of name and caption plus 30 wide. "A longer caption" is 16 × 6 +
    // 30 = 126 and "A longer name" is 13 × 6 + 30 = 108. The heights follow the listed formulas,
    // for example 12 × 3 + 10 = 46.
    const Case cases[] = {
        {1, 1, "TenLetters", "", "0 -13 90 30"},        // m = 1
        {2, 1, "TenLetters", "", "0 -13 90 30"},        // m = 2: th + 20
        {3, 0, "TenLetters", "", "0 -13 90 46"},        // m = 3: 12 m + th
        {7, 1, "TenLetters", "", "0 -13 90 94"},        // m = 7
        {0, 8, "TenLetters", "", "0 -13 90 118"},       // 8 ports: m = 9
        {1, 1, "Abc", "A longer caption", "0 -13 126 30"},  // the caption is longer
        {1, 1, "A longer name", "Short", "0 -13 108 30"},   // the name is longer
    };
    for (const Case& c : cases) {
        BoxedProcessor p(c.name, c.in, c.out);
        p.VisualRepresentation().SetCaption(c.caption);
        Zel::VisualRepresentationOfProcessor& box = LaidOut(p);
        EXPECT_EQ(Str(box.ContainerRectangle()), c.container) << c.in << "/" << c.out << " " << c.caption;
    }
}

TEST_F(ProcessorBoxTest, ResizableBoxIsFiftyTallerAndHasAHandle) {
    BoxedProcessor p("TenLetters", 2, 1);
    Zel::VisualRepresentationOfProcessor& box = LaidOut(p, true);
    EXPECT_TRUE(box.IsViewResizable());
    // A resizable box gets 50 more view height: 30 + 50 = 80.
    EXPECT_EQ(Str(box.ContainerRectangle()), "0 -13 90 80");
    EXPECT_EQ(Str(box.ViewRectangle()), "10 0 80 80");
    // The handle fills the output column's bottom 10 pixels, ending one above the view's bottom
    // (79 vs 80).
    EXPECT_EQ(Str(box.ResizeHandleRectangle()), "80 69 90 79");

    // A given size is the size below the caption; never smaller than natural.
    Rect wanted(40, 70, 240, 170);
    box.ResizeView(wanted);
    // The wanted rectangle gives the container's top-left, its width (200) and the view's height
    // (100). The caption strip is added on top, so the bottom is 70 + 13 + 100 = 183.
    EXPECT_EQ(Str(box.ContainerRectangle()), "40 70 240 183");
    EXPECT_EQ(Str(box.ViewRectangle()), "50 83 230 183");
    EXPECT_EQ(Str(box.ResizeHandleRectangle()), "230 172 240 182");
    EXPECT_EQ(Str(box.RectangleOfOutputPort(0)), "230 83 240 93");
    Rect tiny(0, 0, 5, 5);
    box.ResizeView(tiny);
    // A rectangle smaller than natural falls back to a 90-wide box with a 30-high view, keeping
    // only the given top-left corner.
    EXPECT_EQ(Str(box.ContainerRectangle()), "0 0 90 43");
}

TEST_F(ProcessorBoxTest, MoveToRulesAndLayoutWithoutCanvas) {
    BoxedProcessor p("TenLetters", 2, 1);
    Zel::VisualRepresentationOfProcessor& box = p.VisualRepresentation();
    // Not ready: nothing moves, not even the stored location.
    box.MoveTo(30, 40);
    // Before the first layout MoveTo leaves the stored location untouched as well.
    EXPECT_EQ(Str(box.ViewLocation()), "0 0");
    box.CalculateDrawing(nullptr);
    EXPECT_FALSE(box.IsReadyToDraw());
    // The trace names the failed condition: CalculateDrawing needs both an immediate canvas and an
    // associated processor.
    EXPECT_TRUE(trace.Contains(
        "VisualRepresentationOfProcessor::CalculateDrawing(void) because NULL == m_pImmediateCanvas || NULL == "
        "m_pAssocProcessor"));

    LaidOut(p);
    box.MoveTo(30, 40);
    box.MoveTo(-1, 5);  // -1 re-applies the stored location
    // MoveTo(-1, 5) ignores the 5 and re-applies the stored (30, 40) to both coordinates.
    EXPECT_EQ(Str(box.ContainerRectangle()), "30 40 120 83");
    box.MoveTo(7, -1);
    EXPECT_EQ(Str(box.ViewLocation()), "30 40");

    // Port changes keep the box where it was.
    p.AddInputPort(1);
    EXPECT_EQ(box.NumberOfInputRectangles(), 3u);
    // Adding a port lays the box out again in place: three inputs give a 12 × 3 + 10 = 46 high
    // view, and 40 + 13 + 46 = 99.
    EXPECT_EQ(Str(box.ContainerRectangle()), "30 40 120 99");
    // Port 2 starts at the view top 53 plus 2 × 14 = 81.
    EXPECT_EQ(Str(box.RectangleOfInputPort(2)), "30 81 40 91");
}

TEST_F(ProcessorBoxTest, HitTestGrid) {
    struct Hit {
        int x, y;
        int kind;
        bool processorSet;
        int port;
    };
    // Every answer must name no link. The port type follows from the kind: input for 2, output for
    // 3, none otherwise.
    auto check = [](Zel::VisualRepresentationOfProcessor& box, Zel::Processor* p, const std::vector<Hit>& hits,
                    const char* what) {
        for (const Hit& h : hits) {
            Zel::PointQueryAnswer& a = box.QueryPoint(h.x, h.y);
            const std::string at = std::string(what) + " at " + std::to_string(h.x) + "," + std::to_string(h.y);
            EXPECT_EQ(a.AreaTypeAtPoint, h.kind) << at;
            EXPECT_EQ(a.ProcessorAtPoint, h.processorSet ? p : nullptr) << at;
            EXPECT_EQ(a.PortNoAtPoint, h.port) << at;
            EXPECT_EQ(a.PortTypeAtPoint, h.kind == 2 ? Zel::eInputPort : h.kind == 3 ? Zel::eOutputPort : Zel::eNullPort)
                << at;
            EXPECT_EQ(a.LinkAtPoint, nullptr) << at;
        }
    };

    // Container 100 200 190 243, view 110 213 180 243, strip 110 200 180 214.
    BoxedProcessor plain("TenLetters", 2, 1);
    LaidOut(plain).MoveTo(100, 200);
    // Points outside the container name no processor. Points inside it name the processor even
    // when no area is hit, for example 105,225 between the two inputs. Edges count as inside:
    // 100,213 hits input 0 and 180,243 hits the view.
    check(plain.VisualRepresentation(), &plain,
          {{99, 218, 0, false, -1},  {191, 218, 0, false, -1}, {150, 199, 0, false, -1}, {150, 244, 0, false, -1},
           {105, 218, 2, true, 0},   {100, 213, 2, true, 0},   {105, 233, 2, true, 1},   {105, 225, 0, true, -1},
           {105, 202, 0, true, -1},  {110, 218, 1, true, -1},  {150, 200, 1, true, -1},  {180, 243, 1, true, -1},
           {185, 218, 3, true, 0},   {190, 223, 3, true, 0},   {185, 233, 0, true, -1},  {190, 243, 0, true, -1}},
          "plain");

    BoxedProcessor flipped("TenLetters", 2, 1);
    LaidOut(flipped).MoveTo(100, 200);
    // Flipping after the move swaps the columns in place, so the output is now the left square and
    // the inputs are on the right.
    flipped.VisualRepresentation().FlipIoPortDirection();
    check(flipped.VisualRepresentation(), &flipped,
          {{105, 218, 3, true, 0}, {185, 218, 2, true, 0}, {185, 233, 2, true, 1}, {105, 233, 0, true, -1},
           {110, 218, 1, true, -1}},
          "flipped");

    // Handle 180 282 190 292; the view edge wins over it.
    BoxedProcessor resizable("TenLetters", 2, 1);
    LaidOut(resizable, true).MoveTo(100, 200);
    // At 180,288 the view edge and the handle overlap, and the view answers. Past the handle's
    // bottom (293) or above its top (281), the point is inside the container but hits nothing.
    check(resizable.VisualRepresentation(), &resizable,
          {{185, 288, 4, true, -1}, {180, 288, 1, true, -1}, {190, 282, 4, true, -1}, {185, 293, 0, true, -1},
           {185, 281, 0, true, -1}, {185, 218, 3, true, 0}},
          "resizable");

    // A box that was never laid out answers nothing.
    BoxedProcessor bare("TenLetters", 2, 1);
    // Without a layout even the container's own area gives kind 0 and no processor.
    check(bare.VisualRepresentation(), &bare, {{0, 0, 0, false, -1}, {5, 5, 0, false, -1}}, "bare");
}

TEST_F(ProcessorBoxTest, AnswerKeepsTheEditorsDragState) {
    Zel::PointQueryAnswer a;
    EXPECT_FALSE(a.IsValid());
    EXPECT_EQ(a.PortNoAtPoint, -1);
    a.ActionAtPoint = 2;
    a.LocationCoord = Adt::Point<int>(4, 5);
    a.AreaTypeAtPoint = 3;
    a.PortNoAtPoint = 1;
    EXPECT_TRUE(a.IsValid());
    Zel::PointQueryAnswer b;
    // Copy takes the kind and the port number but not ActionAtPoint or LocationCoord, which stay
    // at b's defaults.
    b.Copy(a);
    EXPECT_EQ(b.AreaTypeAtPoint, 3);
    EXPECT_EQ(b.PortNoAtPoint, 1);
    EXPECT_EQ(b.ActionAtPoint, 0);
    EXPECT_EQ(Str(b.LocationCoord), "0 0");
    // Reset clears the kind back to 0 and the port to -1 while the drag fields 2 and (4, 5)
    // remain.
    a.Reset();
    EXPECT_EQ(a.AreaTypeAtPoint, 0);
    EXPECT_EQ(a.PortNoAtPoint, -1);
    EXPECT_EQ(a.ActionAtPoint, 2);
    EXPECT_EQ(Str(a.LocationCoord), "4 5");
}

TEST_F(ProcessorBoxTest, FlippingTwiceRestoresAndLayoutKeepsTheMirror) {
    BoxedProcessor p("TenLetters", 2, 3);
    Zel::VisualRepresentationOfProcessor& box = LaidOut(p);
    auto ports = [&box] {
        std::string all;
        for (unsigned i = 0; i < box.NumberOfInputRectangles(); ++i) all += Str(box.RectangleOfInputPort(i)) + "|";
        for (unsigned j = 0; j < box.NumberOfOutputRectangles(); ++j) all += Str(box.RectangleOfOutputPort(j)) + "|";
        return all;
    };
    const std::string atOrigin = ports();  // not moved yet: the caption hangs above 0
    box.FlipIoPortDirection();
    EXPECT_TRUE(box.IsIoPortFlipped());
    // Mirrored, input 0 moves to the right column and output 2 to the left column at 2 × 14 = 28.
    EXPECT_EQ(Str(box.RectangleOfInputPort(0)), "80 0 90 10");
    EXPECT_EQ(Str(box.RectangleOfOutputPort(2)), "0 28 10 38");
    EXPECT_EQ(Str(box.ContainerRectangle()), "0 -13 90 46");  // the box does not move
    box.FlipIoPortDirection();
    EXPECT_FALSE(box.IsIoPortFlipped());
    EXPECT_EQ(ports(), atOrigin);

    box.MoveTo(33, 44);
    const std::string moved = ports();
    box.FlipIoPortDirection();
    const std::string mirrored = ports();
    EXPECT_NE(mirrored, moved);
    box.FlipIoPortDirection();
    EXPECT_EQ(ports(), moved);

    // A mirrored box stays mirrored through a resize and a port change.
    box.FlipIoPortDirection();
    // This is the box's current container (33 44 123 98), so the resize keeps the geometry and
    // shows that the mirror survives the new layout.
    Rect same(33, 44, 123, 98);
    box.ResizeView(same);
    EXPECT_EQ(ports(), mirrored);
    EXPECT_TRUE(box.IsIoPortFlipped());
    p.AddOutputPort(1);
    // After adding an output the layout stays mirrored: input 0 is in the right column at the view
    // top 57, and output 3 is on the left at 57 + 3 × 14 = 99.
    EXPECT_EQ(Str(box.RectangleOfInputPort(0)), "113 57 123 67");
    EXPECT_EQ(Str(box.RectangleOfOutputPort(3)), "33 99 43 109");
}

TEST_F(ProcessorBoxTest, DrawsTheWorkedExample) {
    BoxedProcessor p("TenLetters", 2, 1);
    LaidOut(p);
    RecordingCanvas canvas;
    p.VisualRepresentation().DrawSelf(&canvas);
    // Draw order: caption fill inset by one, rounded frame inset 5 from the container's sides, the
    // separator at the strip's bottom, the processor's view, then the caption. Each port is filled
    // and framed 1 inside its rectangle, then its label is measured. Input labels start 2 inside
    // the view's left edge, and output labels end 1 inside its right edge (80 − 24 − 1 = 55).
    // Labels sit 3 above the port's top.
    EXPECT_EQ(canvas.Log(),
              "SetDrawColor 0 0 0 1\n"
              "SetFillColor 13 180 255\n"
              "DrawSolidRectangle 6 -12 84 0\n"
              "SetFont 10 10 0 0 0 nn\n"
              "DrawFrameRoundedRectangle 5 -13 85 30 5\n"
              "DrawLine 5 1 85 1\n"
              "DrawFrameRectangle 10 0 80 30\n"  // the processor's own drawing
              "DrawTextString 15 -13 TenLetters\n"
              "SetFillColor 255 255 255\n"
              "DrawSolidEllipse 1 1 9 9\n"
              "DrawFrameEllipse 1 1 9 9\n"
              "TextSize in0\n"
              "DrawTextString 12 -3 in0\n"
              "SetFillColor 255 255 255\n"
              "DrawSolidEllipse 1 15 9 23\n"
              "DrawFrameEllipse 1 15 9 23\n"
              "TextSize in1\n"
              "DrawTextString 12 11 in1\n"
              "SetFillColor 255 255 255\n"
              "DrawSolidRectangle 81 1 89 9\n"
              "SetFillColor 0 0 0\n"
              "DrawFrameRectangle 81 1 89 9\n"
              "TextSize out0\n"
              "DrawTextString 55 -3 out0\n");
    // The processor zeroed the rectangle it was given, yet the box's view keeps its layout.
    EXPECT_EQ(Str(p.VisualRepresentation().ViewRectangle()), "10 0 80 30");
}

TEST_F(ProcessorBoxTest, DrawingFollowsStateMirrorAndHandle) {
    // The third argument makes the processor configurable, which picks the green caption fill
    // checked below.
    BoxedProcessor p("TenLetters", 1, 1, true);
    p.VisualRepresentation().SetCaption("Cap");  // shorter: the name is measured
    Zel::VisualRepresentationOfProcessor& box = LaidOut(p, true);
    box.FlipIoPortDirection();
    p.SetRunSilent(true);  // a silent processor does not paint its view
    RecordingCanvas canvas;
    box.DrawSelf(&canvas);
    const std::vector<std::string> calls = canvas.Calls();
    auto has = [&calls](const std::string& line) {
        for (const std::string& c : calls)
            if (c == line) return true;
        return false;
    };
    EXPECT_TRUE(has("SetFillColor 174 240 115")) << canvas.Log();  // configurable
    // The processor's view frame is absent because the processor runs silent.
    EXPECT_FALSE(has("DrawFrameRectangle 10 0 80 80")) << canvas.Log();
    EXPECT_TRUE(has("DrawTextString 15 -13 Cap")) << canvas.Log();
    // Mirrored: the input's label at the view's right, the output's at its left.
    EXPECT_TRUE(has("DrawSolidEllipse 81 1 89 9")) << canvas.Log();
    // Mirrored, the input label ends 1 inside the view's right edge: 80 − 18 − 1 = 61.
    EXPECT_TRUE(has("DrawTextString 61 -3 in0")) << canvas.Log();
    EXPECT_TRUE(has("DrawSolidRectangle 1 1 9 9")) << canvas.Log();
    EXPECT_TRUE(has("DrawTextString 12 -3 out0")) << canvas.Log();
    // The drawn handle frame covers only the right half of the handle rectangle (85 instead of
    // 80).
    EXPECT_EQ(calls.back(), "DrawFrameRectangle 85 69 90 79");  // the resize handle, last
}

// The canvas frames in its fill colour: the handle must not take whatever
// colour the last port or the caption left behind.
TEST_F(ProcessorBoxTest, TheResizeHandleIsFramedInBlackWhateverWasDrawnBefore) {
    struct Case {
        const char* what;
        unsigned inputs, outputs;
        bool configurable;
    };
    const Case cases[] = {
        {"an unlinked input last (white)", 1, 0, false},
        {"an unlinked output last (black already)", 1, 1, false},
        {"no port: the caption's colour last", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoxedProcessor p("TenLetters", c.inputs, c.outputs, c.configurable);
        Zel::VisualRepresentationOfProcessor& box = LaidOut(p, true);
        RecordingCanvas canvas;
        box.DrawSelf(&canvas);
        const std::vector<std::string> calls = canvas.Calls();
        ASSERT_FALSE(calls.empty());
        // Whatever part is drawn before it, the handle is drawn last, so the final fill colour set
        // before it must be black.
        EXPECT_EQ(calls.back(), "DrawFrameRectangle 85 69 90 79") << canvas.Log();
        std::string fill;
        for (const std::string& call : calls)
            if (call.rfind("SetFillColor ", 0) == 0) fill = call;
        EXPECT_EQ(fill, "SetFillColor 0 0 0") << canvas.Log();
    }
}

TEST_F(ProcessorBoxTest, DrawingWithoutALayout) {
    BoxedProcessor p("TenLetters", 1, 1);
    RecordingCanvas canvas;
    // No immediate canvas: quietly nothing.
    p.VisualRepresentation().DrawSelf(&canvas);
    // Both overloads return at once because the box has no immediate canvas to lay out on, and no
    // report is made.
    p.VisualRepresentation().DrawSelf();
    EXPECT_EQ(canvas.Count(), 0u);
    EXPECT_EQ(trace.Text(), "");

    // A canvas that refuses to begin: reported, the box stays not ready.
    RecordingCanvas refusing;
    // The recording canvas can be told to fail BeginDraw, so the lazy layout inside DrawSelf fails
    // and is reported.
    refusing.SetRefuseBeginDraw(true);
    p.VisualRepresentation().SetImmediateCanvas(&refusing);
    p.VisualRepresentation().DrawSelf(&canvas);
    EXPECT_FALSE(p.VisualRepresentation().IsReadyToDraw());
    EXPECT_EQ(canvas.Count(), 0u);
    EXPECT_TRUE(trace.Contains("ErrorReport -> [Graphics2D::CanvasUser fail to lock canvas]"));
    EXPECT_TRUE(trace.Contains(
        "VisualRepresentationOfProcessor::Draw(Graphics2D::Canvas* pCanvas) FAIL, becuase of reason above"));

    // A ready box draws on its immediate canvas by itself, laid out lazily.
    p.VisualRepresentation().SetImmediateCanvas(&canvas);
    // The parameterless DrawSelf draws on the immediate canvas and first performs the missing
    // layout there.
    p.VisualRepresentation().DrawSelf();
    EXPECT_TRUE(p.VisualRepresentation().IsReadyToDraw());
    EXPECT_NE(canvas.Log().find("DrawFrameRoundedRectangle 5 -13 85 30 5"), std::string::npos);
}

TEST_F(ProcessorBoxTest, TextInTheViewArea) {
    BoxedProcessor p("TenLetters", 1, 1);
    Zel::VisualRepresentationOfProcessor& box = LaidOut(p);
    // The view becomes 10 23 80 53, so centred text of width w and height 10 starts at x 10 + (70
    // − w) / 2 and y 33.
    box.MoveTo(0, 10);  // view 10 23 80 53
    RecordingCanvas canvas;
    box.SetImmediateCanvas(&canvas);
    box.DrawTextString("12");
    box.DrawTextString("much too wide text");
    // The background is cleared 2 inside the view horizontally and 4 vertically. "12" (12 wide)
    // lands at 39,33. The 108-wide text does not fit in 70, so the logged call carries NULL at the
    // view's centre 45,38.
    EXPECT_EQ(canvas.Log(),
              "BeginDraw 0\nTextSize 12\nSetFillColor 255 255 255\nDrawSolidRectangle 12 27 78 49\n"
              "DrawTextString 39 33 12\nEndDraw\n"
              "BeginDraw 0\nTextSize much too wide text\nSetFillColor 255 255 255\nDrawSolidRectangle 12 27 78 49\n"
              "DrawTextString 45 38 NULL\nEndDraw\n");

    canvas.Clear();
    p.SetRunSilent(true);
    // A silent processor and a missing canvas both paint nothing.
    box.DrawTextString("12");
    p.SetRunSilent(false);
    box.SetImmediateCanvas(nullptr);
    box.DrawTextString("12");
    EXPECT_EQ(canvas.Count(), 0u);

    RecordingCanvas refusing;
    refusing.SetRefuseBeginDraw(true);
    box.SetImmediateCanvas(&refusing);
    // A refused BeginDraw is reported and returns normally. The log ends at BeginDraw, so no
    // EndDraw follows.
    EXPECT_NO_THROW(box.DrawTextString("12"));
    EXPECT_TRUE(trace.Contains("ErrorReport -> [Graphics2D::CanvasUser fail to lock canvas]"));
    EXPECT_EQ(refusing.Log(), "BeginDraw 0\n");
}

TEST_F(ProcessorBoxTest, PortRectangleOutOfRange) {
    BoxedProcessor p("TenLetters", 1, 1);
    Zel::VisualRepresentationOfProcessor& box = LaidOut(p);
    // Index 1 is one past the single input. Debug::Assert reports first, then std::out_of_range is
    // thrown.
    EXPECT_THROW(box.RectangleOfInputPort(1), std::out_of_range);
    EXPECT_TRUE(trace.Contains(
        "Zel::VisualRepresentationOfProcessor:RectangleOfInputPort(unsigned int iPinNo) iPinNo is out of range"));
    EXPECT_THROW(box.RectangleOfOutputPort(5), std::out_of_range);
    EXPECT_TRUE(trace.Contains(
        "Zel::VisualRepresentationOfProcessor:RectangleOfOutputPort(unsigned int iPinNo) iPinNo is out of range"));
}

std::string Save(Zel::VisualRepresentationOfProcessor& box) {
    std::ostringstream text;
    StorageLibrary::ArchiveWriter writer;
    // The writer's archive name is "ZelPipeline", and the box adds its own section inside it.
    writer.Open(text, "ZelPipeline");
    EXPECT_TRUE(box.WriteSelf(writer));
    writer.Close();
    return text.str();
}

void Load(Zel::VisualRepresentationOfProcessor& box, const std::string& xml) {
    StorageLibrary::ArchiveReader reader;
    // The reader takes the XML text with its length. A failed Open stops the calling test here.
    ASSERT_TRUE(reader.Open(xml.data(), static_cast<unsigned>(xml.size())));
    EXPECT_TRUE(box.ReadSelf(reader));
}

TEST_F(ProcessorBoxTest, SaveAndReload) {
    // A plain box: location and marks only; back at its natural size.
    BoxedProcessor plain("TenLetters", 2, 1);
    LaidOut(plain).MoveTo(40, 70);
    plain.VisualRepresentation().FlipIoPortDirection();
    const std::string plainXml = Save(plain.VisualRepresentation());
    for (const char* element : {"<X_ViewLocation>40</X_ViewLocation>", "<Y_ViewLocation>70</Y_ViewLocation>",
                                "<Resizable>0</Resizable>", "<FilpIoPort>1</FilpIoPort>"})
        EXPECT_NE(plainXml.find(element), std::string::npos) << element << " in " << plainXml;
    // Only a resizable box writes its container, so a plain box's XML has no Container element.
    EXPECT_EQ(plainXml.find("Container"), std::string::npos);

    BoxedProcessor plainBack("TenLetters", 2, 1);
    plainBack.VisualRepresentation().SetImmediateCanvas(&measure);
    Load(plainBack.VisualRepresentation(), plainXml);
    Zel::VisualRepresentationOfProcessor& pb = plainBack.VisualRepresentation();
    // The plain box comes back at its natural 90 by 43 size, with its top-left at the saved
    // location.
    EXPECT_EQ(Str(pb.ContainerRectangle()), "40 70 130 113");
    EXPECT_TRUE(pb.IsIoPortFlipped());
    EXPECT_EQ(Str(pb.RectangleOfInputPort(0)), Str(plain.VisualRepresentation().RectangleOfInputPort(0)));
    EXPECT_EQ(Str(pb.RectangleOfOutputPort(0)), Str(plain.VisualRepresentation().RectangleOfOutputPort(0)));

    // A resizable box comes back at the size it was saved with.
    BoxedProcessor sized("TenLetters", 2, 1);
    Zel::VisualRepresentationOfProcessor& sb = LaidOut(sized, true);
    sb.MoveTo(40, 70);
    Rect wanted(40, 70, 200, 150);
    sb.ResizeView(wanted);
    EXPECT_EQ(Str(sb.ContainerRectangle()), "40 70 200 163");
    const std::string sizedXml = Save(sb);
    for (const char* element : {"<Resizable>1</Resizable>", "<ContainerTopLeftX>40</ContainerTopLeftX>",
                                "<ContainerTopLeftY>70</ContainerTopLeftY>",
                                "<ContainerBottomRightX>200</ContainerBottomRightX>",
                                "<ContainerBottomRightY>163</ContainerBottomRightY>", "<FilpIoPort>0</FilpIoPort>"})
        EXPECT_NE(sizedXml.find(element), std::string::npos) << element << " in " << sizedXml;

    BoxedProcessor sizedBack("TenLetters", 2, 1);
    sizedBack.VisualRepresentation().SetImmediateCanvas(&measure);
    Load(sizedBack.VisualRepresentation(), sizedXml);
    EXPECT_TRUE(sizedBack.VisualRepresentation().IsViewResizable());
    EXPECT_EQ(Str(sizedBack.VisualRepresentation().ContainerRectangle()), "40 70 200 163");
    // Writing the reloaded box again gives the same text, so the load restored every saved value.
    EXPECT_EQ(Save(sizedBack.VisualRepresentation()), sizedXml);
    EXPECT_EQ(Str(sizedBack.VisualRepresentation().ViewLocation()), "40 70");

    // Without a canvas the location and the marks still come back.
    BoxedProcessor blind("TenLetters", 2, 1);
    // No canvas is set, so the load cannot lay the box out, but the location and the flip mark are
    // still stored.
    Load(blind.VisualRepresentation(), plainXml);
    EXPECT_EQ(Str(blind.VisualRepresentation().ViewLocation()), "40 70");
    EXPECT_TRUE(blind.VisualRepresentation().IsIoPortFlipped());
    blind.VisualRepresentation().SetImmediateCanvas(&measure);
    blind.VisualRepresentation().CalculateDrawing(nullptr);
    // Laying out with the canvas and re-applying the stored location gives the same port
    // rectangles as the box loaded with a canvas.
    blind.VisualRepresentation().MoveTo(-1, -1);
    EXPECT_EQ(Str(blind.VisualRepresentation().RectangleOfInputPort(0)), Str(pb.RectangleOfInputPort(0)));
}

TEST_F(ProcessorBoxTest, GeometryFromFilesIsClamped) {
    const std::string xml =
        "<?xml version=\"1.0\"?><Archive Name=\"ZelPipeline\"><VisualRepresentationOfProcessor>"
        "<X_ViewLocation>2147483647</X_ViewLocation><Y_ViewLocation>-2147483648</Y_ViewLocation>"
        "<Resizable>1</Resizable><FilpIoPort>1</FilpIoPort>"
        "<ContainerTopLeftX>-2147483648</ContainerTopLeftX><ContainerTopLeftY>2147483647</ContainerTopLeftY>"
        "<ContainerBottomRightX>2147483647</ContainerBottomRightX><ContainerBottomRightY>-5</ContainerBottomRightY>"
        "</VisualRepresentationOfProcessor></Archive>";
    BoxedProcessor p("TenLetters", 2, 1);
    p.VisualRepresentation().SetImmediateCanvas(&measure);
    Load(p.VisualRepresentation(), xml);
    const int max = Zel::VisualRepresentationOfProcessor::kMaxExtent;
    Zel::VisualRepresentationOfProcessor& box = p.VisualRepresentation();
    EXPECT_TRUE(box.IsReadyToDraw());
    // The location ends at the clamped container's top-left. The left edge -2147483648 is clamped
    // to -kMaxExtent. The two y values normalise with -5 on top.
    EXPECT_EQ(box.ViewLocation().x, -max);
    EXPECT_EQ(box.ViewLocation().y, -5);
    EXPECT_LE(box.ContainerRectangle().Width(), max);
    EXPECT_LE(box.ContainerRectangle().Height(), max + 10);

    // Missing values read as 0 and a missing section changes nothing.
    BoxedProcessor q("TenLetters", 1, 1);
    q.VisualRepresentation().SetImmediateCanvas(&measure);
    Load(q.VisualRepresentation(),
         "<?xml version=\"1.0\"?><Archive Name=\"x\"><VisualRepresentationOfProcessor>"
         "</VisualRepresentationOfProcessor></Archive>");
    // An empty section reads every value as 0: location (0, 0), not resizable, so natural size
    // there.
    EXPECT_EQ(Str(q.VisualRepresentation().ContainerRectangle()), "0 0 90 43");
    Load(q.VisualRepresentation(), "<?xml version=\"1.0\"?><Archive Name=\"x\"></Archive>");
    EXPECT_EQ(Str(q.VisualRepresentation().ContainerRectangle()), "0 0 90 43");
}

TEST_F(ProcessorBoxTest, HugeCaptionCannotOverflow) {
    BoxedProcessor p("x", 1, 1);
    // 400000 × 6 is far past kMaxExtent, so the measured width is clamped to it and the container
    // is that plus the 30 of ports and margins.
    p.VisualRepresentation().SetCaption(std::string(400000, 'w').c_str());  // 2.4 million wide
    Zel::VisualRepresentationOfProcessor& box = LaidOut(p);
    ASSERT_TRUE(box.IsReadyToDraw());
    EXPECT_EQ(box.ContainerRectangle().Width(), Zel::VisualRepresentationOfProcessor::kMaxExtent + 30);
    box.MoveTo(100, 100);
    // The view starts at 100 + 10, so x 115 falls just inside it, and y 120 is below the strip,
    // which ends at 100 + 13.
    EXPECT_EQ(box.QueryPoint(110 + 5, 120).AreaTypeAtPoint, 1);
}

}  // namespace
