// The built editor under a window manager while a dialog of Formwell is
// open: one document runs a calibration chain into a display, another has
// its link's settings dialog open. The running display keeps changing, a
// window moved over the waiting document leaves no ghost, a click on the
// running document changes nothing but gives the keyboard back to the
// dialog, and the dialog's answer arrives as before.
#define TAMSO_TEST_WINDOW_MANAGER 1

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <wx/image.h>

#include "Eventually.h"
#include "GuiDriving.h"
#include "BuiltEditor.h"
#include "GuiTestSupport.h"
#include "ManagedWindows.h"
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
using TamsoTest::ColouredPixels;
using TamsoTest::DifferingPixels;

using TamsoTest::Text;


class HelperWait : public TamsoTest::BuiltEditorTest {
protected:
    HelperWait() : BuiltEditorTest("tamso-wait", "tamso-wait-home") {}

};

TEST_F(HelperWait, OtherWindowsLiveOnAndTakeNoInputWhileAConfigurationDialogIsOpen) {
    const std::string running = folder.File("running.xml"), configured = folder.File("configured.xml");
    // The boxes go down to the right, so their caption strips do not share rows.
    TamsoTest::WriteCalibrationChain(running, {120, 70}, {330, 120}, {540, 190});
    TamsoTest::WriteCalibrationChain(configured, {120, 70}, {330, 120}, {540, 190});
    Start({running, configured});
    // The running document above, the configured one below, the palette left.
    const wxRect top(300, 0, 900, 470), bottom(300, 520, 900, 470);
    Place("running\\.xml", top);
    Place("configured\\.xml", bottom);

    const wxImage opened = TamsoTest::Screenshot("TamsoStudioHelperWait_opened.png");
    std::vector<wxRect> runningBoxes = CaptionStrips(opened, top), configuredBoxes = CaptionStrips(opened, bottom);
    ASSERT_EQ(runningBoxes.size(), 3u);
    ASSERT_EQ(configuredBoxes.size(), 3u);
    const wxRect display = runningBoxes[2];
    const wxRect picture(display.GetLeft() + 6, display.GetBottom() + 6, display.GetWidth() - 12, 60);
    // What a run changes: the counter's and the display's boxes.
    const wxRect live(runningBoxes[1].GetLeft(), runningBoxes[1].GetTop(),
                      display.GetRight() - runningBoxes[1].GetLeft() + 1, display.GetBottom() + 90 - runningBoxes[1].GetTop());
    const wxPoint runningEmpty(top.GetRight() - 60, top.GetBottom() - 60);

    // Run the upper document: its display shows the calibration pictures.
    const std::size_t beforeRun = RunDocumentAt(runningEmpty);
    ASSERT_TRUE(Logged("Pipeline started", beforeRun));
    ASSERT_TRUE(ZelTest::Eventually(
        [&] { return ColouredPixels(TamsoTest::Screenshot("TamsoStudioHelperWait_running.png"), picture) > 300; },
        5000))
        << "no picture in the display";

    // The lower document's link settings: its display's input port's menu,
    // the first entry, the link window of Formwell.
    const wxPoint input(configuredBoxes[2].GetLeft(), configuredBoxes[2].GetTop() + 11);
    const std::string dialog = "^Setting Link ID->2$";
    Xdotool({"mousemove", Text(input.x), Text(input.y), "click", "3"}, 500);
    Xdotool({"key", "Down"}, 100);
    Xdotool({"key", "Return"}, 300);
    // The dialog stands at the lower document's right, clear of the display.
    Place(dialog, wxRect(900, 640, 300, 200));

    // A window moved over the waiting document and away leaves no ghost.
    const wxRect ghostArea(bottom.x + 20, bottom.GetBottom() - 140, 260, 100);
    const wxImage beforeCover = TamsoTest::Screenshot("TamsoStudioHelperWait_beforecover.png");
    Xdotool({"search", "--sync", "--onlyvisible", "--name", dialog, "windowmove", "--sync", Text(ghostArea.x),
             Text(ghostArea.y - 60)},
            500);
    EXPECT_GT(DifferingPixels(beforeCover, TamsoTest::Screenshot("TamsoStudioHelperWait_covered.png"), ghostArea),
              1000)
        << "the dialog did not cover the area";
    Xdotool({"search", "--sync", "--onlyvisible", "--name", dialog, "windowmove", "--sync", "900", "640"}, 300);
    wxImage uncovered;
    EXPECT_TRUE(ZelTest::Eventually(
        [&] {
            uncovered = TamsoTest::Screenshot("TamsoStudioHelperWait_uncovered.png");
            return DifferingPixels(beforeCover, uncovered, ghostArea) < 20;
        },
        5000))
        << DifferingPixels(beforeCover, uncovered, ghostArea) << " pixels of the dialog are left on the document";

    // The running display keeps changing while the dialog is open.
    const wxImage first = TamsoTest::Screenshot("TamsoStudioHelperWait_first.png");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const wxImage second = TamsoTest::Screenshot("TamsoStudioHelperWait_second.png");
    EXPECT_GT(DifferingPixels(first, second, live), 10) << "the running boxes stood still";

    // A click on the running document changes nothing but the keyboard's
    // place: back on the dialog, so the Stop key typed then is the dialog's.
    Xdotool({"mousemove", Text(runningEmpty.x), Text(runningEmpty.y), "click", "1"}, 200);
    const unsigned long dialogWindow = ZelTest::ManagedWindowNamed("Setting Link ID->2");
    ASSERT_NE(dialogWindow, 0u);
    EXPECT_TRUE(ZelTest::Eventually([&] { return ZelTest::ActiveWindow() == dialogWindow; }, 2000, 50))
        << "the running document keeps the keyboard from the dialog";

    // The dialog's answer arrives as before.
    ASSERT_TRUE(ZelTest::SendKeysTo("Setting Link ID->2",
                                    {"ctrl+a", "7", "Tab", "ctrl+a", "2", "5", "0", "0", "Return"}))
        << Log();
    ASSERT_TRUE(ZelTest::Eventually([&] { return Logged("=====>1", beforeRun); }, 5000)) << Log();
    // Saving the lower document comes after any input the wait kept back.
    Xdotool({"mousemove", Text(bottom.GetRight() - 60), Text(bottom.GetBottom() - 60), "click", "1"}, 200);
    Xdotool({"key", "ctrl+s"});
    ASSERT_TRUE(ZelTest::Eventually(
        [&] { return ZelTest::ReadFile(configured).find("<MaxSize>7</MaxSize>") != std::string::npos; }, 5000))
        << ZelTest::ReadFile(configured);
    EXPECT_NE(ZelTest::ReadFile(configured).find("<TimeOut>2500</TimeOut>"), std::string::npos);
    EXPECT_FALSE(Logged("Pipeline stopped", beforeRun)) << "input given while the dialog was open was acted on";
    const wxImage after = TamsoTest::Screenshot("TamsoStudioHelperWait_after.png");
    EXPECT_GT(DifferingPixels(second, after, live), 10) << "the running boxes stand still after the dialog";

    Xdotool({"key", "ctrl+q"});
    EXPECT_EQ(Finish(), 0) << Log();
    EXPECT_TRUE(Logged("Pipeline stopped", beforeRun));
    EXPECT_FALSE(Logged("wx assertion")) << Log();
}

}  // namespace
