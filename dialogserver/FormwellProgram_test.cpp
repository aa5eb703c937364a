// The built Formwell under X with a temporary home: its command line and
// exit status, a window filled with synthesized keys, the core and a
// plug-in configuring processors and a link through it, and a screenshot
// of each window for layout review (<tests>/screenshots). Any wx assertion
// it reports fails the test.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BuiltinProcessors.h"
#include "DialogBox.h"
#include "Eventually.h"
#include "ExchangeFileTestKit.h"
#include "GuiDriving.h"
#include "ImageWriters.h"
#include "Pipeline.h"
#include "Port.h"
#include "System.h"
#include "TemporaryHome.h"

namespace {

using FormwellTest::Values;

struct Outcome {
    int status = -1;  // -1: still running after the wait (then killed)
    std::string output;
    std::string errors;
};

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Formwell children of this process (the core starts them itself), by id.
void KillFormwellChildren() {
    DIR* proc = opendir("/proc");
    if (!proc) return;
    while (dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(atoi(entry->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string pidText, comm, state;
        pid_t parent = 0;
        if (stat >> pidText >> comm >> state >> parent && parent == getpid() && comm == "(Formwell)") kill(pid, SIGKILL);
    }
    closedir(proc);
}

class FormwellProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ZelTest::HasDisplayAndXdotool()) GTEST_SKIP() << "no X display or no xdotool";
        m_home = std::make_unique<ZelTest::TemporaryHome>("zel-formwell");
    }

    std::string Sink() const { return m_home->Path() + "/.DialogBoxesServer"; }

    // Runs Formwell with args; when a title is given, sends keys to the
    // window of that name (again, should a freshly mapped window miss them).
    Outcome Run(const std::vector<std::string>& args, const std::string& title = std::string(),
                const std::vector<std::string>& keys = {}) {
        std::vector<std::string> argv{ZEL_FORMWELL_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv, title, keys);
    }

    // A loaded test X server now and then refuses a new client: such a run
    // showed nothing and proves nothing, so it runs again.
    Outcome RunProgram(const std::vector<std::string>& argv, const std::string& title,
                       const std::vector<std::string>& keys, bool expectDisplay = true) {
        Outcome outcome = RunProgramOnce(argv, title, keys);
        for (int again = 0; again < 2 && expectDisplay && NoWindowSystem(outcome); ++again) {
            outcome = RunProgramOnce(argv, title, keys);
        }
        return outcome;
    }

    static bool NoWindowSystem(const Outcome& o) {
        return o.errors.find("Formwell: cannot open a window") != std::string::npos;
    }

    Outcome RunProgramOnce(const std::vector<std::string>& argv, const std::string& title,
                           const std::vector<std::string>& keys) {
        const std::string out = m_home->Path() + "/formwell.out", err = m_home->Path() + "/formwell.err";
        Outcome outcome;
        const pid_t pid = ZelTest::StartProgram(argv, out, err);
        if (pid <= 0) return outcome;
        if (title.empty()) {
            outcome.status = ZelTest::ExitStatusWithin(pid, 10000);
            if (outcome.status == -1) ZelTest::KillProgram(pid);
        } else {
            outcome.status = ZelTest::AnswerWithKeys(pid, title, keys);
        }
        outcome.output = ZelTest::ReadFile(out);
        outcome.errors = ZelTest::ReadFile(err);
        EXPECT_EQ(outcome.errors.find("wx assertion"), std::string::npos) << outcome.errors;
        return outcome;
    }

    std::unique_ptr<ZelTest::TemporaryHome> m_home;
};

TEST_F(FormwellProgram, NothingShownGivesZeroAndTouchesNoFile) {
    // Before any exchange file exists: the home folder stays as it is.
    const std::vector<std::vector<std::string>> refused{
        {"LinkSettingDialog", "1"}, {"NoSuchDialog", "1", "t"}, {"linksettingdialog", "1", "t"}, {}};
    for (const auto& args : refused) {
        const Outcome o = Run(args);
        EXPECT_EQ(o.status, 0) << args.size();
    }
    EXPECT_FALSE(Exists(Sink()));
    EXPECT_NE(Run({"LinkSettingDialog", "1"}).output.find("Trace -> not enough argc"), std::string::npos);

    // With the client's file in place: left byte for byte.
    FormwellTest::WriteInputs("LinkSettingDialog", 1, {{"MaxSize", "7"}, {"TimeOut", "2500"}});
    const std::string file = FormwellTest::ExchangeFile("LinkSettingDialog", 1);
    const std::string before = ZelTest::ReadFile(file);
    for (const auto& args : refused) EXPECT_EQ(Run(args).status, 0);
    EXPECT_EQ(ZelTest::ReadFile(file), before);
}

