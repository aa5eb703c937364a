// The pipeline view's editing rules over a real Zel::Pipeline, without a
// window: drag actions by hit kind, the link rules, context menus, hover
// texts, which edits count a change, and every edit refused while the
// pipeline runs (it runs on threads).
// zel-test-labels: threads
#include "TamsoPipelineEditor.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Pipeline.h"
#include "Port.h"
#include "Processor.h"
#include "RecordingCanvas.h"
#include "TamsoImmediateCanvas.h"

namespace {

// A minimal processor whose port counts, configurability and resizability each test chooses.
// ConfigureSelf counts its calls, so a test can see that a configuration reached the processor
// itself.
class Box : public Zel::Processor {
public:
    Box(const char* name, unsigned in, unsigned out, bool configurable = false, bool resizable = false)
        : m_bConfigurable(configurable) {
        Name() = name;
        LibraryName() = "EditorTest";  // the pipeline deletes it
        Create(in, out, true);
        VisualRepresentation().Setup(this, resizable);
    }
    // The copy keeps only the name and the port counts; it takes the constructor's defaults and so
    // is neither configurable nor resizable.
    Zel::Processor* New() override { return new Box(Name().c_str(), NumberOfInput(), NumberOfOutput()); }
    bool ProcessCode() override { return true; }
    bool IsConfigurable() override { return m_bConfigurable; }
    // Counts the call and then reports success, because configured is at least 1 after the
    // increment. MenuChoicesActAndCountChanges reads the counter to see that the configuration ran
    // exactly once.
    bool ConfigureSelf() override { return ++configured > 0; }
    int configured = 0;

private:
    bool m_bConfigurable;
};

// Records every host call instead of acting on it: counters for changes, redraws, removals and
// link configurations, the cursor stack as a vector, the last status text and the inspected
// processor. ConfigureProcessor is left to the base host, so a processor's configuration goes
// through its implementation rather than a counter here.
class RecordingHost : public TamsoEditorHost {
public:
    void ChangeDone() override { ++changes; }
    void Redraw() override { ++redraws; }
    void PushCursor(TamsoCursor cursor) override { cursors.push_back(cursor); }
    // An unbalanced pop on an empty stack is ignored, so a test can check cursors.empty() after a
    // mouse up without the vector underflowing.
    void PopCursor() override {
        if (!cursors.empty()) cursors.pop_back();
    }
    void ShowStatus(const std::string& text) override { status = text; }
    void InspectProcessor(Zel::Processor* processor) override { inspected = processor; }
    // Forgets the inspected processor only when it is the one going, as the editor's host contract
    // asks; the removal test checks that inspected becomes null.
    void ProcessorGoing(Zel::Processor* processor) override {
        if (inspected == processor) inspected = nullptr;
        ++going;
    }
    // No dialog is shown: the call is counted and reported as a possible change, so a link
    // configuration always counts.
    bool ConfigureLink(Zel::Link*) override { return ++linksConfigured > 0; }

    int changes = 0, redraws = 0, going = 0, linksConfigured = 0;
    std::vector<TamsoCursor> cursors;
    // The non-empty start value tells a hover that set "" apart from no ShowStatus call at all.
    std::string status = "unset";
    Zel::Processor* inspected = nullptr;
};

// Integer midpoint, truncated by the division: a rectangle from (10, 20) to (31, 41) gives (20,
// 30). The helpers below aim at this point so that each hit lands inside the part being tested.
Adt::Point<int> Middle(const Adt::Rectangle<int>& r) {
    return Adt::Point<int>((r.TopLeft().x + r.BottomRight().x) / 2, (r.TopLeft().y + r.BottomRight().y) / 2);
}

// A source at (100, 100) linked to a filter at (300, 100); a free sink
// (two inputs, resizable) at (100, 300) and a configurable two-output
// splitter at (300, 300).
class EditorTest : public ::testing::Test {
protected:
    // The editor gets the pipeline and canvas before any processor is added. The only link at the
    // start joins source output 0 to filter input 0. This leaves filter's input linked, the sink's
    // two inputs free and the splitter's three ports free for the link and menu cases.
    void SetUp() override {
        pipeline.SetPollIntervals(5, 5);
        editor.setPipeline(&pipeline, &canvas);
        pipeline.VisualRepresentation().Setup(&pipeline, &canvas);
        source = Place(new Box("Source", 0, 1), 100, 100);
        filter = Place(new Box("Filter", 1, 1), 300, 100);
        sink = Place(new Box("Sink & Co", 2, 0, false, true), 100, 300);
        splitter = Place(new Box("Splitter", 1, 2, true), 300, 300);
        link = pipeline.AddLink(source->OutputPortNumber(0), filter->InputPortNumber(0), true);
        ASSERT_NE(link, nullptr);
    }
    // A test that ran the pipeline and failed before stopping it still has it stopped here, before
    // the fixture's members are destroyed.
    void TearDown() override {
        if (pipeline.IsRunning()) pipeline.Stop();
    }

