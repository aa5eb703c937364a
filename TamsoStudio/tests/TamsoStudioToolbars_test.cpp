// The built editor under a window manager with three document windows: one
// running its pipeline, one stopped, one new that takes a drop from the
// palette. Read from screenshots, each window's toolbar shows its own
// document's state whichever window is active, and follows it when it
// changes while another window is active; Stop on the toolbar of a window
// that is not active stops that window's pipeline.
#define TAMSO_TEST_WINDOW_MANAGER 1

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/image.h>

#include "Eventually.h"
#include "BuiltEditor.h"
#include "GuiTestSupport.h"
#include "Pipeline.h"
#include "PipelineFile.h"
#include "Port.h"
#include "Processor.h"
#include "ProcessorDescription.h"
#include "ScreenReading.h"
#include "System.h"
#include "TamsoImmediateCanvas.h"
#include "TemporaryHome.h"

namespace {

using TamsoTest::CaptionStrips;

using TamsoTest::Text;


bool Near(const wxImage& image, int x, int y, int r, int g, int b) {
    return std::abs(image.GetRed(x, y) - r) <= 8 && std::abs(image.GetGreen(x, y) - g) <= 8 &&
           std::abs(image.GetBlue(x, y) - b) <= 8;
}

int Count(const wxImage& image, const wxRect& area, int r, int g, int b) {
    const wxRect clipped = area.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
    int count = 0;
    for (int y = clipped.GetTop(); y <= clipped.GetBottom(); ++y)
        for (int x = clipped.GetLeft(); x <= clipped.GetRight(); ++x)
            if (Near(image, x, y, r, g, b)) ++count;
    return count;
}

// What a document window's toolbar shows enabled. The pictures' colours:
// Run's green triangle and Stop's red square at the left, Clear's red cross
// at the right end; a disabled tool is drawn paler, without them.
struct Tools {
    bool run, stop, clear;
    bool operator==(const Tools& other) const {
        return run == other.run && stop == other.stop && clear == other.clear;
    }
};

std::ostream& operator<<(std::ostream& out, const Tools& tools) {
    return out << "Run " << (tools.run ? "on" : "off") << ", Stop " << (tools.stop ? "on" : "off") << ", Clear "
               << (tools.clear ? "on" : "off");
}

// Under the menu bar, within the window's top 110 rows.
Tools ToolbarOf(const wxImage& shot, const wxRect& window) {
    const wxRect left(window.x, window.y, 200, 110), right(window.GetRight() - 150, window.y, 151, 110);
    const int enough = 40;  // a picture's solid part is some 100 pixels
    return {Count(shot, left, 30, 160, 60) > enough, Count(shot, left, 200, 40, 40) > enough,
            Count(shot, right, 200, 40, 40) > enough};
}

const Tools kRunning = {false, true, false};
const Tools kStoppedWithBoxes = {true, false, true};

class Toolbars : public TamsoTest::BuiltEditorTest {
protected:
    Toolbars() : BuiltEditorTest("tamso-toolbars", "tamso-toolbars-home") {}