TEST_F(FormwellProgram, WithoutDisplayNothingShows) {
    const Outcome o = RunProgram({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", ZEL_FORMWELL_PATH,
                                  "LinkSettingDialog", "1", "t"},
                                 "", {}, false);
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.errors.find("DISPLAY"), std::string::npos) << o.errors;
}

TEST_F(FormwellProgram, ExtraArgumentsAndOptionLikeTitlesAreNotWxs) {
    ZelTest::InputTurn turn;
    FormwellTest::WriteInputs("LinkSettingDialog", 2, {{"MaxSize", "7"}, {"TimeOut", "2500"}});
    const std::string file = FormwellTest::ExchangeFile("LinkSettingDialog", 2);
    const std::string before = ZelTest::ReadFile(file);
    // GTK would take "--display=..." for its own option and fail to start.
    const std::string title = "--display=:12345";
    const Outcome o = Run({"LinkSettingDialog", "2", title, "--sync", "extra"}, title, {"Escape"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(ZelTest::ReadFile(file), before);
}

TEST_F(FormwellProgram, LinkSettingsTypedAndReturn) {
    ZelTest::InputTurn turn;
    FormwellTest::WriteInputs("LinkSettingDialog", 3, {{"MaxSize", "7"}, {"TimeOut", "2500"}});
    const std::string title = "Typed link " + std::to_string(getpid());
    const Outcome o = Run({"LinkSettingDialog", "3", title}, title,
                          {"ctrl+a", "1", "2", "Tab", "ctrl+a", "3", "0", "0", "0", "Return"});
    EXPECT_EQ(o.status, 1) << o.output << o.errors;
    EXPECT_EQ(FormwellTest::ValuesOf("LinkSettingDialog", 3), (Values{{"MaxSize", "12"}, {"TimeOut", "3000"}}));
}

// Formwell where no file may grow, as on a full disk (ulimit -f 0). Its
// standard output and error go through a pipe, which the limit spares; a
// signal ending it counts as -2, as ExitStatusWithin has it.
Outcome RunWithoutFileSpace(const std::vector<std::string>& args, const std::string& title,
                            const std::vector<std::string>& keys) {
    std::vector<std::string> argv{ZEL_FORMWELL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(&a[0]);
    pointers.push_back(nullptr);
    Outcome outcome;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return outcome;
    const pid_t pid = fork();
    if (pid == 0) {
        struct rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 0;
        if (dup2(fds[1], 1) < 0 || dup2(fds[1], 2) < 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid > 0) outcome.status = ZelTest::AnswerWithKeys(pid, title, keys);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);  // whatever the program left behind must not hold the test
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) outcome.output.append(buffer, n);
    close(fds[0]);
    return outcome;
}

TEST_F(FormwellProgram, AnswerThatCannotBeWrittenIsACancel) {
    ZelTest::InputTurn turn;
    // A full disk: the client's inputs stay, the answer is 0, and both the
    // trace and standard error say why.
    FormwellTest::WriteInputs("LinkSettingDialog", 5, {{"MaxSize", "7"}, {"TimeOut", "2500"}});
    const std::string file = FormwellTest::ExchangeFile("LinkSettingDialog", 5);
    const std::string before = ZelTest::ReadFile(file);
    const std::string title = "Full disk " + std::to_string(getpid());
    const std::string why = "Formwell: cannot write the answer into " + file + "; answered as cancelled\n";
    // ThreadSanitizer's runtime writes its read-only shadow to a file as the
    // program starts (/tmp/tsan.rodata.<pid>, 512 KiB), so no program of that
    // build starts where no file may grow: the other builds try the full disk.
#if defined(__SANITIZE_THREAD__)
    constexpr bool kFileLimitsWork = false;
#else
    constexpr bool kFileLimitsWork = true;
#endif
    if (kFileLimitsWork) {
        const Outcome o = RunWithoutFileSpace({"LinkSettingDialog", "5", title}, title, {"ctrl+a", "1", "2", "Return"});
        EXPECT_EQ(o.status, 0) << o.output;
        EXPECT_NE(o.output.find("Trace -> " + why), std::string::npos) << o.output;
        EXPECT_NE(o.output.find("\n" + why), std::string::npos) << o.output;
        EXPECT_EQ(ZelTest::ReadFile(file), before);
    }

    // The exchange file is a named pipe: nothing is read or written.
    ZelTest::RemoveTree(file);
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    const Outcome o = Run({"LinkSettingDialog", "5", title}, title, {"ctrl+a", "1", "2", "Return"});
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.output.find("Trace -> " + why), std::string::npos) << o.output;
    EXPECT_NE(o.errors.find(why), std::string::npos) << o.errors;
    struct stat st;
    EXPECT_TRUE(stat(file.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
}

TEST_F(FormwellProgram, IntegersPastTheIntRangeAreHeldToIt) {
    ZelTest::InputTurn turn;
    FormwellTest::WriteInputs("CounterConfigDialog", 6, {{"ResetCounter", "1"}, {"NumberOfInput", "1"}, {"Limit", "0"}});
    // The check box has the focus first.
    const Outcome o = Run({"CounterConfigDialog", "6", "noname"}, "ConterConfig",
                          {"Tab", "ctrl+a", "4", "2", "9", "4", "9", "6", "7", "2", "9", "8", "Tab", "ctrl+a", "minus",
                           "9", "9", "9", "9", "9", "9", "9", "9", "9", "9", "9", "Return"});
    EXPECT_EQ(o.status, 1) << o.output << o.errors;
    EXPECT_EQ(FormwellTest::ValuesOf("CounterConfigDialog", 6),
              (Values{{"ResetCounter", "1"}, {"NumberOfInput", "2147483647"}, {"Limit", "-2147483648"}}));
}

// The image writer's window with a directory that is not UTF-8 and with
// long ones, for review (<tests>/screenshots); OK unchanged gives the bytes
// back.
TEST_F(FormwellProgram, ImageWriterDirectoryShowsWholeAndKeepsItsBytes) {
    mkdir(ZEL_SCREENSHOT_DIR, 0755);
    const struct {
        const char* picture;
        std::string directory;
    } cases[] = {
        {"ImageFileWriterDialog-latin1.png", "/srv/caf\xe9/r\xe9sultats"},
        {"ImageFileWriterDialog-long.png", "/home/alice/Pictures/experiments/output-frames"},
        {"ImageFileWriterDialog-huge.png", "/home/alice/" + std::string(40, 'a') + "/" + std::string(60, 'b') +
                                               "/" + std::string(60, 'c') + "/the end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        ZelTest::InputTurn turn;
        FormwellTest::WriteInputs("ImageFileWriterDialog", 7, {{"OutputDirectory", c.directory}, {"OutputFormat", "2"}});
        const std::string out = m_home->Path() + "/formwell.out", err = m_home->Path() + "/formwell.err";
        // The pointer rests mid-screen: the label's tool tip shows too.
        const pid_t pid = ZelTest::StartProgram({ZEL_FORMWELL_PATH, "ImageFileWriterDialog", "7", ""}, out, err);
        ASSERT_GT(pid, 0);
        const std::string caption = "ImageTypeAndOutputDirectoryDialog";
        EXPECT_TRUE(ZelTest::FocusWindow(caption));
        usleep(200000);  // let it paint
        EXPECT_TRUE(ZelTest::Screenshot(std::string(ZEL_SCREENSHOT_DIR) + "/" + c.picture));
        // The type choice has the focus: Tab twice to OK.
        EXPECT_EQ(ZelTest::AnswerWithKeys(pid, caption, {"Tab", "Tab", "Return"}), 1) << ZelTest::ReadFile(err);
        EXPECT_EQ(FormwellTest::ValuesOf("ImageFileWriterDialog", 7),
                  (Values{{"OutputDirectory", c.directory}, {"OutputFormat", "2"}}));
    }
}

// Two files whose names show alike, one Latin-1 and one UTF-8: OK gives
// each its own bytes back.
TEST_F(FormwellProgram, FileListKeepsEachRowsBytes) {
    ZelTest::InputTurn turn;
    const std::string files = "/d/caf\xe9.png>/d/caf\xc3\xa9.png";
    FormwellTest::WriteInputs("ImageFileListDialog", 8, {{"Files", files}});
    // "Clear" has the focus first: Tab on to OK.
    const Outcome o = Run({"ImageFileListDialog", "8", ""}, "FilesChooserDialog", {"Tab", "Return"});
    EXPECT_EQ(o.status, 1) << o.output << o.errors;
    EXPECT_EQ(FormwellTest::ValuesOf("ImageFileListDialog", 8),
              (Values{{"NumberOfFiles", "2"}, {"Files", "/d/caf\xe9.png&gt;/d/caf\xc3\xa9.png"}}));
}

// The core's own calls, out of process, as the editor makes them.
class CoreThroughFormwell : public FormwellProgram {
protected:
    void SetUp() override {
        FormwellProgram::SetUp();
        if (IsSkipped()) return;
        static DialogBox::UseDialogBoxLibrary s_external(nullptr);
    }

    // Runs configure on its own thread (it waits for Formwell) while keys go
    // to the window named title (again only when xdotool failed).
    bool ConfigureTyping(const std::function<bool()>& configure, const std::string& title,
                         const std::vector<std::string>& keys) {
        std::atomic<bool> done{false};
        bool result = false;
        std::thread caller([&] {
            result = configure();
            done = true;
        });
        for (int attempt = 0; attempt < 5 && !done; ++attempt) {
            const bool sent = ZelTest::SendKeysTo(title, keys);
            for (int waited = 0; waited < (sent ? 15000 : 1000) && !done; waited += 10) usleep(10000);
            if (sent) break;
        }
        if (!done) KillFormwellChildren();
        caller.join();
        return result;
    }
};

TEST_F(CoreThroughFormwell, LinkConfiguresItsLimitAndTimeOut) {
    ZelTest::InputTurn turn;
    Zel::Link link;
    link.Id() = 900 + getpid() % 1000;
    ASSERT_TRUE(ConfigureTyping([&] { return link.ConfigureSelf(); }, "Setting Link ID->" + std::to_string(link.Id()),
                                {"ctrl+a", "7", "Tab", "ctrl+a", "2", "5", "0", "0", "Return"}));
    EXPECT_EQ(link.GetLimit(), 7u);
    EXPECT_EQ(link.GetTimeOut(), 2500u);
}

TEST_F(CoreThroughFormwell, CounterConfiguresItsLimit) {
    ZelTest::InputTurn turn;
    Zel::TerminalCounter counter;
    counter.SetResetBeforeRun(false);
    // The check box has the focus first: tick it, then the two numbers.
    ASSERT_TRUE(ConfigureTyping([&] { return counter.ConfigureSelf(); }, "ConterConfig",
                                {"space", "Tab", "ctrl+a", "2", "Tab", "ctrl+a", "4", "2", "Return"}));
    EXPECT_EQ(counter.Limit(), 42u);
    EXPECT_EQ(counter.NumberOfInput(), 2u);
    EXPECT_TRUE(counter.ResetBeforeRun());
}

TEST_F(CoreThroughFormwell, ImageWriterTakesItsTypeAndDirectory) {
    ZelTest::InputTurn turn;
    Zel::XmlFileImageWriter writer;
    writer.SetOutputDirectory("/nowhere");
    const std::string window = "ImageTypeAndOutputDirectoryDialog", chooser = "Select a Directory for Output Images";
    std::atomic<bool> done{false};
    bool configured = false;
    std::thread caller([&] {
        configured = writer.ConfigureSelf();
        done = true;
    });
    // The type one down ("png"), then the directory button; in the chooser
    // the home folder (the temporary one) and Open; back in the window, OK.
    // The type picked before the chooser stays.
    bool sent = ZelTest::SendKeysTo(window, {"Down", "Tab", "space"}) && ZelTest::SendKeysTo(chooser, {"alt+Home"});
    usleep(300000);  // the chooser loads the folder
    // The directory button keeps the focus: Tab on to OK.
    sent = sent && ZelTest::SendKeysTo(chooser, {"alt+o"}) && ZelTest::Eventually([&] {
               return !ZelTest::Xdotool({"search", "--onlyvisible", "--name", "^" + chooser + "$"});
           });
    sent = sent && ZelTest::SendKeysTo(window, {"Tab", "Return"});
    for (int waited = 0; waited < 15000 && !done; waited += 10) usleep(10000);
    if (!done) KillFormwellChildren();
    caller.join();
    ASSERT_TRUE(sent);
    EXPECT_TRUE(configured);
    EXPECT_EQ(writer.OutputDirectory(), m_home->Path());
    const Values values = FormwellTest::ValuesOf("ImageFileWriterDialog", 1);
    EXPECT_EQ(values, (Values{{"OutputDirectory", m_home->Path()}, {"OutputFormat", "1"}}));
}

// A list dialog opens on the current choice, so OK at once keeps it: an
// out-of-place converter keeps its second output and the link on it, a
// display at its own size stays so.
TEST_F(CoreThroughFormwell, ListDialogAnsweredOkAtOnceKeepsTheChoice) {
    Zel::RosterOfLibraryOfProcessor* roster = Zel::MainSystem()->LibraryRoster();
    if (!roster->Library("Corvisk")) {
        ASSERT_TRUE(roster->OpenLibrary(ZEL_PLUGINS_DIR "/Corvisk.bundle/Contents/MacOS/Corvisk"));
    }
    Zel::TerminalCounter counter;  // the pipeline's but not deleted with it
    const auto deletePipeline = [](Zel::Pipeline* p) { Zel::MainSystem()->DeletePipeline(p); };
    std::unique_ptr<Zel::Pipeline, decltype(deletePipeline)> owned(Zel::MainSystem()->NewPipeline(), deletePipeline);
    Zel::Pipeline* pipeline = owned.get();
    Zel::Processor* converter =
        pipeline->AddProcessor(roster->Library("Corvisk")->Factory().MakeNewCopyOf("Rgb2GrayScale"), true);
    Zel::Processor* sink = pipeline->AddProcessor(&counter, true);
    ASSERT_TRUE(converter && sink);
    const std::string title = "Select Filter Method";
    {
        ZelTest::InputTurn turn;
        // Out of place the way a user makes it: the last row.
        ASSERT_TRUE(ConfigureTyping([&] { return converter->ConfigureSelf(); }, title, {"End", "Return"}));
    }
    ASSERT_EQ(converter->NumberOfOutput(), 2u);
    Zel::Link* link = pipeline->AddLink(converter->OutputPortNumber(1), sink->InputPortNumber(0), true);
    ASSERT_TRUE(link);
    {
        ZelTest::InputTurn turn;
        ASSERT_TRUE(ConfigureTyping([&] { return converter->ConfigureSelf(); }, title, {"Return"}));
    }
    EXPECT_EQ(FormwellTest::ValuesOf("ListSelectorDialog", converter->Id()), (Values{{"Value", "1"}}));
    ASSERT_EQ(converter->NumberOfOutput(), 2u);
    EXPECT_EQ(converter->OutputPortNumber(1)->AttachedLink(), link);
    EXPECT_EQ(pipeline->Links().size(), 1u);
    EXPECT_TRUE(link->IsConnected());
    owned.reset();

    Zel::PassThruDisplay display;
    display.Painter().SetStretch(false);
    ZelTest::InputTurn turn;
    ASSERT_TRUE(ConfigureTyping([&] { return display.ConfigureSelf(); }, "ImagePainter Config", {"Return"}));
    EXPECT_FALSE(display.Painter().IsStretch());
}

// Each window as it shows, for layout review; Escape closes it.
TEST_F(FormwellProgram, ScreenshotOfEachWindow) {
    const struct {
        const char* name;
        const char* title;  // the window's caption: the title, or its own
        const char* caption;
        Values inputs;
        int cancelled;  // the status Escape gives
    } windows[] = {
        {"LinkSettingDialog", "Setting Link ID->3", "Setting Link ID->3", {{"MaxSize", "7"}, {"TimeOut", "2500"}}, 0},
        {"RectSettingDialog", "", "RectSettingDialog", {{"TopX", "10"}, {"TopY", "20"}, {"BottomX", "300"}, {"BottomY", "400"}}, 0},
        {"CounterConfigDialog", "noname", "ConterConfig", {{"ResetCounter", "1"}, {"NumberOfInput", "2"}, {"Limit", "100"}}, 0},
        {"HeadTrackerConfigDialog", "", "HeadTrackerConfigDialog", {{"RunMode", "1"}, {"UseColor", "1"}, {"UseGradient", "0"}}, 0},
        {"BackPropagationConfigDialog", "", "BackPropagation Config",
         {{"RunMode", "0"}, {"TransferFunction", "1"}, {"InputSize", "16"}, {"HiddenSize", "8"}, {"OutputSize", "3"},
          {"LearningRate", "0.05"}, {"Momentum", "0.5"}}, 0},
        {"IntegerEnterDialog", "Number of inputs", "Number of inputs", {{"Value", "2"}, {"Min", "1"}, {"Max", "16"}, {"Info", "How many input ports?"}}, 0},
        {"GenIntEnterDialog", "", "Enter an integer", {{"Value", "5"}, {"Info", "A number"}}, 0},
        {"ListSelectorDialog", "GradientMagnitude", "GradientMagnitude", {{"Value", "3"}, {"TheList", "NULL|Default|Roberts|Sobel|Cubic"}, {"Info", "Please Select GradientMagnitude Operator"}}, 0},
        {"ParametersEnterDialog", "", "Please enter parameters", {{"Value", "a=1 b=2"}, {"Info", "Parameters"}}, 0},
        {"MultipleChoicesListSelectorDialog", "", "MultipleChoices List", {{"TheList", "red|green|blue"}, {"Info", "Colours"}}, 1},
        {"AboutTamsoDialog", "", "About TamsoStudio", {{"BuildInfo", "Build Number 42 & more"}}, 1},
        {"FileSelectorDialog", "", "FileSelectorDialog", {{"FilePath", "/tmp/in.xml"}, {"Title", "Select the pipeline file"}}, 0},
        {"ProcessorInfoDialog", "", "Blur", {{"Info", "Blurs an image with a <b>3 x 3</b> box."}, {"TitleText", "Blur"}}, 1},
        {"ImageFileListDialog", "", "FilesChooserDialog", {{"Files", "/tmp/a.png>/tmp/b.png"}}, 0},
        {"FilesChooserDialog", "", "FilesChooserDialog", {{"Files", "/tmp/one.xml"}}, 0},
        {"ImageFileWriterDialog", "", "ImageTypeAndOutputDirectoryDialog", {{"OutputDirectory", "/tmp/out & more"}, {"OutputFormat", "1"}}, 0},
        {"TcpIpSenderDialog", "", "IpcImageSenderConfigDialog", {{"ListeningPort", "3000"}, {"NumberOfInput", "2"}}, 0},
        {"TcpIpReceiverDialog", "", "IpcImageReceiverConfigDialog", {{"SenderHostAddress", "localhost"}, {"SenderPort", "3000"}, {"NumberOfOutput", "1"}}, 0},
        {"RemotePipelineExecutorDialog", "", "RemotePipelineExecutorConfigDialog", {{"HostName", "localhost"}, {"IPPort", "3000"}, {"PipelineFilename", "remote.pipeline.xml"}}, 0},
        {"RpcClientConfigDialog", "", "RemoteProcessorExecutorConfigDialog", {{"HostName", "localhost"}, {"IPPort", "3000"}, {"LibraryName", "LibA"}, {"ProcessorName", "Blur"}}, 0},
        {"RpcServerConfigDialog", "", "RpcServerConfigDialog", {{"ListenPort", "3000"}, {"IoPortStartAt", "30000"}, {"MaxClient", "3"}}, 0},
    };
    // The remote processor window's tree comes from the working directory.
    char previous[4096];
    ASSERT_TRUE(getcwd(previous, sizeof previous));
    ASSERT_EQ(chdir(m_home->Path().c_str()), 0);
    ZelTest::WriteFile("RpcClient.tmp", "2\nLibA 2\nBlur\nSharpen\nLibB 0\n");
    mkdir(ZEL_SCREENSHOT_DIR, 0755);
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        ZelTest::InputTurn turn;
        FormwellTest::WriteInputs(w.name, 1, w.inputs);
        const std::string picture = std::string(ZEL_SCREENSHOT_DIR) + "/" + w.name + ".png";
        unlink(picture.c_str());
        std::vector<std::string> argv{ZEL_FORMWELL_PATH, w.name, "1", w.title};
        const std::string out = m_home->Path() + "/formwell.out", err = m_home->Path() + "/formwell.err";
        const pid_t pid = ZelTest::StartProgram(argv, out, err);
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(ZelTest::FocusWindow(w.caption));
        usleep(200000);  // let it paint
        EXPECT_TRUE(ZelTest::Screenshot(picture));
        EXPECT_EQ(ZelTest::AnswerWithKeys(pid, w.caption, {"Escape"}), w.cancelled);
        EXPECT_TRUE(Exists(picture));
        EXPECT_EQ(ZelTest::ReadFile(err).find("wx assertion"), std::string::npos) << ZelTest::ReadFile(err);
    }
    EXPECT_EQ(chdir(previous), 0);
}

}  // namespace
