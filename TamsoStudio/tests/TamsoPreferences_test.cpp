// The preferences: where they are kept (XDG layout), the core's values for
// missing keys, stored values handed to the core at start-up, the panel's
// Apply storing what the core took (CPU 0 is stored as 100), writes that
// make their folder and, where they cannot, raise no box, and editors on
// one file (or a link to it) that keep each other's changes.
#include "TamsoControllerOfPreferencePanel.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "GuiTestSupport.h"
#include "Processor.h"
#include "TamsoSDKExport.h"
#include "TamsoUserDefaultsConfig.h"
#include "TemporaryHome.h"

namespace {

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* xdg = std::getenv("XDG_CONFIG_HOME");
        m_bHadXdg = xdg != nullptr;
        if (xdg) m_strXdg = xdg;
        setenv("XDG_CONFIG_HOME", (home.Path() + "/xdg").c_str(), 1);
        m_cpu = Zel::GetCpuUsedAggressivenessFactor();
        Zel::GetDefaultLinkIoTimeOutAndMaxSize(m_timeOut, m_size);
    }
    void TearDown() override {
        delete wxConfigBase::Set(nullptr);
        Zel::SetCpuUsedAggressivenessFactor(m_cpu);
        Zel::SetDefaultLinkIoTimeOutAndMaxSize(m_timeOut, m_size);
        if (m_bHadXdg) setenv("XDG_CONFIG_HOME", m_strXdg.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
    }

    std::string File() const { return home.Path() + "/xdg/TamsoStudio/TamsoStudio.conf"; }
    void Store(const std::string& text) {
        TamsoMakeFolders(home.Path() + "/xdg/TamsoStudio");
        ZelTest::WriteFile(File(), text);
    }
    static void ExpectCore(unsigned long cpu, unsigned size, unsigned long timeOut) {
        EXPECT_EQ(Zel::GetCpuUsedAggressivenessFactor(), cpu);
        EXPECT_EQ(Zel::DefaultLinkMaxSize(), size);
        EXPECT_EQ(Zel::DefaultLinkIoTimeOut(), timeOut);
    }

    ZelTest::TemporaryHome home{"tamso-prefs"};

private:
    bool m_bHadXdg = false;
    std::string m_strXdg;
    unsigned long m_cpu = 100, m_timeOut = 1000;
    unsigned m_size = 2;
};

}  // namespace

TEST_F(PreferencesTest, TheFileFollowsTheXdgLayout) {
    EXPECT_EQ(TamsoUserDefaultsFile(), File());
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    EXPECT_EQ(TamsoUserDefaultsFile(), home.Path() + "/.config/TamsoStudio/TamsoStudio.conf");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(TamsoUserDefaultsFile(), home.Path() + "/.config/TamsoStudio/TamsoStudio.conf");
}

TEST_F(PreferencesTest, MissingOrBadKeysGiveTheCoreValues) {
    const TamsoPreferenceValues& registered = TamsoRegisteredDefaults();
    EXPECT_EQ(registered.cpu, 100);
    EXPECT_EQ(registered.linkSize, 2);
    EXPECT_EQ(registered.linkTimeOut, 1000);
    const TamsoPreferenceValues none = TamsoInstallUserDefaults();
    EXPECT_EQ(none.cpu, 100);
    EXPECT_EQ(none.linkSize, 2);
    EXPECT_EQ(none.linkTimeOut, 1000);
    ExpectCore(100, 2, 1000);

    // Unreadable values fall back, out-of-range ones are clamped.
    Store("LinkSizeLimit=99\nLinkIoTimeOut=many\nCpuUsedAggressiveness=-5\n");
    const TamsoPreferenceValues odd = TamsoInstallUserDefaults();
    EXPECT_EQ(odd.linkSize, 15);
    EXPECT_EQ(odd.linkTimeOut, 1000);
    EXPECT_EQ(odd.cpu, 0);
    ExpectCore(100, 15, 1000);  // the core turns 0 into 100
}

TEST_F(PreferencesTest, StoredValuesReachTheCoreAtStartUp) {
    Store("CpuUsedAggressiveness=40\nLinkSizeLimit=5\nLinkIoTimeOut=300\n");
    const TamsoPreferenceValues values = TamsoInstallUserDefaults();
    EXPECT_EQ(values.cpu, 40);
    ExpectCore(40, 5, 300);
    // The panel shows them.
    auto* panel = new TamsoControllerOfPreferencePanel(nullptr);
    EXPECT_EQ(panel->CpuSlider()->GetValue(), 40);
    EXPECT_EQ(panel->LinkSizeSlider()->GetValue(), 5);
    EXPECT_EQ(panel->LinkTimeOutSlider()->GetValue(), 300);
    EXPECT_EQ(panel->CpuLabel()->GetLabel(), "40");
    panel->Destroy();
    TamsoTest::Pump(20);
}

