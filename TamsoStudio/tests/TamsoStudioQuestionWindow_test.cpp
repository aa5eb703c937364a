// The built editor's questions under a window manager, as a user meets
// them: Pipeline > Clear on a large document with boxes shows its question
// over that document, tied to it; a click on the waiting document leaves
// the question on top with the focus, one on the palette leaves it on top,
// Alt+Tab to another of the editor's windows comes back to it, and a key
// typed then answers it.
#define TAMSO_TEST_WINDOW_MANAGER 1

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "BuiltEditor.h"
#include "Eventually.h"
#include "GuiTestSupport.h"
#include "ManagedWindows.h"
#include "ScreenReading.h"

namespace {

using TamsoTest::CaptionStrips;
using TamsoTest::kXPoll;
using ZelTest::ScreenRect;

using TamsoTest::Text;

class QuestionWindow : public TamsoTest::BuiltEditorTest {
protected:
    QuestionWindow() : BuiltEditorTest("tamso-question", "tamso-question-home") {}

    // The MessageBox helper's box once it shows, 0 when it does not.
    static unsigned long Question() { return HelperShown("MessageBox"); }
    // Until the question is gone (answered): true when it went.
    bool Answered() const { return HelperGone("MessageBox"); }

    // The document stands right of the palette, large.
    const wxRect kDocument = wxRect(300, 0, 900, 900);
};

TEST_F(QuestionWindow, ClearAsksOverTheDocumentAndAClickOnTheDocumentLeavesTheQuestionOnTop) {
    const std::string path = folder.File("clear.xml");
    TamsoTest::WritePipelineFile(path, {{"SeedProcessors CalibrateImage", wxPoint(100, 100)},
                                       {"SeedProcessors BaboonImage", wxPoint(400, 250)}});
    Start({path});
    const wxRect placed = Place("clear\\.xml", kDocument);
    const unsigned long document = std::strtoul(
        TamsoTest::CommandOutput({"xdotool", "search", "--onlyvisible", "--limit", "1", "--name", "clear\\.xml"})
            .c_str(),
        nullptr, 10);
    ASSERT_NE(document, 0u);
    const unsigned long palette = ZelTest::ManagedWindowNamed("TamsoStudio");
    ASSERT_NE(palette, 0u);
    ASSERT_EQ(CaptionStrips(TamsoTest::Screenshot("TamsoStudioQuestionWindow_opened.png"), placed).size(), 2u);
    const wxPoint empty(placed.GetRight() - 60, placed.GetBottom() - 60);

    // Pipeline > Clear, from the keyboard of the focused document.
    Xdotool({"mousemove", Text(empty.x), Text(empty.y), "click", "1"});
    Xdotool({"key", "alt+p"});
    Xdotool({"key", "c"});
    const unsigned long question = Question();
    ASSERT_NE(question, 0u) << Log();

    // Tied to the document and centred over it.
    const std::vector<long> transientFor = ZelTest::PropertyNumbers(question, "WM_TRANSIENT_FOR");
    EXPECT_EQ(transientFor, std::vector<long>{static_cast<long>(document)});
    const ScreenRect box = ZelTest::FrameRect(question), over = ZelTest::WindowRect(document);
    EXPECT_NEAR(box.CentreX(), over.CentreX(), 40);
    EXPECT_NEAR(box.CentreY(), over.CentreY(), 40);

    // The user clicks the waiting document: the question stays on top and
    // keeps the focus.
    Xdotool({"mousemove", Text(empty.x), Text(empty.y), "click", "1"}, 700);
    TamsoTest::Screenshot("TamsoStudioQuestionWindow_clicked.png");
    EXPECT_TRUE(ZelTest::StackedAbove(question, document)) << "the document covers its question";
    EXPECT_EQ(ZelTest::ActiveWindow(), question) << "keys go to the waiting document";
    // Another window of the waiting editor, the palette: the question stays
    // above it; Alt+Tab, which activates another of the editor's windows
    // without a click, leaves the focus on the question.
    const ScreenRect paletteRect = ZelTest::WindowRect(palette);
    Xdotool({"mousemove", Text(paletteRect.CentreX()), Text(paletteRect.y + paletteRect.height - 20), "click", "1"},
            500);
    EXPECT_TRUE(ZelTest::StackedAbove(question, palette)) << "the palette covers the question";
    Xdotool({"key", "alt+Tab"}, 500);
    EXPECT_TRUE(ZelTest::Eventually([&] { return ZelTest::ActiveWindow() == question; }, 2000, kXPoll))
        << "Alt+Tab took the keyboard from the question";

    // Return, typed at no window in particular, answers Yes: cleared.
    Xdotool({"key", "Return"});
    ASSERT_TRUE(Answered()) << Log();
    EXPECT_TRUE(ZelTest::Eventually(
        [&] { return CaptionStrips(TamsoTest::Screenshot("TamsoStudioQuestionWindow_cleared.png"), placed).empty(); },
        5000));

    // Quit asks about the cleared file, over the document too; No quits.
    Xdotool({"key", "ctrl+q"});
    const unsigned long save = Question();
    ASSERT_NE(save, 0u) << Log();
    EXPECT_EQ(ZelTest::PropertyNumbers(save, "WM_TRANSIENT_FOR"), std::vector<long>{static_cast<long>(document)});
    Xdotool({"key", "alt+n"});
    EXPECT_EQ(Finish(), 0) << Log();
    EXPECT_FALSE(Logged("wx assertion")) << Log();
}

}  // namespace
