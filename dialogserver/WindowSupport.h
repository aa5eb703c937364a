// WindowSupport: what every box and window of the dialog server shares.
//
// Formwell::Dialog carries the window conventions; a new window derives from
// it and writes CreateControls. ShowModal is the one place a box runs its
// window or prompt modally; tests
// put a driver behind it that operates the real window from inside its
// modal loop.
//
// Texts from outside (the exchange file, the command line, the list file)
// are bytes: UTF-8 shows as such, any other byte as its Latin-1 character,
// so nothing shows blank; a text the user left alone goes back as the bytes
// that came in, a changed one as UTF-8. An answer that cannot be written
// counts as cancelled: the client then keeps what it had.
//
// Threads: the GUI thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/icon.h>
#include <wx/sizer.h>
#include <wx/string.h>
#include <wx/valgen.h>

#include <functional>
#include <string>
#include <utility>

#include "StorageLibrary.h"

namespace Formwell {

// Window styles of the boxes' windows.
constexpr long kStyleA = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxSTAY_ON_TOP | wxRESIZE_BORDER;
constexpr long kStyleB = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxSTAY_ON_TOP;
constexpr long kStyleC = wxDEFAULT_DIALOG_STYLE;
// The size every window box asks for; its sizer then decides.
inline wxSize RequestedSize() { return wxSize(400, 300); }

// What every window of the dialog server shares: built in two steps
// (constructor, then Create), its controls made by CreateControls, fitted to
// its sizer and centred. Its fields are plain data the owning box sets and
// reads; validators carry them. Controls belong to wx.
class Dialog : public wxDialog {
public:
    // (1) InitFieldsAtCreate, (2) wxWS_EX_BLOCK_EVENTS, (3) wxDialog::Create,
    // (4) CreateControls, (5) the sizer's size hints (the window takes its
    // minimum size), (6) centred. Always true.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                long style);
    virtual void CreateControls() = 0;

    static bool ShowToolTips() { return true; }
    virtual wxBitmap GetBitmapResource(const wxString& name);  // null for every name
    virtual wxIcon GetIconResource(const wxString& name);      // null for every name

protected:
    // The fields a window sets when it is created (none by default).
    virtual void InitFieldsAtCreate() {}
};
// A row of "Ok" (the default button) and "Cancel" added to top with rowFlags;
// OK is placed with okFlags, Cancel centred vertically; borders 5.
wxBoxSizer* AddOkCancelRow(wxDialog& window, wxSizer* top, int rowFlags, int okFlags);

// Runs dialog modally and raises it once shown; the dialog's end code.
int ShowModal(wxDialog& dialog);
// Replaces the modal run (tests); an empty driver restores the real one.
using ModalDriver = std::function<int(wxDialog&)>;
void SetModalDriver(ModalDriver driver);

// Outside bytes as a window shows them (ShownCharacters).
wxString TextOfBytes(const std::string& bytes);
std::string ToUtf8(const wxString& text);
// "%d" and back (atoi's reading, held to the int range).
wxString TextOfInteger(int value);
int IntegerOfText(const wxString& text);

// A text as it came in: its bytes and what a window shows of them.
struct InputText {
    std::string bytes;
    wxString shown;

    InputText() = default;
    explicit InputText(std::string text) : bytes(std::move(text)), shown(TextOfBytes(bytes)) {}
    // What to write for a field that now holds text: the bytes while it
    // still shows them, else text in UTF-8.
    std::string Written(const wxString& text) const;
};

// The inputs of a box in reading mode.
InputText ReadInput(StorageLibrary::ConfigFile& config, const char* key, const char* defaultText);
wxString ReadText(StorageLibrary::ConfigFile& config, const char* key, const char* defaultText);  // shown only
int ReadInteger(StorageLibrary::ConfigFile& config, const char* key, int defaultValue);
bool ReadFlag(StorageLibrary::ConfigFile& config, const char* key, bool defaultFlag);

// A box's answer: the exchange file's section written afresh. Every step is
// checked; Finish closes the file and tells.
class Answer {
public:
    explicit Answer(StorageLibrary::ConfigFile& config);  // enters writing mode
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;

    void Integer(const char* key, int value);
    void Text(const char* key, const std::string& bytes);
    // 1 when the answer is in the file. Else 0, said on standard error and
    // in the trace; the file is left as the client wrote it (or absent).
    int Finish();

private:
    StorageLibrary::ConfigFile& m_config;
    bool m_bWritten;
};
using AnswerWriter = std::function<void(Answer&)>;
// The answer written by write: 1, or 0 when it could not be written.
int WriteAnswer(StorageLibrary::ConfigFile& config, const AnswerWriter& write);

// Steps 5 and 6 of every window box: the modal run; on OK the answer is
// written (WriteAnswer's result), else 0 and the file stays as it was.
int AcceptAndWrite(wxDialog& window, StorageLibrary::ConfigFile& config, const AnswerWriter& write);

// wx's generic validator over an int, except that a text control's text is
// read as atoi reads it and held to the int range instead of wrapping.
class IntegerValidator : public wxGenericValidator {
public:
    explicit IntegerValidator(int* value) : wxGenericValidator(value) {}
    IntegerValidator(const IntegerValidator&) = default;
    wxObject* Clone() const override { return new IntegerValidator(*this); }
    bool TransferFromWindow() override;
};

// wx's assertions as one line on standard error instead of a dialog.
void ReportAssertion(const wxString& file, int line, const wxString& func, const wxString& cond,
                     const wxString& msg);

}  // namespace Formwell