    // Gives the box the immediate canvas and calculates its drawing before moving it and handing
    // it to the pipeline, so that the rectangles the helpers read exist at the placed position.
    Box* Place(Box* box, int x, int y) {
        box->VisualRepresentation().SetImmediateCanvas(&canvas);
        box->VisualRepresentation().CalculateDrawing(nullptr);
        box->VisualRepresentation().MoveTo(x, y);
        pipeline.AddProcessor(box, true);
        return box;
    }
    // Each helper returns the middle of one part of a box: the caption, input or output port n, or
    // the resize handle.
    Adt::Point<int> Caption(Box* box) { return Middle(box->VisualRepresentation().NameTextRectangle()); }
    Adt::Point<int> In(Box* box, unsigned n) { return Middle(box->VisualRepresentation().RectangleOfInputPort(n)); }
    Adt::Point<int> Out(Box* box, unsigned n) { return Middle(box->VisualRepresentation().RectangleOfOutputPort(n)); }
    Adt::Point<int> Handle(Box* box) { return Middle(box->VisualRepresentation().ResizeHandleRectangle()); }
    // The midpoint of the straight line between the link's ends; the cases expect the pointer
    // there to hit the link.
    Adt::Point<int> OnLink() {
        Zel::VisualRepresentationOfLink::Ends ends;
        EXPECT_TRUE(link->VisualRepresentation().FindEnds(ends));
        return Adt::Point<int>((ends.source.x + ends.sink.x) / 2, (ends.source.y + ends.sink.y) / 2);
    }
    // Exactly two drag steps (halfway, then the target) between down and up, so a move made with
    // this helper counts two changes.
    void Drag(Adt::Point<int> from, Adt::Point<int> to) {
        editor.MouseDown(from.x, from.y);
        editor.MouseDragged((from.x + to.x) / 2, (from.y + to.y) / 2);
        editor.MouseDragged(to.x, to.y);
        editor.MouseUp(to.x, to.y);
    }
    // Every port gets a link so that IsComplete holds: filter to sink input 0, splitter output 0
    // to sink input 1, a new feeder into the splitter, and splitter output 1 into a new drain.
    // That makes six processors.
    void Run() {
        // Complete the pipeline and start it.
        ASSERT_NE(pipeline.AddLink(filter->OutputPortNumber(0), sink->InputPortNumber(0), true), nullptr);
        ASSERT_NE(pipeline.AddLink(splitter->OutputPortNumber(0), sink->InputPortNumber(1), true), nullptr);
        auto* feeder = Place(new Box("Feeder", 0, 1), 500, 300);
        auto* drain = Place(new Box("Drain", 1, 0), 500, 100);
        ASSERT_NE(pipeline.AddLink(feeder->OutputPortNumber(0), splitter->InputPortNumber(0), true), nullptr);
        ASSERT_NE(pipeline.AddLink(splitter->OutputPortNumber(1), drain->InputPortNumber(0), true), nullptr);
        ASSERT_TRUE(pipeline.IsComplete());
        ASSERT_TRUE(pipeline.Run(false));
    }

    // Declaration order matters. The canvas outlives the pipeline whose boxes point at it, and the
    // host is built before the editor that binds a reference to it; members are destroyed in
    // reverse order, so the editor goes first.
    TamsoImmediateCanvas canvas;
    Zel::Pipeline pipeline;
    RecordingHost host;
    TamsoPipelineEditor editor{host};
    Box *source = nullptr, *filter = nullptr, *sink = nullptr, *splitter = nullptr;
    Zel::Link* link = nullptr;
};

}  // namespace

