// The editor from its built application tree, driven by keys and mouse as
// a user drives it, its questions shown by the real MessageBox helper and
// answered with keys: File > Revert (a file that no longer reads, then one
// that does), Copy and Cut after Clear, and a Quit cancelled at the
// question about unsaved changes.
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
#include "Executable.h"
#include "GuiDriving.h"
#include "BuiltEditor.h"
#include "GuiTestSupport.h"
#include "Pipeline.h"
#include "PipelineFile.h"
#include "Processor.h"
#include "ProcessorDescription.h"
#include "ScreenReading.h"
#include "System.h"
#include "TamsoImmediateCanvas.h"
#include "TemporaryHome.h"

namespace {

using TamsoTest::CaptionStrips;

std::string Point(int v) { return std::to_string(v); }

// The first line a program writes to its standard output ("" when none, or
// when it fails).
std::string OutputOf(const std::vector<std::string>& words) {
    const std::string text = TamsoTest::CommandOutput(words);
    return text.substr(0, text.find('\n'));
}


class DocumentCommands : public TamsoTest::BuiltEditorTest {
protected:
    DocumentCommands() : BuiltEditorTest("tamso-commands", "tamso-commands-home") {}

    void TearDown() override {
        // A question a failed test left open would be found by the next one.
        for (int i = 0; i < 5; ++i) {
            const std::string window = OutputOf({"/usr/bin/xdotool", "search", "--onlyvisible", "--class", "^MessageBox$"});
            if (window.empty()) break;
            const int helper = std::atoi(OutputOf({"/usr/bin/xdotool", "getwindowpid", window}).c_str());
            if (helper > 0) kill(helper, SIGKILL);
            TamsoTest::Pump(200);
        }
        BuiltEditorTest::TearDown();
    }

    // Keys go to the window under the pointer (no window manager moves the
    // focus): over the document's status bar they reach its menus without
    // a click on the canvas, which would change the selection.
    void KeyInDocument(const std::string& key) {
        Xdotool({"mousemove", "700", "590"}, 100);
        Xdotool({"key", key});
    }
    // Waits for the MessageBox helper's window, keeps a screenshot of it and
    // answers it with a key. The helper's texts (its arguments after the
    // mode, joined by "|"), "" when no box showed.
    std::string AnswerQuestion(const std::string& shot, const std::string& key) {
        std::string window;
        ZelTest::Eventually(
            [&] {
                window = OutputOf({"/usr/bin/xdotool", "search", "--onlyvisible", "--class", "^MessageBox$"});
                return !window.empty();
            },
            5000);
        if (window.empty()) return "";
        const std::string helper = OutputOf({"/usr/bin/xdotool", "getwindowpid", window});
        const std::string texts = HelperTexts(helper);
        TamsoTest::Pump(300);  // drawn
        TamsoTest::Screenshot(shot);
        Xdotool({"windowfocus", "--sync", window}, 100);
        Xdotool({"key", key});
        // Ended once the editor has its answer (and another box may follow).
        EXPECT_TRUE(ZelTest::Eventually(
            [&] {
                const std::string stat = ZelTest::ReadFile("/proc/" + helper + "/stat");
                const std::size_t state = stat.rfind(')');
                return state == std::string::npos || stat.compare(state, 3, ") Z") == 0;
            },
            5000))
            << texts;
        TamsoTest::Pump(300);
        return texts;
    }
    std::vector<wxRect> BoxesShown(const std::string& shot) {
        return CaptionStrips(TamsoTest::Screenshot(shot), kDocument);
    }
    // Shots until the document shows count boxes (an answer or a key is
    // acted on, then painted, in the editor's own time); the last shot's.
    std::vector<wxRect> BoxesShownBecome(const std::string& shot, std::size_t count) {
        std::vector<wxRect> boxes;
        ZelTest::Eventually([&] { return (boxes = BoxesShown(shot)).size() == count; }, 5000);
        return boxes;
    }
    // Drags the palette's first processor (CalibrateImage) into the document.
    void DropFirstPrototype(const wxPoint& to) {
        const std::vector<wxRect> prototypes =
            CaptionStrips(TamsoTest::Screenshot("TamsoStudioDocumentCommands_palette.png"), wxRect(0, 60, 280, 560));
        ASSERT_FALSE(prototypes.empty());
        const std::size_t before = Log().size();
        Xdotool(TamsoTest::DragWords(prototypes[0].GetLeft() + 20, prototypes[0].GetTop() + 2, to.x, to.y));
        ASSERT_TRUE(ZelTest::Eventually([&] { return Logged("ended: copied", before); }, 5000)) << Log();
        TamsoTest::Pump(500);
    }

    // The document window stands beside the palette (about 280 wide).
    const wxRect kDocument = wxRect(300, 90, 780, 480);
};

}  // namespace

