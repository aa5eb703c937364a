// The preferences: where they are kept (XDG layout), the core's values for
// missing keys, stored values handed to the core at start-up, the panel's
// Apply storing what the core took (CPU 0 is stored as 100), and writes
// that make their folder and, where they cannot, raise no box.
#include "TamsoControllerOfPreferencePanel.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <wx/config.h>
#include <wx/log.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "GuiTestSupport.h"
#include "Processor.h"
#include "TamsoSDKExport.h"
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
