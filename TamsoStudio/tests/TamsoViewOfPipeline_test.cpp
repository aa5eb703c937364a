// The pipeline view and the palette in real windows, driven by real X
// input through xdotool: a palette drag makes the processor at the drop
// point (none from empty space), a port-to-port link, a resize below the
// natural size, the focus ring, three files dropped from another program,
// the context menu with the inspector, and what the screen shows: linked
// ports in their colours, a box reconfigured from the inspector, port
// labels whole while counters paint and captions clear of the frame.
#include "TamsoViewOfPipeline.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "Executable.h"
#include "GuiTestSupport.h"
#include "Pipeline.h"
#include "Port.h"
#include "Processor.h"
#include "ProcessorDescription.h"
#include "System.h"
#include "TamsoControllerOfInspectorPanel.h"
#include "TamsoFontMetrics.h"
#include "TamsoViewOfLibrary.h"
#include "TemporaryHome.h"

namespace {

// Integer midpoint of a rectangle's two corners, rounded toward zero: corners (10, 20) and (15,
// 31) give (12, 25). The tests use it as the point to press on a caption, a port or a resize
// handle.
Adt::Point<int> Middle(const Adt::Rectangle<int>& r) {
    return Adt::Point<int>((r.TopLeft().x + r.BottomRight().x) / 2, (r.TopLeft().y + r.BottomRight().y) / 2);
}

// Short form of std::to_string, so the word lists passed to xdotool stay readable.
std::string Number(int n) {
    return std::to_string(n);
}

// A processor whose configuration grows an output port and a longer caption.
class ReshapingProcessor : public Zel::Processor {
public:
    // Starts with the ports that Create gives it. ConfigureSelf adds one more output later, so a
    // test can see the box reshape after configuring.
    ReshapingProcessor() {
        Name() = "Reshaper";
        LibraryName() = "TamsoViewOfPipeline_test";  // its pipeline deletes it, as a plug-in's
        Create(1, 1, true);
    }
    // Reporting configurable is what lets the inspector enable its Config button for this
    // processor; the redraw test asserts that button is enabled before clicking it.
    bool IsConfigurable() override { return true; }
    // Each call adds one output port and sets a longer caption, so the box must grow wider. The
    // test waits for NumberOfOutput() to reach 2 as its sign that the Config click ran this.
    bool ConfigureSelf() override {
        AddOutputPort(1);
        VisualRepresentation().SetCaption("Reshaped by its dialog");
        return true;
    }
    // Does no work and reports success; the tests only draw and configure this processor, they
    // never run it.
    bool ProcessCode() override { return true; }
};

// Packs a pixel into 0xRRGGBB, so the orange (255, 144, 0) becomes 0xFF9000. There is no bounds
// check: the point must lie inside the image.
unsigned long Rgb(const wxImage& image, const wxPoint& at) {
    return (image.GetRed(at.x, at.y) << 16) | (image.GetGreen(at.x, at.y) << 8) | image.GetBlue(at.x, at.y);
}

// An exact match with no tolerance. Each channel is widened to unsigned long before shifting, so
// the green link colour (0, 180, 80) compares as 0x00B450.
bool SameColour(const wxImage& image, const wxPoint& at, unsigned char r, unsigned char g, unsigned char b) {
    return Rgb(image, at) == ((unsigned long)r << 16 | (unsigned long)g << 8 | b);
}

// Only builds the text for failure messages, such as "(0, 180, 80) at 412,230".
std::string ColourAt(const wxImage& image, const wxPoint& at) {
    return "(" + std::to_string(image.GetRed(at.x, at.y)) + ", " + std::to_string(image.GetGreen(at.x, at.y)) + ", " +
           std::to_string(image.GetBlue(at.x, at.y)) + ") at " + std::to_string(at.x) + "," + std::to_string(at.y);
}

// The part of a screenshot, as text, for comparing two of them.
std::string Pixels(const wxImage& image, const wxRect& area) {
    // Three bytes per pixel, row by row, with the right and bottom edges included (GetRight is x +
    // width - 1), so a 2 x 2 area gives 12 characters. Two crops of the same area compare equal
    // only when every pixel matches.
    std::string out;
    for (int y = area.GetTop(); y <= area.GetBottom(); ++y)
        for (int x = area.GetLeft(); x <= area.GetRight(); ++x)
            out += {char(image.GetRed(x, y)), char(image.GetGreen(x, y)), char(image.GetBlue(x, y))};
    return out;
}

// Two top-level frames placed side by side: the palette at (0, 0), 260 x 700, and the document at
// (300, 0), 800 x 600. They do not overlap, so xdotool can press on one and release on the other.
// Every pointer position is computed from the windows' real screen coordinates.
class PipelineWindowTest : public ::testing::Test {
protected:
    // The plug-in is opened once for the whole suite, before any fixture. The dropped-file test
    // relies on its readers.
    static void SetUpTestSuite() {
        // The file readers live in the Nestova plug-in.
        ASSERT_TRUE(Zel::MainSystem()->LibraryRoster()->OpenLibrary(ZEL_NESTOVA_PATH));
    }
    // The roster as the suite found it, so a repeated run opens it again.
    static void TearDownTestSuite() { Zel::MainSystem()->LibraryRoster()->RemoveAll(); }

