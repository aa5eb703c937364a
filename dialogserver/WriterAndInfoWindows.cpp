/*
 * Builds two dialogs and the two dialog-box entries that fill them from a config file and run
 * them. ImageTypeAndOutputDirectoryDialog offers a fixed list of image types and a directory
 * chooser; the chosen path shows in a label that widens with the path up to a share of the screen.
 * InfoDialog shows an HTML page and a title, both of which must be set before Create. Each entry
 * puts the config into reading mode and reads its values. ProcessorInfoDialogBox runs its window
 * modally, and the type box hands its window to AcceptAndWrite with a lambda that writes the
 * directory and type index back.
 */
#include "WriterAndInfoWindows.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/display.h>
#include <wx/html/htmlwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>
#include <wx/valgen.h>

#include <algorithm>
#include <string>

#include "DialogBoxes.h"
#include "SimpleFileUtils.h"
#include "WindowSupport.h"

namespace {

// Both dialogs use id 10001; ids only need to be unique within one window.
constexpr wxWindowID ID_TYPE_CHOICE = 10001;
constexpr wxWindowID ID_OUTPUT_DIRECTORY = 10002;
constexpr wxWindowID ID_PAGE_WINDOW = 10001;
// The narrowest the directory label may be, in pixels, whatever the path.
constexpr int kNarrowestDirectory = 100;
constexpr int kDirectoryPadding = 8;  // the label's own border and spacing

}  // namespace

// ---------------------------------------------------------------- ImageTypeAndOutputDirectoryDialog

wxIMPLEMENT_DYNAMIC_CLASS(ImageTypeAndOutputDirectoryDialog, wxDialog);
wxBEGIN_EVENT_TABLE(ImageTypeAndOutputDirectoryDialog, wxDialog)
    EVT_BUTTON(ID_OUTPUT_DIRECTORY, ImageTypeAndOutputDirectoryDialog::OnSelectDirOutputButtonClick)
wxEND_EVENT_TABLE()

ImageTypeAndOutputDirectoryDialog::ImageTypeAndOutputDirectoryDialog(wxWindow* parent, wxWindowID id,
                                                                     const wxString& caption, const wxPoint& pos,
                                                                     const wxSize& size, long style) {
    Create(parent, id, caption, pos, size, style);
}

void ImageTypeAndOutputDirectoryDialog::InitFieldsAtCreate() {
    m_pTypeChoice = nullptr;
    m_pDirectoryLabel = nullptr;
    // Index 0 selects the first type, xml.
    m_nTypeIndex = 0;
}

