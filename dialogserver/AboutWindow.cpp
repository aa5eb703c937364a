/*
 * Builds and shows the about window. TamsoAboutDialogBox::Show reads "BuildInfo" from the exchange
 * file and passes it to the dialog's constructor. It then creates the window and shows it modally.
 * CreateControls stacks everything in one vertical sizer: the logo, the build label, the name,
 * separators, a row of text beside a picture, and the system label. GetBitmapResource maps the two
 * picture names CreateControls asks for to embedded images.
 */
#include "AboutWindow.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "AboutPictures.h"
#include "DialogBoxes.h"
#include "WindowSupport.h"

wxIMPLEMENT_CLASS(TamsoAboutDialog, wxDialog);
wxBEGIN_EVENT_TABLE(TamsoAboutDialog, wxDialog)
wxEND_EVENT_TABLE()

TamsoAboutDialog::TamsoAboutDialog(const char* buildInfo) {
    // Only stores the text. The controls come later from Create, and CreateControls copies
    // m_strBuildInfo into the build label.
    if (buildInfo) m_strBuildInfo = Formwell::TextOfBytes(buildInfo);
}

TamsoAboutDialog::TamsoAboutDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                                   const wxSize& size, long style) {
    // Builds the window at once from these arguments. m_strBuildInfo is never given a value on
    // this path, so the build label shows empty text.
    Create(parent, id, caption, pos, size, style);
}

void TamsoAboutDialog::InitFieldsAtCreate() {
    // Sets both label pointers back to null before the controls are built.
    m_pBuildInfoLabel = nullptr;
    m_pSystemLabel = nullptr;
}

void TamsoAboutDialog::CreateControls() {
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    // This name only selects an embedded image in GetBitmapResource. It must equal that literal
    // exactly, or the null bitmap is shown instead of the logo.
    top->Add(new wxStaticBitmap(this, wxID_STATIC, GetBitmapResource("../../Resource/OSX/Resources/TamsoStudio.png"),
                                wxDefaultPosition, wxSize(182, 182), wxSIMPLE_BORDER),
             0, wxALIGN_CENTER_HORIZONTAL | wxALL, 1);
    m_pBuildInfoLabel = new wxStaticText(this, wxID_STATIC, _("XXX"));
    top->Add(m_pBuildInfoLabel, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    top->Add(new wxStaticText(this, wxID_STATIC, _("TamsoStudio")), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    top->Add(new wxStaticLine(this, wxID_STATIC, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL), 0,
             wxEXPAND | wxALL, 5);
    top->Add(new wxStaticLine(this, wxID_STATIC, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL), 0,
             wxEXPAND | wxALL, 5);

    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    top->Add(row, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    row->Add(new wxStaticText(this, wxID_STATIC, _("Made on\nEarth in Solar System\nat the Orion arm of Milky way Galaxy"),
                              wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE),
             0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->Add(new wxStaticBitmap(this, wxID_STATIC, GetBitmapResource("BinaryMessage.bmp"), wxDefaultPosition,
                                wxSize(23, 73), 0),
             0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    top->Add(new wxStaticLine(this, wxID_STATIC, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL), 0,
             wxEXPAND | wxALL, 5);
    m_pSystemLabel = new wxStaticText(this, wxID_STATIC, _("YYY"));
    top->Add(m_pSystemLabel, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    wxButton* ok = new wxButton(this, wxID_OK, _("&OK"));
    ok->SetDefault();
    top->Add(ok, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    // The caller's text as it stands: "&" is no mnemonic.
    m_pBuildInfoLabel->SetLabelText(m_strBuildInfo);
    // wxGetOsDescription is read while the controls are built, so the label describes the system
    // this dialog server process runs on.
    m_pSystemLabel->SetLabelText(wxGetOsDescription());
}

// Names are compared as exact strings, so the two names CreateControls uses must stay identical to
// these. Any other name gives wxNullBitmap.
wxBitmap TamsoAboutDialog::GetBitmapResource(const wxString& name) {
    if (name == "../../Resource/OSX/Resources/TamsoStudio.png") return wxBitmap(kLogoXpm);
    if (name == "BinaryMessage.bmp") return wxBitmap(kBinaryMessageXpm);
    return wxNullBitmap;
}

// ---------------------------------------------------------------- box 1

namespace DialogBoxServer {

using namespace Formwell;

int TamsoAboutDialogBox::Show(StorageLibrary::ConfigFile* config, const char*, int, DialogBox::EShowMode) {
    // Reading mode comes before any ReadValue. If the client wrote no "BuildInfo", the label shows
    // "Build Number -1".
    config->EnterReadingMode();
    const std::string buildInfo = config->ReadValue<std::string>("BuildInfo", "Build Number -1");
    TamsoAboutDialog window(buildInfo.c_str());
    window.Create(nullptr, 10000, _("About TamsoStudio"), wxDefaultPosition, RequestedSize(), kStyleC);
    // Modal in float mode too: the window must not outlive the call, and no
    // caller asks for a floating one.
    ShowModal(window);
    // Answers 1 however the window was closed. Nothing is written back, so the exchange file keeps
    // what the client wrote.
    return 1;
}

}  // namespace DialogBoxServer