    // The view is given its pipeline before the frames show. librarySelected(0) makes the palette
    // list library 0, the same library DropFromPalette searches. The wait below lasts until both
    // windows are mapped and the view is wider than 400 pixels, because ClientToScreen answers
    // only make sense once the windows have been placed.
    void SetUp() override {
        paletteFrame = new wxFrame(nullptr, wxID_ANY, "Palette", wxPoint(0, 0), wxSize(260, 700));
        palette = new TamsoViewOfLibrary(paletteFrame);
        auto* paletteSizer = new wxBoxSizer(wxVERTICAL);
        paletteSizer->Add(palette, 1, wxEXPAND);
        paletteFrame->SetSizer(paletteSizer);
        documentFrame = new wxFrame(nullptr, wxID_ANY, "Pipeline", wxPoint(300, 0), wxSize(800, 600));
        documentFrame->CreateStatusBar();
        view = new TamsoViewOfPipeline(documentFrame);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(view, 1, wxEXPAND);
        documentFrame->SetSizer(sizer);
        pipeline = Zel::MainSystem()->NewPipeline();
        view->setPipeline(pipeline);
        paletteFrame->Show();
        documentFrame->Show();
        palette->librarySelected(0);
        ASSERT_TRUE(TamsoTest::PumpUntil([&] {
            return view->IsShownOnScreen() && palette->IsShownOnScreen() && view->GetClientSize().x > 400;
        }));
        // One more pump lets the first paint finish before any test takes a screenshot or starts a
        // drag.
        TamsoTest::Pump(200);
    }

    // The view lets go of the pipeline before anything is deleted. Destroy on a top-level frame is
    // deferred, so the pump lets the frames actually go away before DeletePipeline removes what
    // they drew.
    void TearDown() override {
        view->setPipeline(nullptr);
        documentFrame->Destroy();
        paletteFrame->Destroy();
        TamsoTest::Pump(50);
        Zel::MainSystem()->DeletePipeline(pipeline);
    }

    // Client coordinates to screen coordinates, with no zoom or scroll applied. Tests that pass
    // pipeline points here rely on the view being at 100 % and unscrolled; OnScreen is for the
    // other cases.
    static wxPoint Screen(wxWindow* window, int x, int y) { return window->ClientToScreen(wxPoint(x, y)); }

    // One xdotool run for a whole gesture: drags and menus run nested event
    // loops, so the test must not wait between its steps.
    void Gesture(const std::vector<std::string>& words) {
        // The whole gesture runs in a single xdotool process with a 20 s limit. A non-zero exit
        // fails the test, and the ASSERT returns from Gesture early. The pump afterwards lets the
        // resulting events reach the windows.
        std::vector<std::string> command = {"xdotool"};
        command.insert(command.end(), words.begin(), words.end());
        ASSERT_EQ(TamsoTest::RunCommand(command, 20000), 0);
        TamsoTest::Pump(200);
    }

public:
    // Public, so the free helper DragFromHelper can drag into the view; MouseDrag itself stays
    // protected.
    void MouseDragTo(const wxPoint& from, const wxPoint& to) { MouseDrag(from, to); }
    TamsoViewOfPipeline* View() const { return view; }
    // Screen point of a pipeline point at the view's scale and scroll.
    wxPoint OnScreen(const Adt::Point<int>& p) const {
        // Zoom first, then scroll, then client to screen, with zoomed values truncated to whole
        // pixels: the pipeline point (100, 50) at scale 2 is the unscrolled client point (200,
        // 100).
        return view->ClientToScreen(view->CalcScrolledPosition(
            wxPoint(static_cast<int>(p.x * view->scale()), static_cast<int>(p.y * view->scale()))));
    }

protected:
    // Press at a screen point, move there in steps, release.
    void MouseDrag(const wxPoint& from, const wxPoint& to) {
        // DragWords yields the press, the stepped moves and the release as one word list, so
        // Gesture runs them without the test pausing in between.
        Gesture(TamsoTest::DragWords(from.x, from.y, to.x, to.y));
    }

    // Saves the shot under the given name and also returns it, so one capture serves both the file
    // and the pixel checks.
    static wxImage Screenshot(const std::string& name) { return TamsoTest::Screenshot(name); }