// Each case presses and releases at one point and checks the answer between the two. The linked
// port and the link still give a valid answer with eNone, while empty space gives an invalid one.
// Only a move and a resize push a cursor.
TEST_F(EditorTest, TheHitKindDecidesTheDragAction) {
    struct Case {
        const char* what;
        Adt::Point<int> at;
        bool valid;
        int action;
        std::vector<TamsoCursor> cursors;
    };
    const std::vector<Case> cases = {
        {"box caption", Caption(filter), true, TamsoPipelineEditor::eMove, {TamsoCursor::eClosedHand}},
        {"free input port", In(sink, 1), true, TamsoPipelineEditor::eLink, {}},
        {"free output port", Out(splitter, 1), true, TamsoPipelineEditor::eLink, {}},
        {"linked output port", Out(source, 0), true, TamsoPipelineEditor::eNone, {}},
        {"resize handle", Handle(sink), true, TamsoPipelineEditor::eResize, {TamsoCursor::eResizeLeftRight}},
        {"link", OnLink(), true, TamsoPipelineEditor::eNone, {}},
        {"empty space", Adt::Point<int>(700, 700), false, TamsoPipelineEditor::eNone, {}},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty cursor record, so the expected list holds just what this
        // MouseDown pushed.
        host.cursors.clear();
        editor.MouseDown(c.at.x, c.at.y);
        EXPECT_EQ(editor.currentPointQueryAnswer().IsValid(), c.valid) << c.what;
        EXPECT_EQ(editor.currentPointQueryAnswer().ActionAtPoint, c.action) << c.what;
        EXPECT_EQ(host.cursors, c.cursors) << c.what;
        // The release ends the case's drag state, so the next MouseDown starts fresh; it must pop
        // whatever the press pushed.
        editor.MouseUp(c.at.x, c.at.y);
        EXPECT_TRUE(host.cursors.empty()) << c.what << ": mouse up pops";
    }
    // Pressing and releasing without a drag never counts a change, whatever was hit.
    EXPECT_EQ(host.changes, 0);
}

// The cases share one pipeline and run in order. The refused ones come first, while sink input 0
// is still free. Then output to input links filter to sink input 0, and input to output links sink
// input 1 to splitter output 1.
TEST_F(EditorTest, LinksJoinFreePortsOfTwoProcessorsEitherWay) {
    struct Case {
        const char* what;
        Adt::Point<int> from, to;
        bool made;
    };
    const std::vector<Case> cases = {
        {"same processor", Out(splitter, 0), In(splitter, 0), false},
        {"two outputs", Out(splitter, 0), Out(filter, 0), false},
        {"two inputs", In(sink, 0), In(splitter, 0), false},
        {"onto a linked port", Out(splitter, 0), In(filter, 0), false},
        {"into empty space", Out(splitter, 0), Adt::Point<int>(700, 700), false},
        {"output to input", Out(filter, 0), In(sink, 0), true},
        {"input to output", In(sink, 1), Out(splitter, 1), true},
    };
    for (const Case& c : cases) {
        // Counts are taken per case, so each case is checked only for the link and change its own
        // drag made.
        const unsigned links = pipeline.NumberOfLink();
        const int changes = host.changes;
        Drag(c.from, c.to);
        EXPECT_EQ(pipeline.NumberOfLink(), links + (c.made ? 1 : 0)) << c.what;
        EXPECT_EQ(host.changes, changes + (c.made ? 1 : 0)) << c.what << ": only a made link counts";
        // Whatever the outcome, the release leaves no drag action and no pushed cursor.
        EXPECT_EQ(editor.currentPointQueryAnswer().ActionAtPoint, TamsoPipelineEditor::eNone) << c.what;
        EXPECT_TRUE(host.cursors.empty()) << c.what;
    }
    // The new links have the defaults, whichever way they were drawn.
    Zel::Link* made = sink->InputPortNumber(1)->AttachedLink();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Source(), splitter->OutputPortNumber(1));
    EXPECT_EQ(made->GetLimit(), Zel::DefaultLinkMaxSize());
    EXPECT_EQ(made->GetTimeOut(), Zel::DefaultLinkIoTimeOut());
}

