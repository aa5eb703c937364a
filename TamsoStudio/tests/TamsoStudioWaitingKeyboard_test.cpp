// The built editor under a window manager while it waits for a helper, a
// question of the MessageBox helper or a list dialog of Formwell, as a user
// meets it: a click that activates one of the editor's windows (the
// palette, the waiting document) hands the keyboard back to the waiting
// box, as under a desktop program's modal dialog, so Return answers it. A
// click on another program's window, or on the desktop, leaves the
// keyboard where the window manager puts it.
#define TAMSO_TEST_WINDOW_MANAGER 1

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/frame.h>

// With the editor's fixture: the test display, the window manager's view.
#include "BuiltEditor.h"
#include "ScreenReading.h"

namespace {

using TamsoTest::CaptionStrips;
using ZelTest::ScreenRect;

class WaitingKeyboard : public TamsoTest::BuiltEditorTest {
protected:
    WaitingKeyboard() : BuiltEditorTest("tamso-keyboard", "tamso-keyboard-home") {}

    void TearDown() override {
        delete elsewhere;
        BuiltEditorTest::TearDown();
    }

    // How long the keyboard may take to reach a window.
    static constexpr long kKeyboardTime = 2000;
    void ClickOn(unsigned long window) {
        const ScreenRect r = ZelTest::WindowRect(window);
        Click(r.CentreX(), r.y + r.height - 20);
    }
    // A window of another program (this test's), at the screen's bottom left.
    unsigned long ShowElsewhere() {
        elsewhere = new wxFrame(nullptr, wxID_ANY, "Elsewhere", wxDefaultPosition, wxSize(240, 200));
        elsewhere->Show();
        Place("Elsewhere", wxRect(20, 700, 240, 200));
        return ZelTest::ManagedWindowNamed("Elsewhere");
    }

    // The document stands right of the palette, large.
    const wxRect kDocument = wxRect(300, 0, 900, 600);
    wxFrame* elsewhere = nullptr;
};

TEST_F(WaitingKeyboard, AClickOnThePaletteGivesTheKeyboardBackToTheQuestionAndOneElsewhereLeavesItThere) {
    const std::string path = folder.File("clear.xml");
    TamsoTest::WritePipelineFile(path, {{"SeedProcessors CalibrateImage", wxPoint(100, 100)}});
    Start({path});
    const wxRect placed = Place("clear\\.xml", kDocument);
    const unsigned long palette = ZelTest::ManagedWindowNamed("TamsoStudio");
    ASSERT_NE(palette, 0u);
    const unsigned long document = ZelTest::ManagedWindowNamed("clear.xml");
    ASSERT_NE(document, 0u);
    const unsigned long other = ShowElsewhere();
    ASSERT_NE(other, 0u);

    // Pipeline > Clear, from the keyboard of the focused document.
    Click(placed.GetRight() - 60, placed.GetBottom() - 60);
    Xdotool({"key", "alt+p"});
    Xdotool({"key", "c"});
    const unsigned long question = HelperShown("MessageBox");
    ASSERT_NE(question, 0u) << Log();
    ASSERT_TRUE(HasKeyboard(question, kKeyboardTime));

    // Another program's window keeps the keyboard it was given.
    ClickOn(other);
    EXPECT_TRUE(HasKeyboard(other, kKeyboardTime));
    TamsoTest::Screenshot("TamsoStudioWaitingKeyboard_elsewhere.png");
    TamsoTest::Pump(1000);
    EXPECT_EQ(ZelTest::ActiveWindow(), other) << "the editor took the keyboard back from another program";
    EXPECT_EQ(HelperWindow("MessageBox"), question);
    // A click on the desktop leaves the keyboard where the window manager
    // puts it (openbox: nowhere).
    Click(1000, 900);
    TamsoTest::Pump(1000);
    const unsigned long afterDesktop = ZelTest::ActiveWindow();
    for (unsigned long editor : {palette, document, question}) EXPECT_NE(afterDesktop, editor);
    EXPECT_EQ(HelperWindow("MessageBox"), question);

    // A click on the palette activates the waiting editor: the keyboard goes
    // to its question.
    ClickOn(palette);
    TamsoTest::Screenshot("TamsoStudioWaitingKeyboard_palette.png");
    EXPECT_TRUE(HasKeyboard(question, kKeyboardTime)) << "the palette keeps the keyboard from the question";
    EXPECT_TRUE(ZelTest::StackedAbove(question, palette));

    // Return answers Yes: cleared.
    Xdotool({"key", "Return"});
    ASSERT_TRUE(HelperGone("MessageBox")) << Log();
    EXPECT_TRUE(ZelTest::Eventually(
        [&] {
            return CaptionStrips(TamsoTest::Screenshot("TamsoStudioWaitingKeyboard_cleared.png"), placed).empty();
        },
        5000));
    EXPECT_FALSE(Logged("wx assertion")) << Log();
}

TEST_F(WaitingKeyboard, AClickOnItsDocumentGivesTheKeyboardBackToAFormwellListDialog) {
    const std::string path = folder.File("display.xml");
    TamsoTest::WritePipelineFile(path, {{"SeedProcessors TerminalDisplay", wxPoint(450, 300), true}});
    Start({path});
    const wxRect placed = Place("display\\.xml", kDocument);
    const std::vector<wxRect> boxes =
        CaptionStrips(TamsoTest::Screenshot("TamsoStudioWaitingKeyboard_display.png"), placed);
    ASSERT_EQ(boxes.size(), 1u);
    const unsigned long document = ZelTest::ManagedWindowNamed("display.xml");
    ASSERT_NE(document, 0u);

    // The display's menu, its first entry: the list dialog of Formwell.
    Click(boxes[0].x + boxes[0].width / 2, boxes[0].y + boxes[0].height / 2, "3");
    Xdotool({"key", "Down"}, 100);
    const std::size_t before = Log().size();
    Xdotool({"key", "Return"});
    const unsigned long dialog = HelperShown("Formwell");
    ASSERT_NE(dialog, 0u) << Log();
    ASSERT_TRUE(HasKeyboard(dialog, kKeyboardTime));

    // A click on the waiting document gives the keyboard back to the dialog.
    Click(placed.GetRight() - 60, placed.GetBottom() - 60);
    TamsoTest::Screenshot("TamsoStudioWaitingKeyboard_document.png");
    EXPECT_TRUE(HasKeyboard(dialog, kKeyboardTime)) << "the document keeps the keyboard from its dialog";

    // Return takes the list's current entry: accepted.
    Xdotool({"key", "Return"});
    ASSERT_TRUE(HelperGone("Formwell")) << Log();
    EXPECT_TRUE(ZelTest::Eventually([&] { return Logged("=====>1", before); }, 5000)) << Log();
    EXPECT_FALSE(Logged("wx assertion")) << Log();
}

}  // namespace