    // Drags the seed library's processor of that name from the palette to
    // the view point (x, y); the processor made.
    Zel::Processor* DropFromPalette(const std::string& name, int x, int y) {
        // Looks in library 0's factory for the first prototype with exactly that name. It presses
        // on the middle of that prototype's caption rectangle, taken as palette client
        // coordinates, and waits up to 5 s for the pipeline to gain one processor. It then returns
        // the pipeline's last processor, or nullptr when no drop happened.
        Zel::LibraryOfProcessor* seed = Zel::MainSystem()->LibraryRoster()->Library(0);
        for (unsigned i = 0; i < seed->Factory().NumberOfProcessor(); ++i) {
            Zel::Processor* prototype = seed->Factory().ProtoTypeVectorAtIndex(i);
            if (prototype->Name() != name) continue;
            const Adt::Point<int> grip = Middle(prototype->VisualRepresentation().NameTextRectangle());
            const unsigned before = pipeline->NumberOfProcessor();
            MouseDrag(Screen(palette, grip.x, grip.y), Screen(view, x, y));
            EXPECT_TRUE(TamsoTest::PumpUntil([&] { return pipeline->NumberOfProcessor() == before + 1; }, 5000))
                << name << " not dropped";
            TamsoTest::Pump(200);
            return pipeline->NumberOfProcessor() == before + 1 ? pipeline->Processors().back() : nullptr;
        }
        ADD_FAILURE() << "no " << name << " in the palette";
        return nullptr;
    }

    // Adds the described processor through the view at a view point, with no pointer input. The
    // processor returned is whatever is now at the back of the pipeline.
    Zel::Processor* Add(const char* description, int x, int y) {
        EXPECT_TRUE(view->addProcessor(Zel::NewProcessorFromDescription(description), wxPoint(x, y)));
        TamsoTest::Pump(100);
        return pipeline->Processors().back();
    }

    // Created in SetUp and released in TearDown. The pipeline comes from the main system and goes
    // back to it through DeletePipeline.
    wxFrame* paletteFrame = nullptr;
    wxFrame* documentFrame = nullptr;
    TamsoViewOfLibrary* palette = nullptr;
    TamsoViewOfPipeline* view = nullptr;
    Zel::Pipeline* pipeline = nullptr;
};

}  // namespace

// The palette's drag text has the same "SeedProcessors <name>" form as the descriptions given to
// NewProcessorFromDescription. The drop must make a new processor rather than reuse the prototype,
// centred within one pixel of the drop point, and count as a single change.
TEST_F(PipelineWindowTest, APaletteDragMakesTheProcessorAtTheDropPoint) {
    Zel::LibraryOfProcessor* seed = Zel::MainSystem()->LibraryRoster()->Library(0);
    Zel::Processor* prototype = seed->Factory().ProtoTypeVectorAtIndex(0);
    const Adt::Point<int> grip = Middle(prototype->VisualRepresentation().NameTextRectangle());
    EXPECT_EQ(palette->DragTextAt(wxPoint(grip.x, grip.y)), "SeedProcessors " + prototype->Name());

    MouseDrag(Screen(palette, grip.x, grip.y), Screen(view, 300, 200));
    ASSERT_TRUE(TamsoTest::PumpUntil([&] { return pipeline->NumberOfProcessor() == 1; }, 5000)) << "nothing dropped";
    Zel::Processor* made = pipeline->Processors().front();
    EXPECT_EQ(made->Name(), prototype->Name());
    EXPECT_NE(made, prototype);
    const Adt::Point<int> centre = Middle(made->VisualRepresentation().ContainerRectangle());
    EXPECT_NEAR(centre.x, 300, 1);
    EXPECT_NEAR(centre.y, 200, 1);
    EXPECT_EQ(view->NumberOfChanges(), 1u);
    Screenshot("TamsoViewOfPipeline_dropped.png");

    // From the empty space left of the column nothing starts.
    MouseDrag(Screen(palette, 8, grip.y), Screen(view, 500, 400));
    // Gives any stray drop time to land before the counts are checked.
    TamsoTest::Pump(500);
    EXPECT_EQ(pipeline->NumberOfProcessor(), 1u);
    EXPECT_EQ(view->NumberOfChanges(), 1u);
}