void ImageTypeAndOutputDirectoryDialog::CreateControls() {
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);

    wxBoxSizer* typeRow = new wxBoxSizer(wxHORIZONTAL);
    top->Add(typeRow, 0, wxEXPAND | wxALL, 5);
    typeRow->Add(new wxStaticText(this, wxID_STATIC, _("ImageType::"), wxDefaultPosition, wxDefaultSize,
                                  wxALIGN_RIGHT),
                 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_pTypeChoice = new wxChoice(this, ID_TYPE_CHOICE);
    typeRow->Add(m_pTypeChoice, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    wxBoxSizer* directoryRow = new wxBoxSizer(wxHORIZONTAL);
    top->Add(directoryRow, 1, wxEXPAND | wxALL, 5);
    directoryRow->Add(new wxButton(this, ID_OUTPUT_DIRECTORY, _("OutputDirectory>>")), 0,
                      wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM | wxRIGHT, 5);
    // Cut in the middle when wider than the screen allows: both ends of a
    // path say the most.
    m_pDirectoryLabel = new wxStaticText(this, wxID_STATIC, wxEmptyString, wxDefaultPosition,
                                         wxSize(kNarrowestDirectory, -1), wxSIMPLE_BORDER | wxST_ELLIPSIZE_MIDDLE);
    directoryRow->Add(m_pDirectoryLabel, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    Formwell::AddOkCancelRow(*this, top, wxALIGN_RIGHT | wxALL, wxALIGN_CENTER_VERTICAL | wxALL);

    // Bound to the choice's index: 0 xml, 1 png, 2 bmp, 3 tiff, 4 jpeg, in the order they are
    // appended below.
    m_pTypeChoice->SetValidator(wxGenericValidator(&m_nTypeIndex));
    for (const char* type : {"xml", "png", "bmp", "tiff", "jpeg"}) m_pTypeChoice->Append(type);
}

bool ImageTypeAndOutputDirectoryDialog::TransferDataToWindow() {
    // A stored index the choice cannot show counts as the first type.
    if (m_nTypeIndex < 0 || m_nTypeIndex >= kNumberOfTypes) m_nTypeIndex = 0;
    // Example: a stored -1 becomes 0 before the validator sets the choice, which then shows xml.
    return wxDialog::TransferDataToWindow();
}

void ImageTypeAndOutputDirectoryDialog::SetDirectory(const wxString& directory) {
    m_strDirectory = directory;
    // Before CreateControls the label is null, so the path is only stored and FitDirectory, which
    // needs the label and the sizer, does not run.
    if (!m_pDirectoryLabel) return;
    m_pDirectoryLabel->SetLabelText(directory);
    m_pDirectoryLabel->SetToolTip(directory);
    FitDirectory();
}

void ImageTypeAndOutputDirectoryDialog::FitDirectory() {
    // As wide as the path, while the window takes at most three quarters of
    // the screen's width; then the window fits anew.
    const wxRect screen = wxDisplay(this).GetClientArea();
    const int rest = GetMinSize().x - m_pDirectoryLabel->GetMinSize().x;
    // rest is the width the dialog needs besides the label. Example: a 1600-pixel screen allows
    // 1200; a dialog minimum of 400 with a label minimum of 100 leaves rest 300, so widest is 900.
    // A path measuring 1000 wants 1008 and is cut to 900; one measuring 40 wants 48 and gets 100.
    const int widest = std::max(kNarrowestDirectory, screen.width * 3 / 4 - rest);
    const int wanted = m_pDirectoryLabel->GetTextExtent(m_strDirectory).x + kDirectoryPadding;
    m_pDirectoryLabel->SetMinSize(wxSize(std::min(std::max(wanted, kNarrowestDirectory), widest), -1));
    GetSizer()->SetSizeHints(this);
    Layout();
    if (!IsShown()) {
        Centre();
        return;
    }
    // Open already (the chooser returned): it stays where it is, on screen.
    wxRect frame = GetRect();
    // Kept inside the screen's client area; a window wider than that area is held at its left
    // edge, and a taller one at its top.
    frame.x = std::max(screen.x, std::min(frame.x, screen.GetRight() - frame.width));
    frame.y = std::max(screen.y, std::min(frame.y, screen.GetBottom() - frame.height));
    Move(frame.GetPosition());
}

void ImageTypeAndOutputDirectoryDialog::OnSelectDirOutputButtonClick(wxCommandEvent& event) {
    // Over the open window: its modal run goes on, the type picked so far
    // stays, and its final button decides.
    wxDirDialog chooser(this, _("Select a Directory for Output Images"), wxEmptyString,
                        wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxSTAY_ON_TOP | wxRESIZE_BORDER);
    // On Cancel the earlier directory and label stay as they were.
    if (Formwell::ShowModal(chooser) == wxID_OK) {
        m_directoryGiven = Formwell::InputText(Formwell::ToUtf8(chooser.GetPath()));
        SetDirectory(m_directoryGiven.shown);
    }
    event.Skip();
}


// ---------------------------------------------------------------- InfoDialog

wxIMPLEMENT_DYNAMIC_CLASS(InfoDialog, wxDialog);
wxBEGIN_EVENT_TABLE(InfoDialog, wxDialog)
wxEND_EVENT_TABLE()

InfoDialog::InfoDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                       const wxSize& size, long style) {
    Create(parent, id, caption, pos, size, style);
}

void InfoDialog::CreateControls() {
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    m_pPageWindow = new wxHtmlWindow(this, ID_PAGE_WINDOW, wxDefaultPosition, wxSize(250, 150),
                                     wxHW_SCROLLBAR_AUTO | wxSUNKEN_BORDER | wxHSCROLL | wxVSCROLL, "htmlWindow");
    // Placeholder page, replaced below by m_strPage. The page and title are read here, so they
    // must be set before Create, as ProcessorInfoDialogBox::Show does.
    m_pPageWindow->SetPage("<html><body>Hello, world!</body></html>");
    top->Add(m_pPageWindow, 1, wxEXPAND | wxALL, 5);
    wxButton* ok = new wxButton(this, wxID_OK, _("Ok"));
    // Makes Ok the default button, so Enter presses it.
    ok->SetDefault();
    top->Add(ok, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    m_pPageWindow->SetPage(m_strPage);
    SetTitle(m_strTitleText);
}


// ---------------------------------------------------------------- boxes 5 and 11

namespace DialogBoxServer {

using namespace Formwell;

int ProcessorInfoDialogBox::Show(StorageLibrary::ConfigFile* config, const char*, int, DialogBox::EShowMode) {
    config->EnterReadingMode();
    InfoDialog window;
    // The stored Info text goes inside the body tags unchanged; an absent key gives an empty page.
    window.m_strPage = "<html><body>" + ReadText(*config, "Info", "") + "</body></html>";
    window.m_strTitleText = ReadText(*config, "TitleText", "InfoDialog");
    window.Create(nullptr, 10000, _("InfoDialog"), wxDefaultPosition, RequestedSize(), kStyleA);
    ShowModal(window);
    // Always 1, whichever way the window was closed.
    return 1;
}

int ImageTypeAndOutputDirectoryDialogBox::Show(StorageLibrary::ConfigFile* config, const char*, int,
                                               DialogBox::EShowMode) {
    config->EnterReadingMode();
    ImageTypeAndOutputDirectoryDialog window;
    window.Create(nullptr, 10000, _("ImageTypeAndOutputDirectoryDialog"), wxDefaultPosition, RequestedSize(),
                  kStyleA);
    // Read after Create, so SetDirectory finds the label and sizes it; with no stored value the
    // working directory is shown.
    window.m_directoryGiven = ReadInput(*config, "OutputDirectory", SimpleFileUtils::WorkingDirectory().c_str());
    window.SetDirectory(window.m_directoryGiven.shown);
    // Set after Create; an index outside the list is reset to 0 when data goes to the window.
    window.m_nTypeIndex = ReadInteger(*config, "OutputFormat", 0);
    return AcceptAndWrite(window, *config, [&](Answer& answer) {
        // The directory is written back through m_directoryGiven.Written with the dialog's current
        // directory, and the type as its index.
        answer.Text("OutputDirectory", window.m_directoryGiven.Written(window.Directory()));
        answer.Integer("OutputFormat", window.m_nTypeIndex);
    });
}

}  // namespace DialogBoxServer