// Starts on a free output and hovers over a free input of another processor. The pointing hand is
// pushed once, however many drag steps stay over that port, and it is popped when the pointer
// leaves.
TEST_F(EditorTest, ALinkDragShowsItsLineAndTheHandOnlyOverATakingPort) {
    const Adt::Point<int> from = Out(splitter, 1), over = In(sink, 0);
    editor.MouseDown(from.x, from.y);
    EXPECT_TRUE(editor.IsDrawingLink());
    editor.MouseDragged(over.x, over.y);
    editor.MouseDragged(over.x, over.y);  // still one push
    EXPECT_EQ(host.cursors, std::vector<TamsoCursor>{TamsoCursor::ePointingHand});
    editor.MouseDragged(700, 700);
    EXPECT_TRUE(host.cursors.empty());
    // The overlay is drawn while the link is still being dragged. The log must hold the expected
    // colour entry and a spline starting at the grabbed port's middle.
    ZelTest::RecordingCanvas overlay;
    editor.DrawOverlay(&overlay);
    EXPECT_NE(overlay.Log().find("SetDrawColor 0 0 0 1\n"), std::string::npos) << overlay.Log();
    EXPECT_NE(overlay.Log().find("Draw4PointsSpline " + std::to_string(from.x) + " " + std::to_string(from.y)),
              std::string::npos)
        << overlay.Log();
    // Releasing over empty space makes no link and ends the link drawing.
    editor.MouseUp(700, 700);
    EXPECT_FALSE(editor.IsDrawingLink());
}

// The caption drag moves the top-left by exactly (40, 25) and counts one change per drag step. A
// drag 1000 up and left then stops the box at the origin.
TEST_F(EditorTest, MovingAndResizingCountChangesAndKeepTheNaturalSize) {
    Zel::VisualRepresentationOfProcessor& box = sink->VisualRepresentation();
    const Adt::Rectangle<int> natural = box.ContainerRectangle();
    const Adt::Point<int> grab = Caption(sink);
    Drag(grab, Adt::Point<int>(grab.x + 40, grab.y + 25));
    EXPECT_EQ(box.ContainerRectangle().TopLeft().x, natural.TopLeft().x + 40);
    EXPECT_EQ(box.ContainerRectangle().TopLeft().y, natural.TopLeft().y + 25);
    EXPECT_EQ(host.changes, 2);  // one per drag step
    // Never past the origin: the box stops at 0.
    const Adt::Point<int> again = Caption(sink);
    Drag(again, Adt::Point<int>(again.x - 1000, again.y - 1000));
    EXPECT_EQ(box.ContainerRectangle().TopLeft().x, 0);
    EXPECT_EQ(box.ContainerRectangle().TopLeft().y, 0);

    // A resize below the natural size keeps it (without the view area a
    // resizable box starts with); a larger one takes.
    const Adt::Point<int> corner = box.ContainerRectangle().TopLeft();
    const int width = box.ContainerRectangle().Width(), height = box.ContainerRectangle().Height();
    Drag(Handle(sink), Adt::Point<int>(corner.x + 5, corner.y + 5));
    EXPECT_EQ(box.ContainerRectangle().Width(), width);
    EXPECT_EQ(box.ContainerRectangle().Height(), height - 50);
    Drag(Handle(sink), Adt::Point<int>(corner.x + width + 60, corner.y + height + 40));
    EXPECT_EQ(box.ContainerRectangle().Width(), width + 60);
    EXPECT_EQ(box.ContainerRectangle().TopLeft().x, corner.x);
    EXPECT_TRUE(host.cursors.empty());
}

