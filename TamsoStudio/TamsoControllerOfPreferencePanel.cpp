/*
 * Ties the core's preference values to the application's wx configuration and to a window of three
 * sliders. TamsoConfigUserDefaults adapts a wxConfigBase to TamsoUserDefaults, and each of its
 * calls does nothing when it holds no configuration. TamsoInstallUserDefaults installs the
 * configuration file as the global wxConfig and applies what it holds, so it must run before the
 * panel is made. The panel reads the same global configuration when it loads, copies each slider's
 * value into its label, and on Apply hands the slider values to the core and stores them there.
 */
#include "TamsoControllerOfPreferencePanel.h"

#include <wx/button.h>
#include <wx/config.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "NSLogOutput.h"
#include "TamsoApplicationController.h"
#include "TamsoUserDefaultsConfig.h"

// False both when there is no configuration and when the key is absent; value is then left as it
// was.
bool TamsoConfigUserDefaults::Read(const char* key, long& value) {
    return m_pConfig && m_pConfig->Read(key, &value);
}

void TamsoConfigUserDefaults::Write(const char* key, long value) {
    if (m_pConfig) m_pConfig->Write(key, value);
}

void TamsoConfigUserDefaults::Flush() {
    if (m_pConfig) m_pConfig->Flush();
}

TamsoPreferenceValues TamsoInstallUserDefaults() {
    TamsoRegisteredDefaults();  // the core's own values, before any change
    // Always one of ours: wx's default configuration would be a file of its
    // own choosing, written at exit.
    delete wxConfigBase::Set(new TamsoUserDefaultsConfig(TamsoUserDefaultsFile()));
    TamsoConfigUserDefaults defaults(wxConfigBase::Get());
    const TamsoPreferenceValues values = TamsoReadPreferences(defaults);
    TamsoApplyPreferencesToCore(values);
    NSLog("User defaults applied: %ld %ld %ld", values.cpu, values.linkTimeOut, values.linkSize);
    return values;
}

namespace {

// Starts at the range's minimum; window code sets the stored value later. The long bounds are
// narrowed to int, which holds the header's ranges (the largest maximum is 10000).
wxSlider* Slider(wxWindow* parent, TamsoPreferenceRange range) {
    return new wxSlider(parent, wxID_ANY, int(range.minimum), int(range.minimum), int(range.maximum),
                        wxDefaultPosition, wxSize(240, -1));
}

}  // namespace

TamsoControllerOfPreferencePanel::TamsoControllerOfPreferencePanel(wxWindow* parent)
    : wxFrame(parent, wxID_ANY, "Preferences", wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX)) {
    SetName("PreferencePanel");
    TamsoApplicationController::ServeMenuKeysOfPalette(this);
    auto* panel = new wxPanel(this);
    cpuUsedTextField = Slider(panel, kCpuRange);
    defaultLinkSizeTextField = Slider(panel, kLinkSizeRange);
    defaultLinkTimeOutTextField = Slider(panel, kLinkTimeOutRange);
    cpuUsedLabel = new wxStaticText(panel, wxID_ANY, "", wxDefaultPosition, wxSize(60, -1));
    linkSizeLabel = new wxStaticText(panel, wxID_ANY, "", wxDefaultPosition, wxSize(60, -1));
    linkTimeOutLabel = new wxStaticText(panel, wxID_ANY, "", wxDefaultPosition, wxSize(60, -1));
    auto* apply = new wxButton(panel, wxID_APPLY, "Apply");

    // Three columns per row (title, slider, value label); only column 1, the sliders', takes extra
    // width.
    auto* grid = new wxFlexGridSizer(3, 6, 8);
    grid->AddGrowableCol(1);
    const struct {
        const char* title;
        wxSlider* slider;
        wxStaticText* label;
    } rows[] = {{"CPU used", cpuUsedTextField, cpuUsedLabel},
                {"Link size", defaultLinkSizeTextField, linkSizeLabel},
                {"Link time-out (ms)", defaultLinkTimeOutTextField, linkTimeOutLabel}};
    for (const auto& row : rows) {
        grid->Add(new wxStaticText(panel, wxID_ANY, row.title), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(row.slider, 1, wxEXPAND);
        grid->Add(row.label, 0, wxALIGN_CENTER_VERTICAL);
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid, 1, wxEXPAND | wxALL, 10);
    sizer->Add(apply, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    panel->SetSizer(sizer);
    // Fits the frame to what the sizer needs and makes that its minimum; without a resize border
    // this is its size.
    sizer->SetSizeHints(this);

    cpuUsedTextField->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { cpuSliderChanged(); });
    defaultLinkSizeTextField->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { linkSizeSliderChanged(); });
    defaultLinkTimeOutTextField->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { linkIoTimeOutSliderChanged(); });
    apply->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { applyButtonPushed(); });
    // Closing keeps the window for the next time.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        // A close that can be vetoed only hides the frame, so its sliders keep their values for
        // the next showing; a forced close goes on to wx's default handling.
        if (event.CanVeto()) Hide();
        else event.Skip();
    });
    // Last, so that every slider and label it touches exists.
    windowDidLoad();
}

void TamsoControllerOfPreferencePanel::windowDidLoad() {
    NSLog("PreferencePanel.nib is loaded");
    TamsoConfigUserDefaults defaults(wxConfigBase::Get());
    const TamsoPreferenceValues values = TamsoReadPreferences(defaults);
    // The stored longs are narrowed to int. Setting a value this way is not taken as a user move,
    // so the labels are filled by calling the three handlers below directly.
    cpuUsedTextField->SetValue(int(values.cpu));
    defaultLinkSizeTextField->SetValue(int(values.linkSize));
    defaultLinkTimeOutTextField->SetValue(int(values.linkTimeOut));
    cpuSliderChanged();
    linkSizeSliderChanged();
    linkIoTimeOutSliderChanged();
    TamsoApplyPreferencesToCore(values);
}

void TamsoControllerOfPreferencePanel::cpuSliderChanged() {
    // The label shows the slider's integer, e.g. a CPU slider at 42 reads "42".
    cpuUsedLabel->SetLabel(wxString::Format("%d", cpuUsedTextField->GetValue()));
}

void TamsoControllerOfPreferencePanel::linkSizeSliderChanged() {
    linkSizeLabel->SetLabel(wxString::Format("%d", defaultLinkSizeTextField->GetValue()));
}

void TamsoControllerOfPreferencePanel::linkIoTimeOutSliderChanged() {
    linkTimeOutLabel->SetLabel(wxString::Format("%d", defaultLinkTimeOutTextField->GetValue()));
}

void TamsoControllerOfPreferencePanel::applyButtonPushed() {
    TamsoPreferenceValues values;
    values.cpu = cpuUsedTextField->GetValue();
    values.linkTimeOut = defaultLinkTimeOutTextField->GetValue();
    values.linkSize = defaultLinkSizeTextField->GetValue();
    // A wrapper over the same global configuration that TamsoInstallUserDefaults installed, so
    // Apply writes to that file.
    TamsoConfigUserDefaults defaults(wxConfigBase::Get());
    TamsoApplyAndStorePreferences(values, defaults);
}