// The link is made by dragging from the middle of the producer's output port to the middle of the
// display's input port; both ports must then report the same link.
TEST_F(PipelineWindowTest, PortsLinkBoxesResizeAndTheSelectionHasAFocusRing) {
    Zel::Processor* producer = Add("SeedProcessors CalibrateImage", 150, 150);
    Zel::Processor* display = Add("SeedProcessors TerminalDisplay", 450, 220);
    const Adt::Point<int> out = Middle(producer->VisualRepresentation().RectangleOfOutputPort(0));
    const Adt::Point<int> in = Middle(display->VisualRepresentation().RectangleOfInputPort(0));
    MouseDrag(Screen(view, out.x, out.y), Screen(view, in.x, in.y));
    ASSERT_TRUE(TamsoTest::PumpUntil([&] { return pipeline->NumberOfLink() == 1; }, 5000)) << "no link made";
    EXPECT_EQ(producer->OutputPortNumber(0)->AttachedLink(), display->InputPortNumber(0)->AttachedLink());

    // A resize towards the box's own corner keeps its natural size.
    Zel::VisualRepresentationOfProcessor& box = display->VisualRepresentation();
    const Adt::Rectangle<int> before = box.ContainerRectangle();
    const Adt::Point<int> handle = Middle(box.ResizeHandleRectangle());
    // The handle is dragged up to 4 pixels inside the box's own top-left corner. The box keeps its
    // left edge and width, and its height may not fall below 20 or shrink by more than 50 from
    // where it started.
    MouseDrag(Screen(view, handle.x, handle.y), Screen(view, before.TopLeft().x + 4, before.TopLeft().y + 4));
    EXPECT_EQ(box.ContainerRectangle().TopLeft().x, before.TopLeft().x);
    EXPECT_EQ(box.ContainerRectangle().Width(), before.Width());
    EXPECT_GT(box.ContainerRectangle().Height(), 20);
    EXPECT_GE(box.ContainerRectangle().Height(), before.Height() - 50);
    // The height left after the refused shrink becomes the baseline. Dragging the handle 80 right
    // and 90 down must add more than 60 to it.
    const int natural = box.ContainerRectangle().Height();
    // And a larger one takes.
    const Adt::Point<int> handle2 = Middle(box.ResizeHandleRectangle());
    MouseDrag(Screen(view, handle2.x, handle2.y), Screen(view, handle2.x + 80, handle2.y + 90));
    EXPECT_GT(box.ContainerRectangle().Height(), natural + 60);

    // Click the producer: the focus ring is blue.
    const Adt::Point<int> caption = Middle(producer->VisualRepresentation().NameTextRectangle());
    // A left click on the caption selects the producer. The status line names it and shows its Id,
    // with two spaces between the two parts.
    const wxPoint click = Screen(view, caption.x, caption.y);
    Gesture({"mousemove", Number(click.x), Number(click.y), "click", "1"});
    EXPECT_EQ(view->Editor().SelectedProcessor(), producer);
    EXPECT_EQ(view->StatusText(), "Processor CalibrateImage  Id == " + Number(producer->Id()));
    TamsoTest::Pump(300);
    const wxImage shot = Screenshot("TamsoViewOfPipeline_linked.png");
    // The scan covers the box plus 8 pixels on every side and counts strongly blue pixels (blue
    // above 200, red and green below 60). It needs more of them than the perimeter 2 × (w + h):
    // for a 100 x 60 box, more than 320.
    const Adt::Rectangle<int>& ring = producer->VisualRepresentation().ContainerRectangle();
    const wxPoint topLeft = Screen(view, ring.TopLeft().x - 8, ring.TopLeft().y - 8);
    const wxRect area(topLeft, wxSize(ring.Width() + 16, ring.Height() + 16));
    int blue = 0;
    for (int y = area.GetTop(); y <= area.GetBottom(); ++y)
        for (int x = area.GetLeft(); x <= area.GetRight(); ++x)
            if (shot.GetBlue(x, y) > 200 && shot.GetRed(x, y) < 60 && shot.GetGreen(x, y) < 60) ++blue;
    EXPECT_GT(blue, 2 * (ring.Width() + ring.Height()));
}

namespace {

// Runs the drag helper with its arguments, drags from it into the view at
// (x, y) and answers what it printed.
std::string DragFromHelper(PipelineWindowTest* test, const std::vector<std::string>& what, const wxPoint& to,
                           const std::function<bool()>& done) {
    // The helper program is started with the file names or flags after its first two arguments,
    // and its output is logged to a scratch file. The drag starts only once the helper prints
    // "ready", beginning at screen point (100, 790). The function then waits up to 5 s for both
    // done() and "dropped", stops the helper with SIGTERM and reaps it. It returns everything the
    // helper printed, or "not started" when it could not be spawned.
    ZelTest::TemporaryFolder scratch("tamso-helper");
    std::vector<std::string> words = {ZEL_DRAG_HELPER, "40", "760"};
    words.insert(words.end(), what.begin(), what.end());
    const std::string out = scratch.File("helper.txt");
    const pid_t helper = TamsoTest::SpawnLogging(words, out);
    if (helper <= 0) return "not started";
    if (TamsoTest::PumpUntil([&] { return ZelTest::ReadFile(out).find("ready") != std::string::npos; })) {
        TamsoTest::Pump(300);
        test->MouseDragTo(wxPoint(100, 790), to);
        TamsoTest::PumpUntil([&] { return done() && ZelTest::ReadFile(out).find("dropped") != std::string::npos; },
                             5000);
    }
    kill(helper, SIGTERM);
    waitpid(helper, nullptr, 0);
    return ZelTest::ReadFile(out);
}

}  // namespace