// A processor's menu starts with the configuration entry only when it is configurable, and ends
// with Remove All Links only when it has links. The splitter has none at setup. Titles use "Id=="
// for processors but "Id " for ports and links.
TEST_F(EditorTest, ContextMenusFollowTheHitKindLinksAndConfigurability) {
    struct Case {
        const char* what;
        Adt::Point<int> at;
        std::string title;
        std::vector<int> entries;  // empty: the view's own menu
    };
    const std::string f = std::to_string(filter->Id()), s = std::to_string(splitter->Id()),
                      o = std::to_string(source->Id());
    const std::vector<Case> cases = {
        {"linked processor", Caption(filter), "Filter(Id==" + f + ")",
         {idMenuFlipProcessorIoPort, idMenuShowProcessorInfoDialog, idMenuSeparator, idMenuRemoveProcessor,
          idMenuRemoveAllLinks}},
        {"configurable processor", Caption(splitter), "Splitter(Id==" + s + ")",
         {idMenuShowProcessorConfigDialog, idMenuFlipProcessorIoPort, idMenuShowProcessorInfoDialog, idMenuSeparator,
          idMenuRemoveProcessor}},
        {"linked input port", In(filter, 0), "InputPort(Id 0) Of Filter(Id " + f + ")",
         {idMenuConfigLinkOnInputPort, idMenuRemoveLinkOnInputPort}},
        {"linked output port", Out(source, 0), "OutputPort(Id 0) Of Source(Id " + o + ")",
         {idMenuConfigLinkOnInputPort, idMenuRemoveLinkOnOutputPort}},
        {"link", OnLink(), "Link(Id " + std::to_string(link->Id()) + ")", {idMenuShowLinkConfigDialog, idMenuRemoveLink}},
        {"free port", In(sink, 0), "", {}},
        {"resize handle", Handle(sink), "", {}},
        {"empty space", Adt::Point<int>(700, 700), "", {}},
    };
    for (const Case& c : cases) {
        const TamsoContextMenu menu = editor.MenuForPoint(c.at.x, c.at.y);
        // An empty entry list must go with useViewMenu; free ports, the handle and empty space
        // give exactly that.
        EXPECT_EQ(menu.useViewMenu, c.entries.empty()) << c.what;
        EXPECT_EQ(menu.title, c.title) << c.what;
        EXPECT_EQ(menu.entries, c.entries) << c.what;
    }
    // A few ids are checked against their fixed titles, including idMenuPipelineRun, which no menu
    // offers here.
    EXPECT_STREQ(TamsoContextMenuTitle(idMenuConfigLinkOnInputPort), "Config Link Attached with this InputPort");
    EXPECT_STREQ(TamsoContextMenuTitle(idMenuRemoveAllLinks), "Remove All Connected Link(s) from this Processor");
    EXPECT_STREQ(TamsoContextMenuTitle(idMenuPipelineRun), "Run This Pipeline");
}

// Each point's hover text goes to the status line, and empty space gives "". The sink's name shows
// its ampersand as it stands.
TEST_F(EditorTest, HoverTextsNameWhatLiesUnderThePointer) {
    const std::string k = std::to_string(sink->Id());
    const std::vector<std::pair<Adt::Point<int>, std::string>> cases = {
        {Caption(filter), "Processor Filter  Id == " + std::to_string(filter->Id())},
        {In(sink, 1), "InputPort(Id == 1) Of Processor Sink & Co(Id == " + k + ")"},
        {Out(splitter, 1), "OutputPort(Id == 1) Of Processor Splitter(Id == " + std::to_string(splitter->Id()) + ")"},
        {Handle(sink), "ResizeHandle of Sink & Co(Id == " + k + ")"},
        {OnLink(), "Link Id " + std::to_string(link->Id())},
        {Adt::Point<int>(700, 700), ""},
    };
    for (const auto& c : cases) {
        editor.MouseMoved(c.first.x, c.first.y, true);
        EXPECT_EQ(host.status, c.second);
        // Hover never stacks cursors: at most the one pushed for the current point is left.
        EXPECT_LE(host.cursors.size(), 1u) << c.second;
    }
    // Crosshair only on a free port.
    editor.MouseMoved(In(sink, 1).x, In(sink, 1).y, true);
    EXPECT_EQ(host.cursors, std::vector<TamsoCursor>{TamsoCursor::eCrosshair});
    editor.MouseMoved(In(filter, 0).x, In(filter, 0).y, true);
    EXPECT_TRUE(host.cursors.empty());
    // Outside the view's bounds nothing is said.
    host.status = "unchanged";
    editor.MouseMoved(Caption(filter).x, Caption(filter).y, false);
    EXPECT_EQ(host.status, "unchanged");
}

