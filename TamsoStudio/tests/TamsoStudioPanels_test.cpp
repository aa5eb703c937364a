// The built editor's panels under a window manager, as a user meets them.
// The application's keys work with the Preferences or the Inspector active
// as they do from the palette: Ctrl+Q ends the editor, asking first about an
// edited document.
#define TAMSO_TEST_WINDOW_MANAGER 1

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "BuiltEditor.h"
#include "GuiTestSupport.h"
#include "ManagedWindows.h"
#include "ScreenReading.h"
#include "TemporaryHome.h"

namespace {

using TamsoTest::CaptionStrips;
using TamsoTest::Text;

class Panels : public TamsoTest::BuiltEditorTest {
protected:
    Panels() : BuiltEditorTest("tamso-panels", "tamso-panels-home") {}

    // The document stands right of the palette; the panels go below it.
    const wxRect kDocument = wxRect(300, 0, 900, 500);

    // The one box of the document, once it shows.
    wxRect TheBox(const wxRect& document) {
        std::vector<wxRect> boxes;
        ZelTest::Eventually(
            [&] { return (boxes = CaptionStrips(TamsoTest::Screenshot("TamsoStudioPanels_box.png"), document)).size() == 1; },
            5000);
        EXPECT_EQ(boxes.size(), 1u) << Log();
        return boxes.empty() ? wxRect() : boxes[0];
    }
    // The entry of the box's menu that many Downs away, chosen.
    void ChooseFromBoxMenu(const wxRect& box, int downs) {
        Click(box.x + box.width / 2, box.y + box.height / 2, "3");
        for (int i = 0; i < downs; ++i) Xdotool({"key", "Down"}, 100);
        Xdotool({"key", "Return"});
    }
    // The panel titled title once it shows, moved below the document and
    // active (a click on its margin); 0 when it does not show.
    unsigned long ActivePanel(const std::string& title) {
        unsigned long panel = 0;
        ZelTest::Eventually(
            [&] { return (panel = ZelTest::ManagedWindowNamed(title)) != 0 && ZelTest::ShownNormally(panel); },
            5000, ZelTest::kXPoll);
        if (panel == 0) return 0;
        Xdotool({"windowmove", "--sync", std::to_string(panel), "300", "560"}, 300);
        const ZelTest::ScreenRect r = ZelTest::WindowRect(panel);
        Click(r.x + 4, r.y + 4);
        EXPECT_TRUE(HasKeyboard(panel)) << title << " is not active";
        return panel;
    }
    // The texts of a MessageBox helper's box (its arguments after the
    // mode, joined by "|").
    static std::string BoxTexts(unsigned long box) {
        const std::vector<long> owner = ZelTest::PropertyNumbers(box, "_NET_WM_PID");
        if (owner.empty()) return "";
        const std::string line = ZelTest::ReadFile("/proc/" + std::to_string(owner[0]) + "/cmdline");
        std::vector<std::string> words;
        for (std::size_t at = 0; at < line.size();) {
            const std::size_t end = line.find('\0', at);
            words.push_back(line.substr(at, end - at));
            at = end == std::string::npos ? line.size() : end + 1;
        }
        std::string texts;
        for (std::size_t i = 2; i < words.size(); ++i) texts += (i > 2 ? "|" : "") + words[i];
        return texts;
    }
    // Whether the editor still runs 5 s after Ctrl+Q (or its answer).
    void ExpectEndedWithin5s() {
        EXPECT_EQ(Finish(5000), 0) << "the editor is still running 5 s after Quit\n" << Log();
    }
};

TEST_F(Panels, QuitFromThePreferencesOrTheInspectorEndsTheEditorAskingFirstAboutAnEditedDocument) {
    struct Case {
        const char* panel;
        bool edited;
    };
    const Case cases[] = {{"Preferences", false}, {"Inspector", true}};
    const std::string path = folder.File("quit.xml");
    TamsoTest::WritePipelineFile(path, {{"SeedProcessors CalibrateImage", wxPoint(450, 250), true}});
    const std::string saved = ZelTest::ReadFile(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        Start({path});
        const wxRect placed = Place("^quit\\.xml$", kDocument);
        const wxRect box = TheBox(placed);
        // The box's menu: title, Flip, Info, Remove.
        if (c.edited) {
            ChooseFromBoxMenu(box, 1);
            EXPECT_TRUE(ZelTest::Eventually([] { return ZelTest::ManagedWindowNamed("quit.xml*") != 0; }, 3000))
                << "the flip did not edit the document";
        }
        if (std::string(c.panel) == "Inspector") {
            ChooseFromBoxMenu(box, 2);
        } else {
            const wxRect palette = TamsoTest::WindowGeometry("^TamsoStudio$");
            Click(palette.x + palette.width / 2, palette.y + palette.height - 40);
            Xdotool({"key", "ctrl+comma"});
        }
        const unsigned long panel = ActivePanel(c.panel);
        ASSERT_NE(panel, 0u) << Log();
        TamsoTest::Screenshot(std::string("TamsoStudioPanels_quit_from_") + c.panel + ".png");

        Xdotool({"key", "ctrl+q"}, 0);
        if (c.edited) {
            const unsigned long question = HelperShown("MessageBox");
            ASSERT_NE(question, 0u) << "Ctrl+Q from the " << c.panel << " asked nothing\n" << Log();
            EXPECT_NE(BoxTexts(question).find("Do you want to save the changes you made in"), std::string::npos)
                << BoxTexts(question);
            ASSERT_TRUE(HasKeyboard(question));
            Xdotool({"key", "alt+n"}, 0);
        }
        ExpectEndedWithin5s();
        EXPECT_EQ(ZelTest::ReadFile(path), saved) << "saved though the answer was No";
        EXPECT_FALSE(Logged("wx assertion")) << Log();
        EndEditor();
    }
}

}  // namespace