TEST_F(PreferencesTest, ApplyStoresWhatTheCoreTookAndKeepsTheSliders) {
    TamsoInstallUserDefaults();
    auto* panel = new TamsoControllerOfPreferencePanel(nullptr);
    panel->CpuSlider()->SetValue(0);
    panel->cpuSliderChanged();
    panel->LinkSizeSlider()->SetValue(7);
    panel->LinkTimeOutSlider()->SetValue(250);
    panel->applyButtonPushed();
    ExpectCore(100, 7, 250);
    // Flushed at once.
    const std::string stored = ZelTest::ReadFile(File());
    EXPECT_NE(stored.find("CpuUsedAggressiveness=100"), std::string::npos) << stored;
    EXPECT_NE(stored.find("LinkSizeLimit=7"), std::string::npos) << stored;
    EXPECT_NE(stored.find("LinkIoTimeOut=250"), std::string::npos) << stored;
    EXPECT_EQ(panel->CpuSlider()->GetValue(), 0);
    EXPECT_EQ(panel->CpuLabel()->GetLabel(), "0");
    panel->Destroy();
    TamsoTest::Pump(20);
}

namespace {

// The application's log target, which would show an error in a box.
class RecordingLog : public wxLog {
public:
    RecordingLog() : m_pPrevious(wxLog::SetActiveTarget(this)) {}
    ~RecordingLog() override { wxLog::SetActiveTarget(m_pPrevious); }
    std::string text;

protected:
    void DoLogRecord(wxLogLevel, const wxString& message, const wxLogRecordInfo&) override {
        text += message.utf8_string() + "\n";
    }

private:
    wxLog* m_pPrevious;
};

bool IsFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The names in a folder but . and .., joined by spaces.
std::string Names(const std::string& folder) {
    std::string names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names += e->d_name + std::string(" ");
        closedir(dir);
    }
    return names;
}

}  // namespace