TEST_F(PipelineWindowTest, ThreeDroppedFilesMakeReadersTwentyRightAndFortyDown) {
    ZelTest::TemporaryFolder files("tamso-drop");
    std::vector<std::string> names;
    for (const char* name : {"one.avi", "two.avi", "three.avi"}) {
        // The files' contents are not video; the test checks only which processors are made and
        // where they are placed.
        ZelTest::WriteFile(files.File(name), "not really a movie");
        names.push_back(files.File(name));
    }
    const std::string said = DragFromHelper(this, names, Screen(view, 200, 120),
                                            [&] { return pipeline->NumberOfProcessor() == 3; });
    ASSERT_EQ(pipeline->NumberOfProcessor(), 3u) << said;
    EXPECT_NE(said.find("dropped 2"), std::string::npos) << said;  // wxDragCopy
    // The expected layout: the first reader is centred on the drop point, and each next one has
    // its top-left corner 20 right and 40 down from the one before, so the third sits 40 right and
    // 80 down from the first. All three together count as one change.
    std::vector<Adt::Point<int>> corners;
    for (Zel::Processor* reader : pipeline->Processors()) {
        EXPECT_EQ(reader->Name(), "FFMpegFileReader");
        corners.push_back(reader->VisualRepresentation().ContainerRectangle().TopLeft());
    }
    const Adt::Point<int> first = Middle(pipeline->Processors().front()->VisualRepresentation().ContainerRectangle());
    EXPECT_NEAR(first.x, 200, 1);
    EXPECT_NEAR(first.y, 120, 1);
    for (std::size_t i = 1; i < corners.size(); ++i) {
        EXPECT_EQ(corners[i].x - corners[i - 1].x, 20) << i;
        EXPECT_EQ(corners[i].y - corners[i - 1].y, 40) << i;
    }
    EXPECT_EQ(view->NumberOfChanges(), 1u);
    Screenshot("TamsoViewOfPipeline_files.png");
}

// Plain text holding a processor description makes that processor. Text naming no processor must
// leave both the processor count and the change count where they were.
TEST_F(PipelineWindowTest, PlainTextMakesAProcessorAndAPictureIsRefused) {
    const std::string text = DragFromHelper(this, {"--text", "SeedProcessors TerminalCounter"}, Screen(view, 250, 250),
                                            [&] { return pipeline->NumberOfProcessor() == 1; });
    ASSERT_EQ(pipeline->NumberOfProcessor(), 1u) << text;
    EXPECT_EQ(pipeline->Processors().front()->Name(), "TerminalCounter");

    // A picture alone is not taken at all (GTK tells its source "cancelled").
    const std::string picture = DragFromHelper(this, {"--image"}, Screen(view, 400, 300), [] { return true; });
    EXPECT_NE(picture.find("dropped"), std::string::npos) << picture;
    EXPECT_EQ(picture.find("dropped 2"), std::string::npos) << picture;
    // A text naming no processor makes nothing and counts nothing.
    DragFromHelper(this, {"--text", "SeedProcessors Nothing"}, Screen(view, 400, 300), [] { return true; });
    EXPECT_EQ(pipeline->NumberOfProcessor(), 1u);
    EXPECT_EQ(view->NumberOfChanges(), 1u);
}

// Config is enabled for the display but not the producer, and it turns off while the pipeline
// runs. UpdateWindowUI runs the update-UI handlers right away instead of waiting for idle time.
// Once the view lets go of its pipeline, the inspector clears its processor and hides; the
// pipeline is then handed back so TearDown finds the fixture as SetUp left it.
TEST_F(PipelineWindowTest, TheInspectorsConfigNeedsAConfigurableStoppedProcessor) {
    Zel::Processor* producer = Add("SeedProcessors CalibrateImage", 150, 150);
    Zel::Processor* display = Add("SeedProcessors TerminalDisplay", 450, 220);
    ASSERT_NE(pipeline->AddLink(producer->OutputPortNumber(0), display->InputPortNumber(0), true), nullptr);
    TamsoControllerOfInspectorPanel* inspector = TamsoControllerOfInspectorPanel::sharedInspectorController();
    inspector->setProcessorToBeInspected(producer);
    EXPECT_FALSE(inspector->ConfigButton()->IsEnabled());
    inspector->setProcessorToBeInspected(display);
    EXPECT_TRUE(inspector->ConfigButton()->IsEnabled());
    ASSERT_TRUE(pipeline->Run(false));
    inspector->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(inspector->ConfigButton()->IsEnabled()) << "no configuring while running";
    TamsoTest::Pump(300);
    Screenshot("TamsoViewOfPipeline_running.png");
    ASSERT_TRUE(pipeline->Stop());
    inspector->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_TRUE(inspector->ConfigButton()->IsEnabled());
    // Letting go of the pipeline (the document closes) makes it forget.
    view->setPipeline(nullptr);
    EXPECT_EQ(inspector->processorBeingInspected(), nullptr);
    EXPECT_FALSE(inspector->IsShown());
    view->setPipeline(pipeline);
    inspector->Destroy();
}

