// The dialog client in out-of-process mode, against a stub dialog server.
#include "DialogBox.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <fstream>
#include <sstream>
#include <vector>

#include "CapturingOutput.h"
#include "Executable.h"
#include "TemporaryHome.h"

namespace {

using ZelTest::CaptureTrace;
using ZelTest::ReadFile;
using ZelTest::RemoveTree;

// Stand-in for Formwell: records its arguments (one per line) and the
// inputs it was given, then answers as ZEL_STUB_MODE says.
const char kStub[] =
    "#!/bin/sh\n"
    "out=\"$ZEL_STUB_DIR\"\n"
    ": > \"$out/args\"\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out/args\"; done\n"
    "if [ \"$2\" = \"-1\" ]; then file=\"$HOME/.DialogBoxesServer/.$1\"; else file=\"$HOME/.DialogBoxesServer/.$1.$2\"; fi\n"
    "cp \"$file\" \"$out/inputs\" 2>/dev/null\n"
    "case \"$ZEL_STUB_MODE\" in\n"
    "  accept) cp \"$out/reply\" \"$file\"; exit 1 ;;\n"
    "  garbage) printf 'not an archive' > \"$file\"; exit 1 ;;\n"
    "  remove) rm -f \"$file\"; exit 1 ;;\n"
    "  signal) kill -KILL $$ ;;\n"
    "  status) exit 7 ;;\n"
    "  *) exit 0 ;;\n"
    "esac\n";

// Makes the protected SetServerProgram public so a test can point the client at the stub script.
class StubClient : public DialogBox::Client {
public:
    using DialogBox::Client::SetServerProgram;
};

class DialogClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A null path selects the dialog server program for the whole process; repeating it in
        // every SetUp keeps that choice.
        DialogBox::UseDialogBoxLibrary external(nullptr);
        m_home.reset(new ZelTest::TemporaryHome("zel-dialog"));
        m_dir = m_home->Path();
        // The stub writes its records (args, inputs) into the folder named by ZEL_STUB_DIR.
        setenv("ZEL_STUB_DIR", m_dir.c_str(), 1);
        m_stub = m_dir + "/Formwell";
        // The temporary stream is flushed and closed at the end of the statement, before chmod
        // makes the script executable.
        std::ofstream(m_stub) << kStub;
        chmod(m_stub.c_str(), 0755);
    }
    void TearDown() override {
        // Unset so that a stub mode from one test never carries into the next.
        unsetenv("ZEL_STUB_MODE");
        unsetenv("ZEL_STUB_DIR");
        m_home.reset();
    }
    // Writes the document the stub copies over the exchange file in accept mode, wrapped in the
    // same header and Archive element the client writes.
    void Reply(const std::string& archiveBody) {
        std::ofstream(m_dir + "/reply") << "<?xml version=\"1.0\"?>\n<Archive Name=\"XmlConfig\">\n"
                                        << archiveBody << "</Archive>\n";
    }
    // ShowAndWait prints the command line ("====>") and the result ("=====>") to stdout, so it is
    // captured here for the tests that check it.
    int Run(StubClient& client, const char* mode, std::string* console = nullptr) {
        setenv("ZEL_STUB_MODE", mode, 1);
        client.SetServerProgram(m_stub);
        testing::internal::CaptureStdout();
        int result = client.ShowAndWait();
        std::string out = testing::internal::GetCapturedStdout();
        if (console) *console = out;
        return result;
    }

    std::unique_ptr<ZelTest::TemporaryHome> m_home;
    std::string m_dir;
    std::string m_stub;
};