// Apply and the window places written at exit (the configuration deleted),
// under the configuration folders a user may have: the folder is made
// where it can be, and no write raises a box where it cannot.
TEST_F(PreferencesTest, WritesMakeTheirFolderAndRaiseNoBoxWhereTheyCannot) {
    const std::string xdg = home.Path() + "/xdg";
    RecordingLog shown;
    // Nothing changed, nothing written: no folder made.
    TamsoInstallUserDefaults();
    delete wxConfigBase::Set(nullptr);
    EXPECT_FALSE(IsFolder(xdg + "/TamsoStudio"));

    struct Case {
        const char* name;
        std::function<void()> prepare;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"no configuration folder", [] {}, true},
        {"a plain file named TamsoStudio",
         [&] {
             TamsoMakeFolders(xdg);
             ZelTest::WriteFile(xdg + "/TamsoStudio", "not a folder\n");
         },
         false},
        {"a folder where the file goes", [&] { TamsoMakeFolders(File()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZelTest::RemoveTree(xdg);
        c.prepare();
        // A window's place written at exit, then Apply at the next start.
        TamsoInstallUserDefaults();
        wxConfigBase::Get()->Write("Persistent_Options/Window/Inspector/x", 10L);
        delete wxConfigBase::Set(nullptr);
        EXPECT_EQ(ZelTest::ReadFile(File()).find("x=10") != std::string::npos, c.kept);
        TamsoInstallUserDefaults();
        TamsoPreferenceValues values;
        values.linkSize = 9;
        TamsoConfigUserDefaults defaults(wxConfigBase::Get());
        TamsoApplyAndStorePreferences(values, defaults);
        delete wxConfigBase::Set(nullptr);
        EXPECT_EQ(shown.text, "");
        shown.text.clear();
        // No temporary file left beside it.
        if (IsFolder(xdg + "/TamsoStudio")) {
            EXPECT_EQ(Names(xdg + "/TamsoStudio"), "TamsoStudio.conf ");
        }
        if (!c.kept) continue;
        const std::string stored = ZelTest::ReadFile(File());
        EXPECT_NE(stored.find("LinkSizeLimit=9"), std::string::npos) << stored;
        EXPECT_NE(stored.find("x=10"), std::string::npos) << stored;
        // Read at the next start.
        Zel::SetDefaultLinkIoTimeOutAndMaxSize(1000, 2);
        EXPECT_EQ(TamsoInstallUserDefaults().linkSize, 9);
        ExpectCore(100, 9, 1000);
    }
}

namespace {

// A value of the file at path as the next start reads it; "" when missing.
std::string StoredValue(const std::string& path, const char* key) {
    const std::string text = ZelTest::ReadFile(path);
    wxMemoryInputStream in(text.data(), text.size());
    wxFileConfig stored(in);
    wxString value;
    return stored.Read(key, &value) ? value.utf8_string() : std::string();
}

}  // namespace

// Two editors on one file: a write keeps what the other wrote after this
// one read the file, and changes only what this one changed.
TEST_F(PreferencesTest, TwoEditorsOnOneFileKeepEachOthersChanges) {
    Store("[Persistent_Options/Window/Inspector]\nx=1\ny=2\nw=300\nh=200\n[Other]\nkept=yes\n");
    // The second editor read the file before the first applies a preference.
    auto* second = new TamsoUserDefaultsConfig(File());
    TamsoInstallUserDefaults();
    TamsoPreferenceValues values;
    values.cpu = 40;
    values.linkSize = 6;
    TamsoConfigUserDefaults defaults(wxConfigBase::Get());
    TamsoApplyAndStorePreferences(values, defaults);
    // The second keeps its inspector's place at its exit, the first ends after.
    second->Write("Persistent_Options/Window/Inspector/x", 640L);
    second->Write("Persistent_Options/Window/Inspector/w", 320L);
    delete second;
    delete wxConfigBase::Set(nullptr);
    const std::string path = File();
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"/CpuUsedAggressiveness", "40"},           {"/LinkSizeLimit", "6"},
        {"/LinkIoTimeOut", "1000"},                 {"/Persistent_Options/Window/Inspector/x", "640"},
        {"/Persistent_Options/Window/Inspector/w", "320"}, {"/Persistent_Options/Window/Inspector/y", "2"},
        {"/Other/kept", "yes"}};
    for (const auto& [key, value] : expected) EXPECT_EQ(StoredValue(path, key), value) << key << " in\n" << ZelTest::ReadFile(path);

    // One deletes what both read while the other writes beside it.
    auto* deleting = new TamsoUserDefaultsConfig(File());
    auto* writing = new TamsoUserDefaultsConfig(File());
    deleting->DeleteGroup("Other");
    deleting->DeleteEntry("Persistent_Options/Window/Inspector/h");
    EXPECT_TRUE(deleting->Flush());
    writing->Write("LinkSizeLimit", 3L);
    delete writing;
    delete deleting;
    EXPECT_EQ(StoredValue(path, "/Other/kept"), "") << ZelTest::ReadFile(path);
    EXPECT_EQ(StoredValue(path, "/Persistent_Options/Window/Inspector/h"), "") << ZelTest::ReadFile(path);
    EXPECT_EQ(StoredValue(path, "/LinkSizeLimit"), "3") << ZelTest::ReadFile(path);
    EXPECT_EQ(StoredValue(path, "/CpuUsedAggressiveness"), "40") << ZelTest::ReadFile(path);
    EXPECT_EQ(StoredValue(path, "/Persistent_Options/Window/Inspector/x"), "640") << ZelTest::ReadFile(path);
}