TEST_F(PipelineWindowTest, TheContextMenuInspectsAndRemovesAndTheInspectorCloses) {
    Zel::Processor* producer = Add("SeedProcessors CalibrateImage", 200, 150);
    const Adt::Point<int> caption = Middle(producer->VisualRepresentation().NameTextRectangle());
    const wxPoint at = Screen(view, caption.x, caption.y);
    // Entries: title, --, Flip, Info, --, Remove (the title is disabled).
    Gesture({"mousemove", Number(at.x), Number(at.y), "click", "3", "sleep", "0.5", "key", "Down", "Down", "Return"});
    TamsoControllerOfInspectorPanel* inspector = TamsoControllerOfInspectorPanel::existingInspectorController();
    ASSERT_NE(inspector, nullptr) << "the info entry did not open the inspector";
    ASSERT_TRUE(TamsoTest::PumpUntil([&] { return inspector->IsShown(); }, 3000));
    EXPECT_EQ(inspector->processorBeingInspected(), producer);
    EXPECT_EQ(inspector->ProcessorName()->GetValue(), "CalibrateImage");
    EXPECT_EQ(inspector->ProcessorId()->GetValue(), Number(producer->Id()));
    TamsoTest::Pump(300);
    Screenshot("TamsoViewOfPipeline_inspector.png");

    // Three Downs reach Remove. Removing the inspected processor must also hide the inspector and
    // clear it. After the programmatic Add and this removal, the change count is 1.
    Gesture({"mousemove", Number(at.x), Number(at.y), "click", "3", "sleep", "0.5", "key", "Down", "Down", "Down",
             "Return"});
    ASSERT_TRUE(TamsoTest::PumpUntil([&] { return pipeline->NumberOfProcessor() == 0; }, 3000));
    EXPECT_FALSE(inspector->IsShown());
    EXPECT_EQ(inspector->processorBeingInspected(), nullptr);
    EXPECT_EQ(view->NumberOfChanges(), 1u);
    inspector->Destroy();
}

// Both boxes come from real palette drags. Their free ports are pure white; once linked, the
// output port must be exactly (0, 180, 80) and the input port (255, 144, 0), at 100 % and after
// one zoomIn. OnScreen keeps the sample on the same pipeline point at either scale.
TEST_F(PipelineWindowTest, DroppedBoxesShowTheirLinksAtEveryZoom) {
    Zel::Processor* producer = DropFromPalette("CalibrateImage", 180, 150);
    Zel::Processor* display = DropFromPalette("TerminalDisplay", 420, 220);
    ASSERT_NE(producer, nullptr);
    ASSERT_NE(display, nullptr);
    const Adt::Point<int> out = Middle(producer->VisualRepresentation().RectangleOfOutputPort(0));
    const Adt::Point<int> in = Middle(display->VisualRepresentation().RectangleOfInputPort(0));
    const wxImage unlinked = Screenshot("TamsoViewOfPipeline_free_ports.png");
    EXPECT_TRUE(SameColour(unlinked, OnScreen(out), 255, 255, 255)) << ColourAt(unlinked, OnScreen(out));
    EXPECT_TRUE(SameColour(unlinked, OnScreen(in), 255, 255, 255)) << ColourAt(unlinked, OnScreen(in));

    MouseDrag(OnScreen(out), OnScreen(in));
    ASSERT_TRUE(TamsoTest::PumpUntil([&] { return pipeline->NumberOfLink() == 1; }, 5000)) << "no link made";
    TamsoTest::Pump(300);
    for (int zoom = 0; zoom < 2; ++zoom) {
        const wxImage shot = Screenshot("TamsoViewOfPipeline_linked_ports_" + Number(zoom) + ".png");
        EXPECT_TRUE(SameColour(shot, OnScreen(out), 0, 180, 80)) << "output port at zoom " << view->scale() << ": "
                                                                 << ColourAt(shot, OnScreen(out));
        EXPECT_TRUE(SameColour(shot, OnScreen(in), 255, 144, 0)) << "input port at zoom " << view->scale() << ": "
                                                                << ColourAt(shot, OnScreen(in));
        view->zoomIn();
        TamsoTest::Pump(300);
    }
}

