// The dialog client in in-process mode, against a scripted dialog library.
// (Out-of-process mode, once chosen, lasts for the process, so these tests
// live in their own program.)
#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "CapturingOutput.h"
#include "DialogBox.h"
#include "Executable.h"
#include "TemporaryHome.h"

namespace {

using ZelTest::CaptureTrace;

// Path of the scripted dialog library, built from the folder the running test program lives in.
std::string ModulePath() {
    return std::string(Executable::SelfPath()) +
           "../testmodules/ScriptedDialogModule.bundle/Contents/MacOS/ScriptedDialogModule";
}

// Each test gets a fresh temporary home, the folder the client's exchange files live under.
class InProcessDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_home.reset(new ZelTest::TemporaryHome("zel-inproc"));
        m_dir = m_home->Path();
    }
    // Resetting here removes the temporary home at the end of every test.
    void TearDown() override { m_home.reset(); }
    std::unique_ptr<ZelTest::TemporaryHome> m_home;
    std::string m_dir;
};

TEST_F(InProcessDialogTest, WithoutALibraryNothingCanBePrepared) {
    CaptureTrace trace;
    // Everything below needs in-process mode; once out-of-process mode is chosen it lasts for the
    // process.
    ASSERT_FALSE(DialogBox::UsesExternalProcess());
    DialogBox::Client client;
    EXPECT_FALSE(client.Prepare("DoubleDialog", "t", 1));
    EXPECT_TRUE(trace.Contains("Trace -> DialogBox::Client::Prepare: DialogBox Library has not been loaded\n"));
    // The three-argument constructor turns Prepare's false into a thrown Debug::ErrorReport.
    EXPECT_THROW(DialogBox::Client("DoubleDialog", "t", 1), Debug::ErrorReport);

    try {
        // An unopenable path throws from the constructor, so reaching the next line means the
        // library opened.
        DialogBox::UseDialogBoxLibrary library("/nonexistent/Dialogs");
        ADD_FAILURE() << "opened";
    } catch (const Debug::ErrorReport& e) {
        EXPECT_STREQ(e.Text(), "[Fail to load Library /nonexistent/Dialogs][File-Common/DialogBox][Line-27]");
    }
}

TEST_F(InProcessDialogTest, BoxesComeFromTheLibraryAndAnswerThroughTheExchangeFile) {
    CaptureTrace trace;
    {
        // The library stays open only while this object lives; the closing brace further down
        // closes it again.
        DialogBox::UseDialogBoxLibrary library(ModulePath().c_str());
        ASSERT_TRUE(DialogBox::DialogBoxLibrary().IsOpened());

        DialogBox::Client client("DoubleDialog", "Gain", 4);
        // As the expectations below show, the scripted DoubleDialog doubles Value (21 gives 42)
        // and echoes Info, title and number joined by "|".
        EXPECT_TRUE(client.WriteControl("Value", 21));
        EXPECT_TRUE(client.WriteControl("Info", "x<y"));
        EXPECT_EQ(client.ShowAndWait(), 1);
        int value = 0;
        std::string echo;
        EXPECT_TRUE(client.ReadControl("Value", value));
        EXPECT_TRUE(client.ReadControl("Echo", echo));
        EXPECT_EQ(value, 42);
        EXPECT_EQ(echo, "x<y|Gain|4");

        // Prepared again for another box.
        ASSERT_TRUE(client.Prepare("CancelDialog", nullptr, 4));
        // A box that answers cancel gives 0, and the client can be prepared again right after.
        EXPECT_EQ(client.ShowAndWait(), 0);

        trace.Clear();
        ASSERT_TRUE(client.Prepare("BrokenDialog", nullptr, 4));
        // A box that fails to show is reported with the same error text as a server program that
        // cannot start, and gives 0.
        EXPECT_EQ(client.ShowAndWait(), 0);
        EXPECT_TRUE(trace.Contains("Error -> Fail to start DialogBoxesServer\n"));

        trace.Clear();
        // A name the library does not hold and an object in it that is not a dialog box both fail
        // Prepare with the same trace.
        EXPECT_FALSE(client.Prepare("NoSuchDialog", nullptr, 4));
        EXPECT_TRUE(trace.Contains("DialogBox::Client::Prepare can't find dialog NoSuchDialog"));
        EXPECT_FALSE(client.Prepare("PlainObject", nullptr, 4));  // not a dialog box
        EXPECT_TRUE(trace.Contains("DialogBox::Client::Prepare can't find dialog PlainObject"));
    }
    // The scope closed the library again.
    EXPECT_FALSE(DialogBox::DialogBoxLibrary().IsOpened());
    // With the library closed, Prepare fails again just as it did before any library was opened.
    DialogBox::Client client;
    EXPECT_FALSE(client.Prepare("DoubleDialog", "t", 1));
}

}  // namespace