// Number -1 gives the section path "/Name" and any other number, 0 included, gives "/Name/number";
// a null title keeps the earlier title, and a fresh client starts with "".
TEST_F(DialogClientTest, SectionPathsTitlesAndTheProgramPath) {
    DialogBox::Client client;
    EXPECT_EQ(client.ServerProgram(),
              std::string(Executable::SelfPath()) + "../Resources/Formwell.app/Contents/MacOS/Formwell");
    EXPECT_FALSE(client.IsReadyToShow());
    ASSERT_TRUE(client.Prepare("AboutDialog", "About", -1));
    EXPECT_EQ(client.SectionPath(), "/AboutDialog");
    EXPECT_TRUE(client.IsReadyToShow());
    ASSERT_TRUE(client.Prepare("IntegerEnterDialog", nullptr, 0));
    EXPECT_EQ(client.SectionPath(), "/IntegerEnterDialog/0");
    EXPECT_EQ(client.Title(), "About");  // a null title keeps the earlier one
    EXPECT_EQ(client.DialogName(), "IntegerEnterDialog");
    EXPECT_EQ(client.Number(), 0);

    DialogBox::Client fresh;
    ASSERT_TRUE(fresh.Prepare("X", nullptr, 5));
    EXPECT_EQ(fresh.Title(), "");
}

// Each round first prepares a good name, so the failure is seen to clear IsReadyToShow rather than
// leave it false from before.
TEST_F(DialogClientTest, NamesThatWouldLeaveTheExchangeFolderAreRefused) {
    CaptureTrace trace;
    DialogBox::Client client;
    // 520 characters go past kMaxSectionPath (511).
    const std::string tooLong(520, 'a');
    const char* names[] = {"a/b", "..", "x..y", "a\\b", "", nullptr, tooLong.c_str()};
    for (const char* name : names) {
        ASSERT_TRUE(client.Prepare("Good", "t", 1));
        EXPECT_FALSE(client.Prepare(name, "t", 1)) << (name ? name : "(null)");
        EXPECT_FALSE(client.IsReadyToShow());
    }
    try {
        // The constructor's error text carries its three arguments as given.
        DialogBox::Client bad("../../etc/x", "T", 3);
        ADD_FAILURE() << "constructed";
    } catch (const Debug::ErrorReport& e) {
        EXPECT_STREQ(e.Text(),
                     "[DialogBox::Client::Client(../../etc/x, T, 3) fail to create dialog][File-Common/DialogBox][Line-71]");
    }
    // Nothing was written outside the exchange folder.
    struct stat st;
    EXPECT_NE(stat((m_dir + "/etc").c_str(), &st), 0);
}

// Before Prepare every write, read and show fails with its own trace and leaves the caller's
// variables alone.
TEST_F(DialogClientTest, EverythingBeforePrepareIsRefused) {
    CaptureTrace trace;
    DialogBox::Client client;
    int i = 4;
    std::string s = "s";
    EXPECT_FALSE(client.WriteControl("a", 1));
    EXPECT_FALSE(client.ReadControl("a", i));
    EXPECT_FALSE(client.ReadControl("a", s));
    EXPECT_EQ(client.ShowAndWait(), 0);
    EXPECT_EQ(i, 4);
    EXPECT_EQ(s, "s");
    EXPECT_TRUE(trace.Contains("Trace -> DialogBox::Client::WriteControl m_bReadyToShow == false\n"));
    EXPECT_TRUE(trace.Contains("Trace -> DialogBox::Client::ReadControl m_bReadyToShow == false\n"));
    EXPECT_TRUE(trace.Contains("Trace -> DialogBox::Client::ShowAndWait m_bReadyToShow == false\n"));

    std::vector<std::string> list = {"x"};
    // ShowAndFloat and Update return true whatever state the client is in.
    EXPECT_TRUE(client.ShowAndFloat());
    EXPECT_TRUE(client.Update("u"));
    ASSERT_TRUE(client.Prepare("D", "t", 1));
    // The vector form of ReadControl gives false even after Prepare and leaves the list as it was.
    EXPECT_FALSE(client.ReadControl("a", list));
    EXPECT_EQ(list, std::vector<std::string>{"x"});
}