    // Shots until every window's toolbar shows what is expected (the
    // toolbars are brought up to date when the editor is idle); the last.
    wxImage ShotWhenToolbarsShow(const std::string& shot, const std::vector<std::pair<wxRect, Tools>>& windows) {
        wxImage image;
        ZelTest::Eventually(
            [&] {
                image = TamsoTest::Screenshot(shot);
                for (const auto& [window, tools] : windows)
                    if (!(ToolbarOf(image, window) == tools)) return false;
                return true;
            },
            5000);
        return image;
    }
};

TEST_F(Toolbars, EachDocumentWindowsToolbarShowsItsOwnDocumentWhicheverWindowIsActive) {
    const std::string runningFile = folder.File("running.xml"), stoppedFile = folder.File("stopped.xml");
    TamsoTest::WriteCalibrationChain(runningFile, {120, 70}, {330, 100}, {540, 130});
    TamsoTest::WriteCalibrationChain(stoppedFile, {120, 70}, {330, 100}, {540, 130});
    Start({runningFile, stoppedFile});
    // The palette at the left; the documents one above the other beside it.
    const wxRect palette = Place("^TamsoStudio$", wxRect(0, 0, 280, 640));
    const wxRect running = Place("running\\.xml", wxRect(300, 0, 900, 300));
    const wxRect stopped = Place("stopped\\.xml", wxRect(300, 340, 900, 300));
    const wxPoint runningEmpty(running.GetRight() - 60, running.GetBottom() - 40);
    const wxPoint stoppedEmpty(stopped.GetRight() - 60, stopped.GetBottom() - 40);

    // Run the upper document.
    const std::size_t beforeRun = RunDocumentAt(runningEmpty);
    ASSERT_TRUE(Logged("Pipeline started", beforeRun));

    // The running window active, then the stopped one.
    wxImage shot = ShotWhenToolbarsShow("TamsoStudioToolbars_running_active.png",
                                        {{running, kRunning}, {stopped, kStoppedWithBoxes}});
    EXPECT_EQ(ToolbarOf(shot, running), kRunning) << "running window, itself active";
    EXPECT_EQ(ToolbarOf(shot, stopped), kStoppedWithBoxes) << "stopped window, the running one active";
    Xdotool({"mousemove", Text(stoppedEmpty.x), Text(stoppedEmpty.y), "click", "1"}, 300);
    shot = ShotWhenToolbarsShow("TamsoStudioToolbars_stopped_active.png",
                                {{running, kRunning}, {stopped, kStoppedWithBoxes}});
    EXPECT_EQ(ToolbarOf(shot, running), kRunning) << "running window, the stopped one active";
    EXPECT_EQ(ToolbarOf(shot, stopped), kStoppedWithBoxes) << "stopped window, itself active";

    // A new document from the stopped window's menu: nothing to run or clear.
    Xdotool({"key", "ctrl+n"}, 800);
    const wxRect fresh = Place("^unnamed", wxRect(300, 680, 900, 300));
    const Tools empty = {false, false, false};
    shot = ShotWhenToolbarsShow("TamsoStudioToolbars_new.png", {{fresh, empty}});
    EXPECT_EQ(ToolbarOf(shot, fresh), empty) << "new window";

    // A processor dragged from the palette into it: the palette is active
    // as the drop arrives, and the new window's toolbar follows its
    // document all the same.
    const std::vector<wxRect> prototypes = CaptionStrips(shot, palette);
    ASSERT_FALSE(prototypes.empty());
    const std::size_t beforeDrop = Log().size();
    Xdotool(TamsoTest::DragWords(prototypes[0].GetLeft() + 20, prototypes[0].GetTop() + 2, fresh.x + 450,
                                 fresh.y + 170));
    ASSERT_TRUE(ZelTest::Eventually([&] { return Logged("ended: copied", beforeDrop); }, 5000)) << Log();
    shot = ShotWhenToolbarsShow("TamsoStudioToolbars_dropped.png",
                                {{running, kRunning}, {stopped, kStoppedWithBoxes}, {fresh, kStoppedWithBoxes}});
    EXPECT_EQ(CaptionStrips(shot, fresh).size(), 1u);
    EXPECT_EQ(ToolbarOf(shot, fresh), kStoppedWithBoxes) << "new window after the drop";
    EXPECT_EQ(ToolbarOf(shot, running), kRunning) << "running window after the drop";
    EXPECT_EQ(ToolbarOf(shot, stopped), kStoppedWithBoxes) << "stopped window after the drop";

    // Stop on the running window's toolbar, that window not active: its
    // pipeline stops, and its toolbar shows it.
    const std::size_t beforeStop = Log().size();
    {
        // Stop's red square, the left part of the toolbar.
        const wxRect left(running.x, running.y, 200, 110);
        int sumX = 0, sumY = 0, n = 0;
        for (int y = left.GetTop(); y <= left.GetBottom(); ++y)
            for (int x = left.GetLeft(); x <= left.GetRight(); ++x)
                if (Near(shot, x, y, 200, 40, 40)) sumX += x, sumY += y, ++n;
        ASSERT_GT(n, 0);
        Xdotool({"mousemove", Text(sumX / n), Text(sumY / n), "click", "1"}, 300);
    }
    ASSERT_TRUE(ZelTest::Eventually([&] { return Logged("Pipeline stopped", beforeStop); }, 5000)) << Log();
    shot = ShotWhenToolbarsShow("TamsoStudioToolbars_stopped_from_toolbar.png",
                                {{running, kStoppedWithBoxes}, {stopped, kStoppedWithBoxes}});
    EXPECT_EQ(ToolbarOf(shot, running), kStoppedWithBoxes) << "the window stopped from its toolbar";
    EXPECT_EQ(ToolbarOf(shot, stopped), kStoppedWithBoxes) << "stopped window";
    EXPECT_FALSE(Logged("wx assertion")) << Log();
}

}  // namespace
