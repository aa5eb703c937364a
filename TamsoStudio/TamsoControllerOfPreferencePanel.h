// TamsoControllerOfPreferencePanel: the window "PreferencePanel": three
// sliders (CPU aggressiveness 0..100, default link size 1..15, default link
// time-out 1..10000 ms), their value labels and Apply.
//
// Promises:
// - The window shows the stored values (TamsoReadPreferences) and hands
//   them to the core when it loads; a slider copies its value into its
//   label; Apply hands the sliders' values to the core and stores what the
//   core holds, flushed at once; sliders and labels keep what the user set.
// - The palette's menu keys work here as they do from the palette.
// - The values live in a TamsoUserDefaultsConfig at
//   TamsoUserDefaultsFile() (in memory only without a home folder), which
//   TamsoInstallUserDefaults makes the application's wxConfig (the
//   inspector keeps its place there too) and applies at start-up.
//
// Threads: the main thread.
#pragma once

#include <wx/frame.h>

#include "TamsoPreferences.h"

class wxConfigBase;
class wxSlider;
class wxStaticText;

// TamsoUserDefaults over a wx configuration.
class TamsoConfigUserDefaults : public TamsoUserDefaults {
public:
    explicit TamsoConfigUserDefaults(wxConfigBase* config) : m_pConfig(config) {}
    bool Read(const char* key, long& value) override;
    void Write(const char* key, long value) override;
    void Flush() override;

private:
    wxConfigBase* m_pConfig;
};

// Makes the configuration file the application's wxConfig and hands the
// stored preferences to the core; what was applied.
TamsoPreferenceValues TamsoInstallUserDefaults();

class TamsoControllerOfPreferencePanel : public wxFrame {
public:
    explicit TamsoControllerOfPreferencePanel(wxWindow* parent);

    void windowDidLoad();
    void cpuSliderChanged();
    void linkSizeSliderChanged();
    void linkIoTimeOutSliderChanged();
    void applyButtonPushed();

    wxSlider* CpuSlider() const { return cpuUsedTextField; }
    wxSlider* LinkSizeSlider() const { return defaultLinkSizeTextField; }
    wxSlider* LinkTimeOutSlider() const { return defaultLinkTimeOutTextField; }
    wxStaticText* CpuLabel() const { return cpuUsedLabel; }

private:
    wxSlider* cpuUsedTextField = nullptr;
    wxSlider* defaultLinkSizeTextField = nullptr;
    wxSlider* defaultLinkTimeOutTextField = nullptr;
    wxStaticText* cpuUsedLabel = nullptr;
    wxStaticText* linkSizeLabel = nullptr;
    wxStaticText* linkTimeOutLabel = nullptr;
};