TEST_F(DialogClientTest, AcceptedDialogPassesArgumentsAndReadsResults) {
    StubClient client;
    // A title full of shell quoting, substitution and pipe characters; the args file must hold it
    // verbatim as one argument, and no "pwned" file may appear.
    const std::string title = "Set \"gain\" & 'offset'; $(touch pwned) `id` | x";
    ASSERT_TRUE(client.Prepare("ParametersEnterDialog", title.c_str(), 12));
    EXPECT_TRUE(client.WriteControl("Info", "a < b"));
    EXPECT_TRUE(client.WriteControl("Text", std::string("t&t")));
    EXPECT_TRUE(client.WriteControl("Flag", true));
    EXPECT_TRUE(client.WriteControl("Value", 3));
    EXPECT_TRUE(client.WriteControl("Ratio", 0.5));
    Reply(" <Value>9</Value>\n <Text>done &amp; dusted</Text>\n <Flag>0</Flag>\n <Ratio>1.25</Ratio>\n");

    std::string console;
    // Made before Run, so it counts only the dialog shown below.
    const DialogBox::ShowCount dialogs;
    EXPECT_EQ(Run(client, "accept", &console), 1);
    EXPECT_EQ(dialogs.Shown(), 1u);
    EXPECT_FALSE(dialogs.NoneShown());
    // The console line shows program and title in quotes, while the args file below holds them
    // unquoted, one per line.
    EXPECT_EQ(console, "====>\"" + m_stub + "\" ParametersEnterDialog 12 \"" + title + "\"\n=====>1\n");
    EXPECT_EQ(ReadFile(m_dir + "/args"), "ParametersEnterDialog\n12\n" + title + "\n");
    // The inputs are XML-escaped ("<" as &lt;, "&" as &amp;), true is written as 1, and the
    // controls keep the order they were written in.
    EXPECT_EQ(ReadFile(m_dir + "/inputs"),
              "<?xml version=\"1.0\"?>\n<Archive Name=\"XmlConfig\">\n <Info>a &lt; b</Info>\n <Text>t&amp;t</Text>\n"
              " <Flag>1</Flag>\n <Value>3</Value>\n <Ratio>0.5</Ratio>\n</Archive>\n");
    struct stat st;
    EXPECT_NE(stat("pwned", &st), 0);

    int value = 0;
    std::string text;
    bool flag = true;
    double ratio = 0;
    int missing = 77;
    std::string missingText = "keep?";
    EXPECT_TRUE(client.ReadControl("Value", value));
    EXPECT_TRUE(client.ReadControl("Text", text));
    EXPECT_TRUE(client.ReadControl("Flag", flag));
    EXPECT_TRUE(client.ReadControl("Ratio", ratio));
    // Missing tags in a readable document overwrite the variables with 0 and "" (77 and "keep?"
    // are lost).
    EXPECT_TRUE(client.ReadControl("Missing", missing));
    EXPECT_TRUE(client.ReadControl("Missing", missingText));
    EXPECT_EQ(value, 9);
    EXPECT_EQ(text, "done & dusted");
    EXPECT_FALSE(flag);
    EXPECT_DOUBLE_EQ(ratio, 1.25);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(missingText, "");
}

// Cancel gives 0, an exit status of 7 comes back as 7, and a killed server gives 0; in these the
// exchange file still holds the inputs, so Value reads back 5. Garbage and removal give the
// server's 1, but nothing can be read and Value keeps 42.
TEST_F(DialogClientTest, OutcomesOtherThanAcceptance) {
    struct Case {
        const char* mode;
        int expected;
        bool readable;  // the exchange file still holds a document
    };
    const Case cases[] = {
        {"cancel", 0, true}, {"status", 7, true}, {"signal", 0, true}, {"garbage", 1, false}, {"remove", 1, false},
    };
    for (const Case& c : cases) {
        CaptureTrace trace;
        StubClient client;
        ASSERT_TRUE(client.Prepare("IntegerEnterDialog", "n", -1));
        client.WriteControl("Value", 5);
        std::string console;
        EXPECT_EQ(Run(client, c.mode, &console), c.expected) << c.mode;
        // Whatever the outcome, the console ends the run with the result after "=====>".
        EXPECT_NE(console.find("=====>" + std::to_string(c.expected) + "\n"), std::string::npos) << console;
        // Number -1 reaches the server as the text "-1".
        EXPECT_EQ(ReadFile(m_dir + "/args"), "IntegerEnterDialog\n-1\nn\n") << c.mode;
        int value = 42;
        EXPECT_EQ(client.ReadControl("Value", value), c.readable) << c.mode;
        EXPECT_EQ(value, c.readable ? 5 : 42) << c.mode;
    }
}