// The Config button is pressed with a real X click, so the inspector's own handler configures the
// reshaper. The box must then be wider, and configuring counts as one change.
TEST_F(PipelineWindowTest, TheInspectorsConfigurationRedrawsTheBox) {
    auto* reshaper = new ReshapingProcessor;
    ASSERT_TRUE(view->addProcessor(reshaper, wxPoint(250, 200)));
    TamsoTest::Pump(300);
    Zel::VisualRepresentationOfProcessor& box = reshaper->VisualRepresentation();
    const int widthBefore = box.ContainerRectangle().Width();
    TamsoControllerOfInspectorPanel* inspector = TamsoControllerOfInspectorPanel::sharedInspectorController();
    inspector->SetPosition(wxPoint(300, 700));  // clear of the document
    inspector->setProcessorToBeInspected(reshaper);
    ASSERT_TRUE(TamsoTest::PumpUntil([&] { return inspector->IsShownOnScreen(); }, 3000));
    TamsoTest::Pump(300);
    wxButton* config = inspector->ConfigButton();
    ASSERT_TRUE(config->IsEnabled());
    const wxPoint button = config->GetScreenPosition() + wxPoint(config->GetSize().x / 2, config->GetSize().y / 2);
    Gesture({"mousemove", Number(button.x), Number(button.y), "click", "1"});
    ASSERT_TRUE(TamsoTest::PumpUntil([&] { return reshaper->NumberOfOutput() == 2; }, 3000)) << "not configured";
    TamsoTest::Pump(300);
    EXPECT_GT(box.ContainerRectangle().Width(), widthBefore);
    EXPECT_EQ(view->NumberOfChanges(), 1u);

    const wxImage shot = Screenshot("TamsoViewOfPipeline_reconfigured.png");
    // The new output port: a black frame round a white square.
    const Adt::Rectangle<int>& port = box.RectangleOfOutputPort(1);
    // The pixel one in from the new port's left edge, at its vertical middle, lies on the port's
    // frame and must be black.
    const wxPoint frame = OnScreen(Adt::Point<int>(port.TopLeft().x + 1, (port.TopLeft().y + port.BottomRight().y) / 2));
    EXPECT_TRUE(SameColour(shot, frame, 0, 0, 0)) << ColourAt(shot, frame);
    // The caption strip runs the new width, and no old frame line crosses it.
    const Adt::Rectangle<int>& strip = box.NameTextRectangle();
    // A row two pixels above the strip's bottom. Of its interior pixels, all but 25 must show the
    // plain caption green; those 25 are allowed for glyph descenders.
    const int y = strip.BottomRight().y - 2;
    int plain = 0;
    for (int x = strip.TopLeft().x + 2; x < strip.BottomRight().x - 1; ++x)
        if (SameColour(shot, OnScreen(Adt::Point<int>(x, y)), 174, 240, 115)) ++plain;
    EXPECT_GE(plain, strip.Width() - 4 - 25) << "caption strip row " << y;  // the caption's descenders aside
    inspector->Destroy();
}

namespace {

// The rectangle a port's label is drawn in (pipeline coordinates).
Adt::Rectangle<int> LabelArea(Zel::Processor* processor, bool input) {
    // A 23-pixel-wide area just inside the box's view rectangle: at its left edge for the input
    // label, at its right edge for the output label. For a port spanning y 100 to 110, the middle
    // is 105 and the area runs from 98 to 113.
    Zel::VisualRepresentationOfProcessor& box = processor->VisualRepresentation();
    const Adt::Rectangle<int>& view = box.ViewRectangle();
    const Adt::Rectangle<int>& port = input ? box.RectangleOfInputPort(0) : box.RectangleOfOutputPort(0);
    const int middle = (port.TopLeft().y + port.BottomRight().y) / 2;
    // Wide enough for "out0", from 6 above the port's middle to 8 below.
    return input ? Adt::Rectangle<int>(view.TopLeft().x + 1, middle - 7, view.TopLeft().x + 24, middle + 8)
                 : Adt::Rectangle<int>(view.BottomRight().x - 24, middle - 7, view.BottomRight().x - 1, middle + 8);
}

}  // namespace

// A marker distinct from both the empty "clear" answer and a message that starts with a
// processor's name.
const std::string kOffScreen = "off screen";

// Where the box's frame crosses above its caption, and the three rows over
// it, every pixel under the caption is as the frame's own row beside it:
// no glyph reaches the frame. Empty when so, kOffScreen when the box is
// scrolled away, else the first difference.
std::string CaptionClearOfTheFrame(PipelineWindowTest* test, const wxImage& shot, Zel::Processor* processor,
                                   float scale) {
    // The checked span covers the caption's measured width (font size 10), plus one pixel on each
    // side, on the row of the box's top edge. The rounded scale z sets the rows: at scale 2 they
    // run from 6 rows above that edge to 1 row below it. Each pixel is compared with the pixel
    // just right of the span on the same row.
    Zel::VisualRepresentationOfProcessor& box = processor->VisualRepresentation();
    const int top = box.ContainerRectangle().TopLeft().y;
    const int left = box.CaptionPoint().x;
    const int width = TamsoFontMetrics::Current().Measure(processor->Name().c_str(), 10).Width();
    const wxPoint from = test->OnScreen(Adt::Point<int>(left - 1, top));
    const wxPoint to = test->OnScreen(Adt::Point<int>(left + width + 1, top));
    // The zoom is a float; rounding it keeps the row counts whole: 1.0 gives 1, 2.0 gives 2.
    const int z = static_cast<int>(std::lround(scale));
    const wxRect shown(test->View()->GetScreenPosition(), test->View()->GetClientSize());
    // When any part of the checked rectangle lies outside the view's visible screen area, the box
    // counts as scrolled away rather than as a failure.
    if (!shown.Contains(wxRect(from + wxPoint(0, -3 * z), to + wxPoint(2, z)))) return kOffScreen;
    for (int y = from.y - 3 * z; y <= from.y + z - 1; ++y)
        for (int x = from.x; x <= to.x; ++x)
            if (Rgb(shot, wxPoint(x, y)) != Rgb(shot, wxPoint(to.x + 1, y)))
                return processor->Name() + ": " + ColourAt(shot, wxPoint(x, y)) + " beside " +
                       ColourAt(shot, wxPoint(to.x + 1, y));
    return "";
}