// All points are computed when the vector is built, before any step changes the pipeline.
// Inspecting and running count nothing; the other choices count one each. Remove All Links on the
// filter takes the only link, leaving none.
TEST_F(EditorTest, MenuChoicesActAndCountChanges) {
    struct Step {
        const char* what;
        Adt::Point<int> at;
        int id;
        int changes;
    };
    // Each step opens the menu at a point, then chooses.
    const std::vector<Step> steps = {
        {"configure a processor", Caption(splitter), idMenuShowProcessorConfigDialog, 1},
        {"configure a link", OnLink(), idMenuShowLinkConfigDialog, 1},
        {"mirror the ports", Caption(filter), idMenuFlipProcessorIoPort, 1},
        {"inspect", Caption(filter), idMenuShowProcessorInfoDialog, 0},
        {"run (offered by no menu)", Caption(filter), idMenuPipelineRun, 0},
        {"remove all links", Caption(filter), idMenuRemoveAllLinks, 1},
    };
    for (const Step& s : steps) {
        const int before = host.changes;
        // A choice acts on the selection made by opening the menu, so each step must first open a
        // real menu at its point.
        ASSERT_FALSE(editor.MenuForPoint(s.at.x, s.at.y).useViewMenu) << s.what;
        editor.handleContextMenu(s.id);
        EXPECT_EQ(host.changes, before + s.changes) << s.what;
        EXPECT_FALSE(editor.currentPointQueryAnswer().IsValid()) << s.what << ": the choice resets the selection";
    }
    EXPECT_EQ(splitter->configured, 1);
    EXPECT_EQ(host.linksConfigured, 1);
    EXPECT_TRUE(filter->VisualRepresentation().IsIoPortFlipped());
    EXPECT_EQ(host.inspected, filter);
    EXPECT_EQ(pipeline.NumberOfLink(), 0u);

    // Removing the inspected processor makes the inspector forget it.
    ASSERT_FALSE(editor.MenuForPoint(Caption(filter).x, Caption(filter).y).useViewMenu);
    // The filter is the inspected processor, so removing it must reach ProcessorGoing. Three of
    // the four setup processors remain.
    editor.handleContextMenu(idMenuRemoveProcessor);
    EXPECT_EQ(host.inspected, nullptr);
    EXPECT_EQ(pipeline.NumberOfProcessor(), 3u);
    EXPECT_FALSE(editor.deleteCurrentlySelectedProcessor());  // nothing selected any more
}

// A click on the caption selects the sink. The overlay is then only the focus ring, inset by
// kFocusRingInset with corner radius kFocusRingRadius: a box from (100, 300) to (180, 350) gives a
// ring from (94, 294) to (186, 356), radius 5.
TEST_F(EditorTest, DeleteTakesTheSelectionAndAGoneSelectionIsForgotten) {
    editor.MouseDown(Caption(sink).x, Caption(sink).y);
    editor.MouseUp(Caption(sink).x, Caption(sink).y);
    EXPECT_EQ(editor.SelectedProcessor(), sink);
    ZelTest::RecordingCanvas overlay;
    editor.DrawOverlay(&overlay);
    const Adt::Rectangle<int>& box = sink->VisualRepresentation().ContainerRectangle();
    const std::string ring = "DrawFrameRoundedRectangle " + std::to_string(box.TopLeft().x - 6) + " " +
                             std::to_string(box.TopLeft().y - 6) + " " + std::to_string(box.BottomRight().x + 6) +
                             " " + std::to_string(box.BottomRight().y + 6) + " 5";
    EXPECT_EQ(overlay.Log(), "SetDrawColor 0 0 255 3\n" + ring + "\n");

    // Deleting tells the host the processor is going, counts one change and clears the selection.
    ASSERT_TRUE(editor.deleteCurrentlySelectedProcessor());
    EXPECT_EQ(host.going, 1);
    EXPECT_EQ(host.changes, 1);
    EXPECT_EQ(editor.SelectedProcessor(), nullptr);

    // Somebody else removes the selected processor: it is not used.
    editor.MouseDown(Caption(filter).x, Caption(filter).y);
    pipeline.RemoveProcessor(filter);
    EXPECT_EQ(editor.SelectedProcessor(), nullptr);
    editor.MouseDragged(10, 10);
    EXPECT_FALSE(editor.deleteCurrentlySelectedProcessor());
    overlay.Clear();
    editor.DrawOverlay(&overlay);
    EXPECT_EQ(overlay.Log(), "");
}

