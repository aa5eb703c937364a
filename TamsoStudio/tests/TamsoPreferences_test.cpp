// The preferences: where they are kept (XDG layout), the core's values for
// missing keys, stored values handed to the core at start-up, and the
// panel's Apply storing what the core took (CPU 0 is stored as 100).
#include "TamsoControllerOfPreferencePanel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <wx/config.h>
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
