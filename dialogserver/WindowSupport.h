// WindowSupport: what every box and window of the dialog server shares.
//
// Formwell::Dialog carries the window conventions; a new window derives from
// it and writes CreateControls. ShowModal is the one place a box runs its
// window or prompt modally; tests
// put a driver behind it that operates the real window from inside its
// modal loop. Texts cross between wx and the exchange file, the command line
// and atoi as UTF-8, spelled out at each crossing.
//
// Threads: the GUI thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/icon.h>
#include <wx/sizer.h>
#include <wx/string.h>

#include <functional>
#include <string>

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

wxString FromUtf8(const std::string& text);
std::string ToUtf8(const wxString& text);
// "%d" and back (atoi's reading).
wxString TextOfInteger(int value);
int IntegerOfText(const wxString& text);

// The inputs of a box in reading mode.
wxString ReadText(StorageLibrary::ConfigFile& config, const char* key, const char* defaultText);
int ReadInteger(StorageLibrary::ConfigFile& config, const char* key, int defaultValue);
bool ReadFlag(StorageLibrary::ConfigFile& config, const char* key, bool defaultFlag);
void WriteText(StorageLibrary::ConfigFile& config, const char* key, const wxString& text);

// Steps 5 and 6 of every window box: the modal run; on OK the section is
// written afresh by writeOutputs and the answer is 1, else 0 and the file
// stays as it was.
int AcceptAndWrite(wxDialog& window, StorageLibrary::ConfigFile& config, const std::function<void()>& writeOutputs);

// wx's assertions as one line on standard error instead of a dialog.
void ReportAssertion(const wxString& file, int line, const wxString& func, const wxString& cond,
                     const wxString& msg);

}  // namespace Formwell
