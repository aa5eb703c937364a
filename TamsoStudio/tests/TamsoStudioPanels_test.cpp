// The built editor's panels under a window manager, as a user meets them.
// The application's keys work with the Preferences or the Inspector active
// as they do from the palette: Ctrl+Q ends the editor, asking first about an
// edited document. A processor's configuration whose settings cannot be
// written in the home folder starts no dialog: the editor's error box names
// the file (or the folder that could not be made) and the system's reason,
// from the box's menu and from the Inspector's button alike, and the
// document is left unedited.
#define TAMSO_TEST_WINDOW_MANAGER 1

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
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
            [&] {
                boxes = CaptionStrips(TamsoTest::Screenshot("TamsoStudioPanels_box.png"), document);
                return boxes.size() == 1;
            },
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
    // The texts of a MessageBox helper's box.
    static std::string BoxTexts(unsigned long box) {
        const std::vector<long> owner = ZelTest::PropertyNumbers(box, "_NET_WM_PID");
        return owner.empty() ? "" : HelperTexts(std::to_string(owner[0]));
    }
    // Whether the editor still runs 5 s after Ctrl+Q (or its answer).
    void ExpectEndedWithin5s() {
        EXPECT_EQ(Finish(5000), 0) << "the editor is still running 5 s after Quit\n" << Log();
    }
};

TEST_F(Panels, QuitFromAPanelEndsTheEditorAskingFirstAboutAnEditedDocument) {
    struct Case {
        const char* panel;  // its title
        bool edited;
        std::vector<std::string> keys;  // on the palette, which open it; none: the box's Info
    };
    const Case cases[] = {{"Preferences", false, {"ctrl+comma"}},
                          {"Inspector", true, {}},
                          {"About TamsoStudio", true, {"alt+h", "Return"}}};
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
        if (c.keys.empty()) {
            ChooseFromBoxMenu(box, 2);
        } else {
            const wxRect palette = TamsoTest::WindowGeometry("^TamsoStudio$");
            Click(palette.x + palette.width / 2, palette.y + palette.height - 40);
            for (const std::string& key : c.keys) Xdotool({"key", key});
        }
        const unsigned long panel = ActivePanel(c.panel);
        ASSERT_NE(panel, 0u) << Log();
        const std::string word(c.panel, std::strcspn(c.panel, " "));
        TamsoTest::Screenshot("TamsoStudioPanels_quit_from_" + word + ".png");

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

// A home whose dialog settings cannot be written: a plain file where their
// folder would be, or a home nothing can be made in.
TEST_F(Panels, AConfigurationWhoseSettingsCannotBeWrittenStartsNoDialogSaysWhyAndEditsNothing) {
    const ZelTest::UnwritableFolder unwritable("tamso-panels-unwritable");
    const std::string exchange = home.Path() + "/.DialogBoxesServer";
    struct Case {
        const char* name;
        std::string home;
        std::string where, why;  // the path and the reason the box gives
    };
    std::vector<Case> cases = {{"a plain file in the settings' folder's place", home.Path(),
                                exchange + "/.ListSelectorDialog.", "Not a directory"}};
    if (!unwritable.Path().empty())
        cases.push_back({"a home nothing can be made in", unwritable.Path(), unwritable.Path() + "/.DialogBoxesServer/",
                         unwritable.Reason()});
    ZelTest::WriteFile(exchange, "not a folder\n");
    const std::string path = folder.File("display.xml");
    TamsoTest::WritePipelineFile(path, {{"SeedProcessors TerminalDisplay", wxPoint(450, 250), true}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("HOME", c.home.c_str(), 1);
        Start({path});
        setenv("HOME", home.Path().c_str(), 1);
        const wxRect placed = Place("^display\\.xml$", kDocument);
        const wxRect box = TheBox(placed);

        // The box's menu: title, Config, Flip, Info, Remove; then the
        // Inspector's Config button, at its bottom right.
        const char* ways[] = {"menu", "inspector"};
        for (const char* way : ways) {
            SCOPED_TRACE(way);
            const std::size_t before = Log().size();
            if (std::string(way) == "menu") {
                ChooseFromBoxMenu(box, 1);
            } else {
                ChooseFromBoxMenu(box, 3);
                const unsigned long inspector = ActivePanel("Inspector");
                ASSERT_NE(inspector, 0u) << Log();
                const ZelTest::ScreenRect r = ZelTest::WindowRect(inspector);
                TamsoTest::Screenshot("TamsoStudioPanels_inspector.png");
                Click(r.x + r.width - 50, r.y + r.height - 24);
            }
            const unsigned long error = HelperShown("MessageBox");
            TamsoTest::Screenshot(std::string("TamsoStudioPanels_not_written_") + way + ".png");
            EXPECT_EQ(HelperWindow("Formwell"), 0u) << "a dialog was started";
            EXPECT_FALSE(HasChildNamed("Formwell")) << "a dialog was started";
            EXPECT_FALSE(Logged("====>", before)) << "a dialog was started\n" << Log();
            ASSERT_NE(error, 0u) << "no error box\n" << Log();
            const std::string texts = BoxTexts(error);
            EXPECT_NE(texts.find(c.where), std::string::npos) << texts;
            EXPECT_NE(texts.find(": " + c.why), std::string::npos) << texts;
            ASSERT_TRUE(HasKeyboard(error));
            Xdotool({"key", "Return"});
            ASSERT_TRUE(HelperGone("MessageBox")) << Log();
            TamsoTest::Pump(300);
            EXPECT_NE(ZelTest::ManagedWindowNamed("display.xml"), 0u);
            EXPECT_EQ(ZelTest::ManagedWindowNamed("display.xml*"), 0u) << "the document is marked edited";
        }

        // Unedited: Quit asks nothing.
        Click(placed.GetRight() - 60, placed.GetBottom() - 60);
        Xdotool({"key", "ctrl+q"}, 0);
        ExpectEndedWithin5s();
        EXPECT_FALSE(Logged("wx assertion")) << Log();
        EndEditor();
    }
}

}  // namespace