// Four boxes linked in a chain, with fast poll intervals so the counters repaint often. The
// captions are checked first at 100 % and 200 % while stopped. Then, while running, the port
// labels and caption bands must match the stopped shot taken at the same zoom, pixel for pixel.
TEST_F(PipelineWindowTest, PortLabelsAndCaptionsStayWholeWhileCountersPaint) {
    Zel::Processor* producer = Add("SeedProcessors CalibrateImage", 120, 120);
    Zel::Processor* counter = Add("SeedProcessors PassThruCounter", 300, 120);
    Zel::Processor* meter = Add("SeedProcessors FramePerSecondMeter", 300, 260);
    Zel::Processor* sink = Add("SeedProcessors TerminalCounter", 500, 260);
    ASSERT_NE(pipeline->AddLink(producer->OutputPortNumber(0), counter->InputPortNumber(0), true), nullptr);
    ASSERT_NE(pipeline->AddLink(counter->OutputPortNumber(0), meter->InputPortNumber(0), true), nullptr);
    ASSERT_NE(pipeline->AddLink(meter->OutputPortNumber(0), sink->InputPortNumber(0), true), nullptr);
    view->Refresh();
    pipeline->SetPollIntervals(5, 5);
    struct Area {
        Zel::Processor* processor;
        bool input;
    };
    const std::vector<Area> labels = {{counter, true}, {counter, false}, {meter, true}, {meter, false}, {sink, true}};
    // Both corners go through OnScreen, so the same pipeline area is cropped at whatever zoom the
    // view has at that moment.
    auto crop = [&](const wxImage& shot, const Adt::Rectangle<int>& r) {
        const wxPoint a = OnScreen(r.TopLeft()), b = OnScreen(r.BottomRight());
        return Pixels(shot, wxRect(a, b));
    };
    // A band from 4 above to 4 below the box's top edge, spanning its width: the place where the
    // caption meets the frame.
    auto caption = [&](Zel::Processor* p) {
        const Adt::Rectangle<int>& c = p->VisualRepresentation().ContainerRectangle();
        return Adt::Rectangle<int>(c.TopLeft().x, c.TopLeft().y - 4, c.BottomRight().x, c.TopLeft().y + 4);
    };
    // At 100 % and 200 %, stopped before any run and then running.
    std::vector<wxImage> stopped;
    for (int zoom = 0; zoom < 2; ++zoom) {
        TamsoTest::Pump(300);
        stopped.push_back(Screenshot("TamsoViewOfPipeline_counters_stopped_" + Number(zoom) + ".png"));
        int checked = 0;
        for (Zel::Processor* p : {producer, counter, meter, sink}) {
            const std::string found = CaptionClearOfTheFrame(this, stopped.back(), p, view->scale());
            if (found == kOffScreen) continue;
            ++checked;
            EXPECT_EQ(found, "") << "zoom " << view->scale();
        }
        // Requiring at least two checked boxes keeps the test from passing with every box scrolled
        // out of view at 200 %.
        EXPECT_GE(checked, 2) << "zoom " << view->scale();
        view->zoomIn();
    }
    // Back to 100 % so the running loop's zoom steps line up with stopped[0] and stopped[1].
    view->zoomToActualSize();
    ASSERT_TRUE(pipeline->Run(false));
    // Every counter has painted (the meter ticks each second).
    ASSERT_TRUE(TamsoTest::PumpUntil([&] { return view->ImmediateCanvas().NumberOfItems() >= 6; }, 5000));
    for (int zoom = 0; zoom < 2; ++zoom) {
        // Longer than one meter tick, so fresh counter paints are on screen before the shot.
        TamsoTest::Pump(1200);
        const wxImage running = Screenshot("TamsoViewOfPipeline_counters_running_" + Number(zoom) + ".png");
        for (const Area& label : labels) {
            const Adt::Rectangle<int> area = LabelArea(label.processor, label.input);
            EXPECT_TRUE(crop(stopped[zoom], area) == crop(running, area))
                << label.processor->Name() << (label.input ? " in0" : " out0") << " at zoom " << view->scale();
        }
        for (Zel::Processor* p : {counter, meter, sink})
            EXPECT_TRUE(crop(stopped[zoom], caption(p)) == crop(running, caption(p)))
                << p->Name() << " caption at zoom " << view->scale();
        view->zoomIn();
    }
    // The pipeline is stopped before the fixture's TearDown deletes it.
    ASSERT_TRUE(pipeline->Stop());
}