// Renames and emptying reach the file as the changes they are, over what
// another editor wrote after this one read it.
TEST_F(PreferencesTest, RenamesAndEmptyingReachTheFileAsChanges) {
    using Values = std::vector<std::pair<const char*, const char*>>;
    struct Case {
        const char* name;
        std::function<void(wxConfigBase&)> change;
        Values expected;  // "" for a key that must be gone
    };
    const std::vector<Case> cases = {
        {"an entry renamed",
         [](wxConfigBase& config) {
             config.SetPath("/Mine");
             EXPECT_TRUE(config.RenameEntry("a", "b"));
         },
         {{"/Mine/a", ""}, {"/Mine/b", "1"}, {"/Kept", "3"}, {"/Theirs/k", "2"}}},
        {"a group renamed", [](wxConfigBase& config) { EXPECT_TRUE(config.RenameGroup("Mine", "Ours")); },
         {{"/Mine/a", ""}, {"/Ours/a", "1"}, {"/Kept", "3"}, {"/Theirs/k", "2"}}},
        {"everything deleted", [](wxConfigBase& config) { EXPECT_TRUE(config.DeleteAll()); },
         {{"/Mine/a", ""}, {"/Kept", ""}, {"/Theirs/k", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store("Kept=3\n[Mine]\na=1\n");
        auto* ours = new TamsoUserDefaultsConfig(File());
        {
            TamsoUserDefaultsConfig theirs(File());
            theirs.Write("/Theirs/k", 2L);
        }
        c.change(*ours);
        delete ours;
        for (const auto& [key, value] : c.expected)
            EXPECT_EQ(StoredValue(File(), key), value) << key << " in\n" << ZelTest::ReadFile(File());
    }
}

// A configuration file that is a link (a user's dotfiles) stays that link;
// the file it leads to gets the new values and keeps its permissions.
TEST_F(PreferencesTest, ALinkedFileStaysALinkAndWhatItLeadsToHoldsTheNewValues) {
    const std::string dotfiles = home.Path() + "/dotfiles";
    struct Case {
        const char* name;
        std::string link;    // what the configuration file points at
        std::string target;  // the file written
        bool exists;
        std::string other;   // a further link on the way, to target
    };
    const std::vector<Case> cases = {
        {"an absolute link into another folder", dotfiles + "/tamso.conf", dotfiles + "/tamso.conf", true, ""},
        {"a relative link", "../../dotfiles/tamso.conf", dotfiles + "/tamso.conf", true, ""},
        {"a link to a link", dotfiles + "/current", dotfiles + "/tamso.conf", true, dotfiles + "/current"},
        {"a link whose file is not there yet", dotfiles + "/new.conf", dotfiles + "/new.conf", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZelTest::RemoveTree(dotfiles);
        ZelTest::RemoveTree(home.Path() + "/xdg");
        TamsoMakeFolders(dotfiles);
        TamsoMakeFolders(home.Path() + "/xdg/TamsoStudio");
        if (c.exists) {
            ZelTest::WriteFile(c.target, "CpuUsedAggressiveness=40\n");
            chmod(c.target.c_str(), 0600);
        }
        if (!c.other.empty()) {
            ASSERT_EQ(symlink("tamso.conf", c.other.c_str()), 0);
        }
        ASSERT_EQ(symlink(c.link.c_str(), File().c_str()), 0);

        TamsoPreferenceValues values = TamsoInstallUserDefaults();
        EXPECT_EQ(values.cpu, c.exists ? 40 : 100);
        values.linkSize = 9;
        TamsoConfigUserDefaults defaults(wxConfigBase::Get());
        TamsoApplyAndStorePreferences(values, defaults);
        delete wxConfigBase::Set(nullptr);

        struct stat info;
        ASSERT_EQ(lstat(File().c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced by a file";
        char pointed[4096] = {};
        EXPECT_EQ(std::string(pointed, std::max<ssize_t>(0, readlink(File().c_str(), pointed, sizeof pointed))), c.link);
        EXPECT_EQ(StoredValue(c.target, "LinkSizeLimit"), "9") << ZelTest::ReadFile(c.target);
        EXPECT_EQ(StoredValue(c.target, "CpuUsedAggressiveness"), c.exists ? "40" : "100");
        if (c.exists) {
            ASSERT_EQ(stat(c.target.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0600u);
        }
        // No temporary file left on the way.
        EXPECT_EQ(Names(home.Path() + "/xdg/TamsoStudio"), "TamsoStudio.conf ");
        const std::string names = Names(dotfiles);
        EXPECT_EQ(std::count(names.begin(), names.end(), ' '), c.other.empty() ? 1 : 2) << names;
    }
}

// Editors writing at once, each key its own: the file ends with every one.
TEST_F(PreferencesTest, EditorsWritingAtOnceLoseNoKey) {
    constexpr int kWriters = 4, kRounds = 40;
    TamsoMakeFolders(home.Path() + "/xdg/TamsoStudio");
    // The writers start together when the pipe closes.
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(start[1]);
            char byte;
            (void)!read(start[0], &byte, 1);
            for (int r = 0; r < kRounds; ++r) {
                // As an editor: read at its start, one value set, written at its exit.
                TamsoUserDefaultsConfig config(File());
                config.Write(wxString::Format("/Writer%d/Key%d", w, r), long(r));
            }
            _exit(0);
        }
        writers.push_back(pid);
    }
    close(start[0]);
    close(start[1]);
    for (pid_t pid : writers) {
        int status = -1;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const std::string text = ZelTest::ReadFile(File());
    wxMemoryInputStream in(text.data(), text.size());
    wxFileConfig stored(in);
    int lost = 0;
    std::string first;
    for (int w = 0; w < kWriters; ++w)
        for (int r = 0; r < kRounds; ++r) {
            const wxString key = wxString::Format("/Writer%d/Key%d", w, r);
            long value = -1;
            if (stored.Read(key, &value) && value == r) continue;
            if (!lost++) first = key.utf8_string();
        }
    EXPECT_EQ(lost, 0) << "of " << kWriters * kRounds << " keys, first " << first;
    EXPECT_EQ(Names(home.Path() + "/xdg/TamsoStudio"), "TamsoStudio.conf ");
}
