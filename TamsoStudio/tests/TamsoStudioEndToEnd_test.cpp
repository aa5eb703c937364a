// The editor from its built application tree, under a temporary HOME,
// driven like a user: two processors dragged from the palette and linked,
// the link set through the dialog server Formwell, Run, Stop, save,
// quit; reopened from the command line and saved under a second name, the
// two files are the same bytes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <wx/image.h>

#include "Eventually.h"
#include "Executable.h"
#include "GuiDriving.h"
#include "BuiltEditor.h"
#include "GuiTestSupport.h"
#include "ScreenReading.h"
#include "TemporaryHome.h"

namespace {

using TamsoTest::CaptionStrips;
using TamsoTest::ColouredPixels;

std::string Point(int v) { return std::to_string(v); }

class EndToEnd : public TamsoTest::BuiltEditorTest {
protected:
    EndToEnd() : BuiltEditorTest("tamso-e2e", "tamso-e2e-home") {}

    void SetUp() override {
        BuiltEditorTest::SetUp();
        app = program.substr(0, program.rfind("/Contents/"));
    }

    // Focus on the document's empty canvas, then one key (a key in the same
    // call as the focus would repeat).
    void KeyInDocument(const std::string& key) {
        Xdotool({"mousemove", "1000", "520", "click", "1"}, 200);
        Xdotool({"key", key});
    }
    // Through wx's file chooser, into the home: the name field takes a
    // whole path.
    void SaveThroughChooser(const std::string& shortcut, const std::string& name) {
        KeyInDocument(shortcut);
        TamsoTest::Pump(1000);
        Xdotool({"key", "ctrl+a"}, 100);
        Xdotool({"type", "--delay", "10", TypedInHome(name)}, 200);
        Xdotool({"key", "Return"});
        const std::string path = InHome(name);
        ASSERT_TRUE(ZelTest::Eventually([&] { return !ZelTest::ReadFile(path).empty(); }, 5000)) << path << Log();
    }
    std::string app;
};

}  // namespace

