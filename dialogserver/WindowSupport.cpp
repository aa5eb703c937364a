/*
 * Carries out the steps every box shares. It builds a Dialog in a fixed order, adds the Ok and
 * Cancel row, and runs windows modally, or through a test driver when one is set. It also converts
 * between outside bytes and window text, reads inputs, and writes the answer through Answer, where
 * any failed step makes the result 0.
 */
#include "WindowSupport.h"

#include <wx/button.h>
#include <wx/textctrl.h>

#include <cstdio>

#include "BoxRules.h"
#include "Debug.h"

namespace Formwell {

namespace {

// Built on first use, and empty until SetModalDriver gives it a function.
ModalDriver& Driver() {
    static ModalDriver s_driver;
    return s_driver;
}

}  // namespace

bool Dialog::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                    long style) {
    // First, so the fields are set before wx creates the window or any of its controls.
    InitFieldsAtCreate();
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, caption, pos, size, style);
    CreateControls();
    // Without a sizer, the window keeps the size it asked for: 400 by 300 for the boxes.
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
    // A set driver does the whole run, with no raise and no wx modal loop.
    if (Driver()) return Driver()(dialog);
    // Raised once the loop runs: the caller's window must not cover it.
    dialog.CallAfter([&dialog] { dialog.Raise(); });
    return dialog.ShowModal();
}

void SetModalDriver(ModalDriver driver) { Driver() = std::move(driver); }

wxString TextOfBytes(const std::string& bytes) {
    // With a 32-bit wchar_t, each char32_t copies into the wide string unchanged.
    static_assert(sizeof(wchar_t) == sizeof(char32_t), "wxString holds UTF-32 here");
    const std::u32string characters = ShownCharacters(bytes);
    return wxString(std::wstring(characters.begin(), characters.end()));
}

std::string ToUtf8(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

wxString TextOfInteger(int value) { return wxString::Format("%d", value); }

int IntegerOfText(const wxString& text) { return Atoi(ToUtf8(text)); }

// For example, a field showing é from the byte 0xE9 writes that one byte while unchanged, but a
// changed text éa writes 0xC3 0xA9 0x61.
std::string InputText::Written(const wxString& text) const { return text == shown ? bytes : ToUtf8(text); }

InputText ReadInput(StorageLibrary::ConfigFile& config, const char* key, const char* defaultText) {
    return InputText(config.ReadValue<std::string>(key, defaultText));
}

wxString ReadText(StorageLibrary::ConfigFile& config, const char* key, const char* defaultText) {
    return TextOfBytes(config.ReadValue<std::string>(key, defaultText));
}

int ReadInteger(StorageLibrary::ConfigFile& config, const char* key, int defaultValue) {
    return config.ReadValue<int>(key, defaultValue);
}

bool ReadFlag(StorageLibrary::ConfigFile& config, const char* key, bool defaultFlag) {
    return FlagOf(config.ReadValue<int>(key, StoredFlag(defaultFlag)));
}

// m_bWritten starts as EnterWritingMode's result and is only ever cleared, so one failed step
// anywhere makes Finish return 0.
Answer::Answer(StorageLibrary::ConfigFile& config) : m_config(config), m_bWritten(config.EnterWritingMode()) {}

void Answer::Integer(const char* key, int value) {
    if (!m_config.WriteValue<int>(key, value)) m_bWritten = false;
}

void Answer::Text(const char* key, const std::string& bytes) {
    if (!m_config.WriteValue<std::string>(key, bytes)) m_bWritten = false;
}

int Answer::Finish() {
    if (!m_config.FlushAndClose()) m_bWritten = false;
    if (m_bWritten) return 1;
    // The client takes only 1 as an answer: with 0 it keeps what it had
    // instead of reading its own inputs back as the user's.
    // The file's name holds the home folder's and the caller's dialog name.
    const std::string file = Debug::Escaped(m_config.FileOfPath(m_config.PathInUse().c_str()));
    Debug::Trace("Formwell: cannot write the answer into %s; answered as cancelled", file.c_str());
    fprintf(stderr, "Formwell: cannot write the answer into %s; answered as cancelled\n", file.c_str());
    return 0;
}

int WriteAnswer(StorageLibrary::ConfigFile& config, const AnswerWriter& write) {
    Answer answer(config);
    // The writer runs even when writing mode failed; Finish still decides the result.
    write(answer);
    return answer.Finish();
}

int AcceptAndWrite(wxDialog& window, StorageLibrary::ConfigFile& config, const AnswerWriter& write) {
    // Any end code but wxID_OK, such as Cancel or closing the window, answers 0 without touching
    // the file.
    if (ShowModal(window) != wxID_OK) return 0;
    return WriteAnswer(config, write);
}

bool IntegerValidator::TransferFromWindow() {
    // A text control's text is read through IntegerOfText, so 12abc gives 12; any other control
    // falls back to wx's generic transfer.
    if (wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(GetWindow())) {
        *m_pInt = IntegerOfText(text->GetValue());
        return true;
    }
    return wxGenericValidator::TransferFromWindow();
}

void ReportAssertion(const wxString& file, int line, const wxString& func, const wxString& cond,
                     const wxString& msg) {
    // Each wx text is converted to UTF-8 for printing.
    fprintf(stderr, "Formwell: wx assertion \"%s\" failed in %s (%s:%d): %s\n", ToUtf8(cond).c_str(),
            ToUtf8(func).c_str(), ToUtf8(file).c_str(), line, ToUtf8(msg).c_str());
}

}  // namespace Formwell