TEST_F(DocumentCommands, RevertFromTheFileMenuKeepsTheDocumentWhenTheFileFailsThenBringsTheFileBack) {
    const std::string path = folder.File("revert.xml");
    TamsoTest::WritePipelineFile(path, {{"SeedProcessors CalibrateImage", wxPoint(100, 100)},
                                       {"SeedProcessors BaboonImage", wxPoint(400, 250)}});
    const std::string saved = ZelTest::ReadFile(path);
    Start({path});
    std::vector<wxRect> boxes = BoxesShownBecome("TamsoStudioDocumentCommands_opened.png", 2);
    ASSERT_EQ(boxes.size(), 2u);

    // One box selected and deleted: the document is edited.
    std::sort(boxes.begin(), boxes.end(), [](const wxRect& a, const wxRect& b) { return a.x < b.x; });
    Xdotool({"mousemove", Point(boxes[0].GetLeft() + 20), Point(boxes[0].GetTop() + 3), "click", "1"});
    const std::size_t deleted = Log().size();
    KeyInDocument("Delete");
    ASSERT_TRUE(ZelTest::Eventually([&] { return Logged("Delete", deleted); }, 5000)) << Log();
    ASSERT_EQ(BoxesShownBecome("TamsoStudioDocumentCommands_edited.png", 1).size(), 1u);

    // The file no longer reads: the core says why, the document says it is
    // kept, and it is: one box, still edited.
    ZelTest::WriteFile(path, "this is no pipeline");
    KeyInDocument("alt+f");
    Xdotool({"key", "r"});
    ASSERT_EQ(AnswerQuestion("TamsoStudioDocumentCommands_revert_question.png", "Return"),
              "Discard changes and reload the last saved version?|Revert to Saved");
    const std::string why = AnswerQuestion("TamsoStudioDocumentCommands_revert_why.png", "Return");
    EXPECT_NE(why.find("FAIL while loading pipeline " + path), std::string::npos) << why;
    const std::string kept = AnswerQuestion("TamsoStudioDocumentCommands_revert_kept.png", "Return");
    EXPECT_NE(kept.find(path), std::string::npos) << kept;
    EXPECT_NE(kept.find("The document was left as it was."), std::string::npos) << kept;
    EXPECT_EQ(BoxesShown("TamsoStudioDocumentCommands_revert_failed.png").size(), 1u);

    // The file reads again: Revert brings both boxes back, unedited.
    ZelTest::WriteFile(path, saved);
    KeyInDocument("alt+f");
    Xdotool({"key", "r"});
    EXPECT_EQ(AnswerQuestion("TamsoStudioDocumentCommands_revert_again.png", "Return"),
              "Discard changes and reload the last saved version?|Revert to Saved");
    EXPECT_EQ(BoxesShownBecome("TamsoStudioDocumentCommands_reverted.png", 2).size(), 2u);

    // Unedited: Quit asks nothing.
    KeyInDocument("ctrl+q");
    EXPECT_EQ(Finish(), 0) << Log();
    EXPECT_EQ(ZelTest::ReadFile(path), saved);
    EXPECT_EQ(Log().find("wx assertion"), std::string::npos) << Log();
}

TEST_F(DocumentCommands, CopyAndCutAfterClearDoNothing) {
    Start({});
    Xdotool({"mousemove", "200", "400", "click", "1", "sleep", "0.2", "key", "ctrl+n"}, 800);
    DropFirstPrototype(wxPoint(600, 300));
    const std::vector<wxRect> boxes = BoxesShownBecome("TamsoStudioDocumentCommands_dropped.png", 1);
    ASSERT_EQ(boxes.size(), 1u);
    // Selected: the focus ring is drawn around it.
    Xdotool({"mousemove", Point(boxes[0].GetLeft() + 20), Point(boxes[0].GetTop() + 3), "click", "1"});

    // Pipeline > Clear, answered Yes.
    KeyInDocument("alt+p");
    Xdotool({"key", "c"});
    EXPECT_EQ(AnswerQuestion("TamsoStudioDocumentCommands_clear_question.png", "Return"),
              "To delete all Processors in this Pipeline|Are you sure?");
    EXPECT_TRUE(BoxesShownBecome("TamsoStudioDocumentCommands_cleared.png", 0).empty());

    // Copy, then Cut: the editor lives through both and copies nothing.
    const std::size_t before = Log().size();
    KeyInDocument("ctrl+c");
    KeyInDocument("ctrl+x");
    EXPECT_TRUE(ZelTest::Eventually([&] { return Logged("Delete", before); }, 5000)) << Log();
    ASSERT_TRUE(Alive()) << Log();
    KeyInDocument("ctrl+v");
    TamsoTest::Pump(300);
    EXPECT_TRUE(BoxesShown("TamsoStudioDocumentCommands_pasted.png").empty());

    // Untitled and cleared: Quit asks nothing.
    KeyInDocument("ctrl+q");
    EXPECT_EQ(Finish(), 0) << Log();
    EXPECT_EQ(Log().find("wx assertion"), std::string::npos) << Log();
}

TEST_F(DocumentCommands, CancellingQuitClosesNoDocument) {
    const std::string path = folder.File("kept.xml");
    TamsoTest::WritePipelineFile(path, {{"SeedProcessors CalibrateImage", wxPoint(100, 100)}});
    Start({path});
    // A second, edited document over the first.
    Xdotool({"mousemove", "200", "400", "click", "1", "sleep", "0.2", "key", "ctrl+n"}, 800);
    DropFirstPrototype(wxPoint(600, 300));

    const std::size_t quit = Log().size();
    KeyInDocument("ctrl+q");
    const std::string question = AnswerQuestion("TamsoStudioDocumentCommands_quit_question.png", "Escape");
    EXPECT_NE(question.find("Do you want to save the changes you made in"), std::string::npos) << question;
    // Both documents are still open: the saved one was not closed first.
    ASSERT_TRUE(Alive()) << Log();
    EXPECT_FALSE(Logged("canClose", quit)) << Log();
    EXPECT_FALSE(OutputOf({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "kept"}).empty());
    TamsoTest::Screenshot("TamsoStudioDocumentCommands_quit_cancelled.png");

    // Quit again, without saving: the editor ends.
    KeyInDocument("ctrl+q");
    AnswerQuestion("TamsoStudioDocumentCommands_quit_again.png", "alt+n");
    EXPECT_EQ(Finish(), 0) << Log();
    EXPECT_EQ(Log().find("wx assertion"), std::string::npos) << Log();
}