// A palette text names a library and a processor; the box is centred on the drop point. For
// example, a box 80 by 40 dropped at (400, 500) gets its top-left at (360, 480).
TEST_F(EditorTest, DropsMakeProcessorsCentredOnThePointAndOnlyThenCount) {
    EXPECT_EQ(editor.DropDescription("SeedProcessors TerminalCounter", 400, 500), 1);
    EXPECT_EQ(host.changes, 1);
    Zel::Processor* made = pipeline.Processors().back();
    EXPECT_EQ(made->Name(), "TerminalCounter");
    const Adt::Rectangle<int>& box = made->VisualRepresentation().ContainerRectangle();
    EXPECT_EQ(box.TopLeft().x, 400 - box.Width() / 2);
    EXPECT_EQ(box.TopLeft().y, 500 - box.Height() / 2);

    // An unknown processor, an unknown library, an empty text or a library alone each make
    // nothing. A file no reader takes makes nothing either. None of them counts, so four setup
    // processors plus the one made leave five.
    for (const char* text : {"SeedProcessors NoSuchThing", "NoLibrary TerminalCounter", "", "SeedProcessors"})
        EXPECT_EQ(editor.DropDescription(text, 10, 10), 0) << text;
    std::vector<std::string> none = {"/tmp/notes.txt"};
    EXPECT_EQ(editor.DropFiles(none, 10, 10), 0);
    EXPECT_EQ(host.changes, 1) << "a drop that makes nothing counts nothing";
    EXPECT_EQ(pipeline.NumberOfProcessor(), 5u);
}

// Once running, every edit path is tried: move, resize, menu, remove, delete, drop and add. None
// changes processors, links, geometry or the count, and no configuration runs. Hover still sets
// the status, and editing works again after Stop.
TEST_F(EditorTest, WhileRunningEveryEditIsRefusedButHoverWorks) {
    Run();
    const unsigned processors = pipeline.NumberOfProcessor(), links = pipeline.NumberOfLink();
    const Adt::Rectangle<int> before = filter->VisualRepresentation().ContainerRectangle();
    Drag(Caption(filter), Adt::Point<int>(600, 600));
    Drag(Handle(sink), Adt::Point<int>(900, 900));
    // A running pipeline offers only the view's menu, so the remove choice that follows has no
    // processor to act on.
    EXPECT_TRUE(editor.MenuForPoint(Caption(filter).x, Caption(filter).y).useViewMenu);
    editor.handleContextMenu(idMenuRemoveProcessor);
    EXPECT_FALSE(editor.deleteCurrentlySelectedProcessor());
    EXPECT_EQ(editor.DropDescription("SeedProcessors TerminalCounter", 10, 10), 0);
    // The refused processor belongs to no pipeline; the header says addProcessor deletes it in
    // that case.
    EXPECT_FALSE(editor.addProcessor(new Box("Late", 1, 1), 10, 10));

    EXPECT_EQ(pipeline.NumberOfProcessor(), processors);
    EXPECT_EQ(pipeline.NumberOfLink(), links);
    EXPECT_EQ(filter->VisualRepresentation().ContainerRectangle().TopLeft().x, before.TopLeft().x);
    EXPECT_EQ(host.changes, 0);
    EXPECT_EQ(splitter->configured, 0);

    editor.MouseMoved(Caption(filter).x, Caption(filter).y, true);
    EXPECT_EQ(host.status, "Processor Filter  Id == " + std::to_string(filter->Id()));
    ASSERT_TRUE(pipeline.Stop());
    Drag(Caption(filter), Adt::Point<int>(Caption(filter).x + 10, Caption(filter).y));
    EXPECT_GT(host.changes, 0) << "stopped: editing again";
}