TEST_F(EndToEnd, BuildRunSaveReopenAndSaveAgain) {
    Start({});
    // A taller palette shows every seed processor; then a new document.
    Xdotool({"search", "--onlyvisible", "--name", "^TamsoStudio$", "windowsize", "280", "1000"});
    Xdotool({"mousemove", "200", "990", "click", "1"}, 200);
    Xdotool({"key", "ctrl+n"}, 800);

    const wxImage palette = TamsoTest::Screenshot("TamsoStudioEndToEnd_palette.png");
    const std::vector<wxRect> prototypes = CaptionStrips(palette, wxRect(0, 60, 280, 960));
    // CalibrateImage is the first seed processor, TerminalDisplay the 12th.
    ASSERT_GE(prototypes.size(), 12u);
    const wxRect document(300, 90, 780, 480);
    ASSERT_TRUE(CaptionStrips(palette, document).empty());
    for (const auto& [from, to] : {std::pair<wxRect, wxPoint>{prototypes[0], wxPoint(450, 250)},
                                   std::pair<wxRect, wxPoint>{prototypes[11], wxPoint(800, 250)}}) {
        const std::size_t dropsBefore = Log().size();
        Xdotool(TamsoTest::DragWords(from.GetLeft() + 20, from.GetTop() + 2, to.x, to.y));
        ASSERT_TRUE(ZelTest::Eventually([&] { return Log().find("ended: copied", dropsBefore) != std::string::npos; },
                                        5000))
            << Log();
    }
    EXPECT_TRUE(Logged("Palette drag of \"SeedProcessors CalibrateImage\" ended: copied")) << Log();
    EXPECT_TRUE(Logged("Palette drag of \"SeedProcessors TerminalDisplay\" ended: copied")) << Log();
    TamsoTest::Pump(500);

    // Output port of the producer (right end of its strip) to the display's
    // input port (left end).
    const wxImage dropped = TamsoTest::Screenshot("TamsoStudioEndToEnd_dropped.png");
    std::vector<wxRect> boxes = CaptionStrips(dropped, document);
    ASSERT_EQ(boxes.size(), 2u);
    std::sort(boxes.begin(), boxes.end(), [](const wxRect& a, const wxRect& b) { return a.x < b.x; });
    const wxRect producer = boxes[0], display = boxes[1];
    const wxPoint output(producer.GetRight(), producer.GetTop() + 12);
    const wxPoint input(display.GetLeft(), display.GetTop() + 11);
    Xdotool({"mousemove", Point(output.x), Point(output.y), "sleep", "0.2", "mousedown", "1", "sleep", "0.1",
             "mousemove", Point((output.x + input.x) / 2), Point(output.y), "sleep", "0.1", "mousemove",
             Point(input.x), Point(input.y), "sleep", "0.2", "mouseup", "1"});

    // The link's settings through the dialog server: the input port's menu,
    // its first entry, then the link window of Formwell.
    const std::string formwell = app + "/Contents/Resources/Formwell.app/Contents/MacOS/Formwell";
    ASSERT_EQ(access(formwell.c_str(), X_OK), 0) << formwell;
    Xdotool({"mousemove", Point(input.x), Point(input.y), "click", "3"}, 500);
    Xdotool({"key", "Down"}, 100);
    Xdotool({"key", "Return"}, 300);
    ASSERT_TRUE(ZelTest::SendKeysTo("Setting Link ID->1",
                                    {"ctrl+a", "7", "Tab", "ctrl+a", "2", "5", "0", "0", "Return"}))
        << Log();
    TamsoTest::Pump(500);

    // Run: the display shows the calibration picture. Again until it starts:
    // a slow editor (a sanitizer build) may still be leaving the dialog's
    // wait when the first Ctrl+R comes.
    ASSERT_TRUE(Logged("Pipeline started", RunDocumentAt(wxPoint(1000, 520)))) << Log();
    const wxRect picture(display.GetLeft() + 6, display.GetBottom() + 6, display.GetWidth() - 12, 60);
    EXPECT_TRUE(ZelTest::Eventually(
        [&] { return ColouredPixels(TamsoTest::Screenshot("TamsoStudioEndToEnd_running.png"), picture) > 300; }, 5000))
        << "no picture in the display";
    KeyInDocument("ctrl+period");
    ASSERT_TRUE(ZelTest::Eventually([&] { return Logged("Pipeline stopped"); }, 5000)) << Log();

    const std::string first = InHome("first.pipeline.xml");
    SaveThroughChooser("ctrl+s", "first.pipeline.xml");
    Xdotool({"key", "ctrl+q"});
    ASSERT_EQ(Finish(), 0) << Log();

    // Reopened from the command line, saved under a second name.
    Start({first});
    ASSERT_EQ(CaptionStrips(TamsoTest::Screenshot("TamsoStudioEndToEnd_reopened.png"), document).size(), 2u);
    const std::string second = InHome("second.xml");
    SaveThroughChooser("ctrl+shift+s", "second.xml");
    Xdotool({"key", "ctrl+q"});
    ASSERT_EQ(Finish(), 0) << Log();

    const std::string a = ZelTest::ReadFile(first), b = ZelTest::ReadFile(second);
    EXPECT_EQ(a, b);
    EXPECT_NE(a.find("<Name>CalibrateImage</Name>"), std::string::npos) << a;
    EXPECT_NE(a.find("<Name>TerminalDisplay</Name>"), std::string::npos) << a;
    EXPECT_NE(a.find("<NumberOfLink>1</NumberOfLink>"), std::string::npos) << a;
    // The settings made in Formwell.
    EXPECT_NE(a.find("<MaxSize>7</MaxSize>"), std::string::npos) << a;
    EXPECT_NE(a.find("<TimeOut>2500</TimeOut>"), std::string::npos) << a;
    EXPECT_EQ(Log().find("wx assertion"), std::string::npos) << Log();
}