TEST_F(DialogClientTest, AProgramThatCannotStartIsAnErrorNotAnAnswer) {
    CaptureTrace trace;
    StubClient client;
    ASSERT_TRUE(client.Prepare("D", "t", 1));
    client.SetServerProgram(m_dir + "/NoSuchFormwell");
    testing::internal::CaptureStdout();
    // A program that does not exist gives 0 and an error, yet the result is still printed to the
    // console.
    EXPECT_EQ(client.ShowAndWait(), 0);
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(trace.Contains("Error -> Fail to start DialogBoxesServer\n"));
    EXPECT_NE(console.find("=====>0\n"), std::string::npos);

    // A stub that is not executable cannot start either.
    std::ofstream(m_dir + "/NotExecutable") << "#!/bin/sh\nexit 1\n";
    ASSERT_TRUE(client.Prepare("D", "t", 1));
    client.SetServerProgram(m_dir + "/NotExecutable");
    testing::internal::CaptureStdout();
    // Only "not accepted" is checked here.
    EXPECT_NE(client.ShowAndWait(), 1);
    testing::internal::GetCapturedStdout();
}

// Settings that cannot be written start no dialog: the error names the
// file (or the folder that could not be made) with the system's reason, and
// the caller gets 0 and reads nothing.
TEST_F(DialogClientTest, SettingsThatCannotBeWrittenStartNoDialogAndSayWhy) {
    // UnwritableFolder can come back with an empty Path, in which case the third case is not
    // added.
    const ZelTest::UnwritableFolder unwritable("zel-dialog-unwritable");
    const std::string folder = m_dir + "/.DialogBoxesServer";
    const std::string file = folder + "/.IntegerEnterDialog.4";
    Reply(" <Value>9</Value>\n");
    struct Case {
        const char* name;
        std::string home;
        std::function<void()> before;  // before the client is made
        std::function<void()> afterPrepare;
        std::string said;  // what the error names, and why
    };
    // First case: a plain file stands where the exchange folder should be, and the error names the
    // exchange file with "Not a directory".
    std::vector<Case> cases = {
        {"a plain file in the exchange folder's place", m_dir,
         [&] {
             RemoveTree(folder);
             ZelTest::WriteFile(folder, "not a folder\n");
         },
         [] {}, file + ": Not a directory"},
        {"the exchange folder gone while the settings are written", m_dir, [&] { RemoveTree(folder); },
         [&] { RemoveTree(folder); }, file + ": No such file or directory"},
    };
    if (!unwritable.Path().empty())
        cases.push_back({"a home nothing can be made in", unwritable.Path(), [] {}, [] {},
                         unwritable.Path() + "/.DialogBoxesServer/: " + unwritable.Reason()});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        // The client resolves its exchange folder from HOME, so each case points HOME at its own
        // home.
        setenv("HOME", c.home.c_str(), 1);
        // Removing the stub's args file beforehand lets its absence prove that the server never
        // started.
        unlink((m_dir + "/args").c_str());
        CaptureTrace trace;
        const DialogBox::ShowCount dialogs;
        StubClient client;
        ASSERT_TRUE(client.Prepare("IntegerEnterDialog", "n", 4));
        client.WriteControl("Value", 5);
        c.afterPrepare();
        EXPECT_EQ(Run(client, "accept"), 0);
        // One dialog was asked for and none showed, so NoneShown holds.
        EXPECT_TRUE(dialogs.NoneShown());
        struct stat st;
        EXPECT_NE(stat((m_dir + "/args").c_str(), &st), 0) << "the dialog server was started";
        EXPECT_NE(trace.Text().find("Error -> "), std::string::npos) << trace.Text();
        EXPECT_NE(trace.Text().find(c.said), std::string::npos) << trace.Text();
        int value = 42;
        EXPECT_FALSE(client.ReadControl("Value", value));
        EXPECT_EQ(value, 42);
    }
    // HOME goes back to the temporary home for TearDown and later tests.
    setenv("HOME", m_dir.c_str(), 1);
}

}  // namespace
