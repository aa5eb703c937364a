// zel-test-labels: threads
#include <gtest/gtest.h>
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "CapturingOutput.h"
#include "StorageLibrary.h"
#include "TemporaryHome.h"

namespace {

using StorageLibrary::ConfigFile;
using ZelTest::CaptureTrace;
using ZelTest::ReadFile;
using ZelTest::RemoveTree;

// Runs each test with HOME pointing at a fresh folder.
class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_temporaryHome.reset(new ZelTest::TemporaryHome("zel-home"));
        m_home = m_temporaryHome->Path();
    }
    void TearDown() override { m_temporaryHome.reset(); }
    std::string Sink() const { return m_home + "/.TestConfig/"; }

    std::unique_ptr<ZelTest::TemporaryHome> m_temporaryHome;
    std::string m_home;
};

TEST_F(ConfigFileTest, SinkFolderIsPrivateAndPathsMapToFiles) {
    CaptureTrace trace;
    ConfigFile config("TestConfig");
    EXPECT_EQ(config.SinkFolder(), Sink());
    EXPECT_TRUE(trace.Contains("Trace -> Sink dir is -> " + Sink() + "\n"));
    struct stat st;
    ASSERT_EQ(stat(Sink().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::pair<const char*, const char*> cases[] = {
        {"/", "root"}, {"\\", "root"}, {"/a/b", ".a.b"}, {"a\\b", "a.b"},
        {"/ParametersEnterDialog/12", ".ParametersEnterDialog.12"}, {"//", ".."},
    };
    for (const auto& c : cases) EXPECT_EQ(config.FileOfPath(c.first), Sink() + c.second) << c.first;

    ConfigFile again("TestConfig");  // an existing folder is fine
    EXPECT_EQ(again.SinkFolder(), Sink());
}

TEST_F(ConfigFileTest, WithoutHomeThePasswordDatabaseIsUsed) {
    unsetenv("HOME");
    struct passwd* pw = getpwuid(getuid());
    if (!pw || !pw->pw_dir || !*pw->pw_dir) GTEST_SKIP() << "the test user has no password entry";
    EXPECT_EQ(ConfigFile::SinkFolderOf("X"), std::string(pw->pw_dir) + "/.X/");
}

TEST_F(ConfigFileTest, WriteThenReadThroughTheExchangeFile) {
    CaptureTrace trace;
    ConfigFile config("TestConfig");
    config.UsePath("/Dialog/3");
    config.EnterWritingMode();
    EXPECT_TRUE(config.WriteValue("Value", 42));
    EXPECT_TRUE(config.WriteValue("Ratio", 0.25));
    EXPECT_TRUE(config.WriteValue<const char*>("Info", "a < b & \"c\""));
    config.EnterReadingMode();  // closes the written file first
    EXPECT_EQ(ReadFile(Sink() + ".Dialog.3"),
              "<?xml version=\"1.0\"?>\n<Archive Name=\"XmlConfig\">\n <Value>42</Value>\n <Ratio>0.25</Ratio>\n"
              " <Info>a &lt; b &amp; \"c\"</Info>\n</Archive>\n");
    EXPECT_EQ(config.ReadValue("Value", -1), 42);
    EXPECT_FALSE(config.ReadFailed());
    EXPECT_DOUBLE_EQ(config.ReadValue("Ratio", -1.0), 0.25);
    EXPECT_EQ(config.ReadValue("Info", std::string("d")), "a < b & \"c\"");
    EXPECT_EQ(config.ReadValue("Missing", 7), 0);  // a loaded file reads missing names as 0
    EXPECT_FALSE(config.ReadFailed());

    // A fresh writing mode keeps only what is written after it.
    config.EnterWritingMode();
    config.WriteValue("Other", 1);
    config.FlushAndClose();
    EXPECT_EQ(ReadFile(Sink() + ".Dialog.3"),
              "<?xml version=\"1.0\"?>\n<Archive Name=\"XmlConfig\">\n <Other>1</Other>\n</Archive>\n");
    EXPECT_FALSE(trace.Contains("fail"));
}

TEST_F(ConfigFileTest, FailuresAreReportedAndNeverReadStaleValues) {
    CaptureTrace trace;
    ConfigFile config("TestConfig");

    // No path yet: both modes trace and change nothing.
    config.EnterReadingMode();
    config.EnterWritingMode();
    EXPECT_TRUE(trace.Contains("Trace -> XmlConfig::UseReadMode m_strUsingPath is empty\n"));
    EXPECT_TRUE(trace.Contains("Trace -> XmlConfig::UseWriteMode m_strUsingPath is empty\n"));
    EXPECT_FALSE(config.WriteValue("x", 1));  // no open file
    EXPECT_EQ(config.ReadValue("x", 5), 5);
    EXPECT_TRUE(config.ReadFailed());

    config.UsePath("/Good");
    config.EnterWritingMode();
    config.WriteValue("x", 9);
    config.EnterReadingMode();
    EXPECT_EQ(config.ReadValue("x", 5), 9);

    // A file that is missing, then one that is not an archive: defaults,
    // not the values of the file read before.
    trace.Clear();
    config.SetPath("/Missing", true);
    EXPECT_TRUE(trace.Contains("StorageLibrary::ConfigFile::OpenPath(" + Sink() + ".Missing) fail in reading mode"));
    EXPECT_EQ(config.ReadValue("x", 5), 5);
    EXPECT_TRUE(config.ReadFailed());
    std::ofstream(Sink() + ".Broken") << "<Archive><x>1</Archive>";
    config.SetPath("/Broken", true);
    EXPECT_EQ(config.ReadValue("x", 5), 5);
    EXPECT_TRUE(config.ReadFailed());

    // Writing into a folder that is not there.
    trace.Clear();
    RemoveTree(m_home + "/.TestConfig");
    config.SetPath("/Gone", false);
    EXPECT_TRUE(trace.Contains("StorageLibrary::ConfigFile::OpenPath(" + Sink() + ".Gone) fail in writing mode"));
    EXPECT_FALSE(config.WriteValue("x", 1));

    // Paths that would name the folder itself or its parent are refused.
    mkdir(Sink().c_str(), 0700);
    trace.Clear();
    config.SetPath(".", false);
    config.SetPath("..", false);
    EXPECT_NE(trace.Text().find("OpenPath(" + Sink() + ".) fail in writing mode"), std::string::npos);
    EXPECT_NE(trace.Text().find("OpenPath(" + Sink() + "..) fail in writing mode"), std::string::npos);
    EXPECT_FALSE(config.WriteValue("x", 1));
}

TEST_F(ConfigFileTest, AHomeOrAPathCannotForgeATraceLine) {
    // A line end in the home folder's name or in a path, then a line made to
    // read as the system's own.
    const std::string forged = "Trace -> XmlConfig::UseReadMode m_strUsingPath is empty";
    const std::string home = m_home + "/home\n" + forged;
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    setenv("HOME", home.c_str(), 1);  // the fixture puts it back
    const std::string shownSink = m_home + "/home\\n" + forged + "/.TestConfig/";
    CaptureTrace trace;
    ConfigFile config("TestConfig");
    EXPECT_TRUE(trace.Contains("Trace -> Sink dir is -> " + shownSink + "\n")) << trace.Text();
    config.SetPath(("/Missing\n" + forged).c_str(), true);
    EXPECT_TRUE(
        trace.Contains("OpenPath(" + shownSink + ".Missing\\n" + forged + ") fail in reading mode: " + shownSink))
        << trace.Text();
    EXPECT_EQ(ZelTest::LinesBeginningWith(trace.Text(), forged), 0u) << trace.Text();
}

TEST_F(ConfigFileTest, TextsKeepEveryByte) {
    // File names are bytes: not UTF-8, even a NUL, read back as written.
    const std::string bytes("/srv/caf\xe9\0\xff<&>", 14);
    ConfigFile config("TestConfig");
    config.UsePath("/Bytes");
    ASSERT_TRUE(config.EnterWritingMode());
    EXPECT_TRUE(config.WriteValue<std::string>("Path", bytes));
    ASSERT_TRUE(config.EnterReadingMode());
    EXPECT_EQ(config.ReadValue("Path", std::string()), bytes);
}

TEST_F(ConfigFileTest, ModesAndCloseSayWhetherTheFileWasWritten) {
    CaptureTrace trace;
    ConfigFile config("TestConfig");
    EXPECT_FALSE(config.EnterWritingMode());  // no path yet
    EXPECT_FALSE(config.EnterReadingMode());
    EXPECT_TRUE(config.FlushAndClose());  // nothing was being written

    config.UsePath("/Answer");
    ASSERT_TRUE(config.EnterWritingMode());
    config.WriteValue("x", 1);
    EXPECT_TRUE(config.FlushAndClose());
    EXPECT_TRUE(config.EnterReadingMode());

    // A named pipe is no file to write into or read from.
    ASSERT_EQ(mkfifo((Sink() + ".Pipe").c_str(), 0600), 0);
    config.UsePath("/Pipe");
    EXPECT_FALSE(config.EnterWritingMode());
    EXPECT_FALSE(config.WriteValue("x", 1));
    EXPECT_FALSE(config.EnterReadingMode());

    // The folder goes while the answer is written: it never lands.
    config.UsePath("/Answer");
    ASSERT_TRUE(config.EnterWritingMode());
    config.WriteValue("x", 2);
    RemoveTree(m_home + "/.TestConfig");
    EXPECT_FALSE(config.FlushAndClose());
    EXPECT_TRUE(trace.Contains("fail to write " + Sink() + ".Answer"));
    EXPECT_TRUE(config.FlushAndClose());  // already closed
}

TEST_F(ConfigFileTest, SharedBetweenThreads) {
    Debug::NullOutput quiet;
    Debug::SetOutput(&quiet);
    {
        ConfigFile config("TestConfig");
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&config, t] {
                std::string path = "/Thread/" + std::to_string(t);
                for (int i = 0; i < 20; ++i) {
                    config.SetPath(path.c_str(), false);
                    config.WriteValue("i", i);
                    config.WriteValue("t", t);
                    config.FlushAndClose();
                    config.SetPath(path.c_str(), true);
                    config.ReadValue("i", -1);
                    (void)config.ReadFailed();
                    config.UsePath(path.c_str());
                    (void)config.PathInUse();
                }
            });
        }
        for (std::thread& th : threads) th.join();
    }
    Debug::SetOutput(nullptr);
    // Every file that was written is a complete archive.
    for (int t = 0; t < 4; ++t) {
        std::string text = ReadFile(Sink() + ".Thread." + std::to_string(t));
        if (text.empty()) continue;
        StorageLibrary::ArchiveReader reader;
        EXPECT_TRUE(reader.Open(text.data(), static_cast<unsigned>(text.size()))) << text;
    }
}

}  // namespace
