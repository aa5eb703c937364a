#include "WindowSupport.h"

#include <wx/button.h>

#include <cstdio>

#include "BoxRules.h"

namespace Formwell {

namespace {

ModalDriver& Driver() {
    static ModalDriver s_driver;
    return s_driver;
}

}  // namespace

bool Dialog::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                    long style) {
    InitFieldsAtCreate();
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, caption, pos, size, style);
    CreateControls();
    if (GetSizer()) GetSizer()->SetSizeHints(this);
    Centre();
    return true;
}

wxBitmap Dialog::GetBitmapResource(const wxString&) { return wxNullBitmap; }

wxIcon Dialog::GetIconResource(const wxString&) { return wxNullIcon; }

wxBoxSizer* AddOkCancelRow(wxDialog& window, wxSizer* top, int rowFlags, int okFlags) {
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    top->Add(row, 0, rowFlags, 5);
    wxButton* ok = new wxButton(&window, wxID_OK, _("Ok"));
    ok->SetDefault();
    row->Add(ok, 0, okFlags, 5);
    row->Add(new wxButton(&window, wxID_CANCEL, _("Cancel")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    return row;
}

int ShowModal(wxDialog& dialog) {
    if (Driver()) return Driver()(dialog);
    // Raised once the loop runs: the caller's window must not cover it.
    dialog.CallAfter([&dialog] { dialog.Raise(); });
    return dialog.ShowModal();
}

void SetModalDriver(ModalDriver driver) { Driver() = std::move(driver); }

wxString FromUtf8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

std::string ToUtf8(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

wxString TextOfInteger(int value) { return wxString::Format("%d", value); }

int IntegerOfText(const wxString& text) { return Atoi(ToUtf8(text)); }

wxString ReadText(StorageLibrary::ConfigFile& config, const char* key, const char* defaultText) {
    return FromUtf8(config.ReadValue<std::string>(key, defaultText));
}

int ReadInteger(StorageLibrary::ConfigFile& config, const char* key, int defaultValue) {
    return config.ReadValue<int>(key, defaultValue);
}

bool ReadFlag(StorageLibrary::ConfigFile& config, const char* key, bool defaultFlag) {
    return FlagOf(config.ReadValue<int>(key, StoredFlag(defaultFlag)));
}

void WriteText(StorageLibrary::ConfigFile& config, const char* key, const wxString& text) {
    config.WriteValue<const char*>(key, ToUtf8(text).c_str());
}

int AcceptAndWrite(wxDialog& window, StorageLibrary::ConfigFile& config, const std::function<void()>& writeOutputs) {
    if (ShowModal(window) != wxID_OK) return 0;
    config.EnterWritingMode();
    writeOutputs();
    return 1;
}

void ReportAssertion(const wxString& file, int line, const wxString& func, const wxString& cond,
                     const wxString& msg) {
    fprintf(stderr, "Formwell: wx assertion \"%s\" failed in %s (%s:%d): %s\n", ToUtf8(cond).c_str(),
            ToUtf8(func).c_str(), ToUtf8(file).c_str(), line, ToUtf8(msg).c_str());
}

}  // namespace Formwell
