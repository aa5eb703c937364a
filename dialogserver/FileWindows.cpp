/*
 * Windows and boxes for file input. FilesChooserDialog is a list of paths that also takes dropped
 * files, and boxes 6 and 7 fill it from "Files". FileSelectorDialog is one path field fed by
 * typing or dropping, used by box 3. Rows added through AppendPath carry their original bytes as
 * RowBytes, so Paths returns them unchanged even when the shown text differs. Dropped rows only
 * have their shown text. Each Show reads its inputs from the exchange file and fills the window.
 * AcceptAndWrite then shows it and, on acceptance, rewrites the section with the outputs built in
 * its lambda.
 */
#include "FileWindows.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "DialogBoxes.h"
#include "FileAndLibraryLists.h"
#include "WindowSupport.h"

namespace {

// ID_CLEAR is the only one of these the event table routes; the others only identify the controls.
constexpr wxWindowID ID_FILE_LIST = 10001;
constexpr wxWindowID ID_CLEAR = 10002;
constexpr wxWindowID ID_PATH_FIELD = 10003;

// The bytes a row of the file list came with.
struct RowBytes : wxClientData {
    // Once attached to a row, the object belongs to the list box and is deleted with that row.
    explicit RowBytes(std::string path) : bytes(std::move(path)) {}
    std::string bytes;
};

}  // namespace

// ---------------------------------------------------------------- drop targets

bool DnDFile::OnDropFiles(wxCoord, wxCoord, const wxArrayString& filenames) {
    // Each dropped name is appended in the order given. Returning true accepts the drop.
    for (const wxString& each : filenames) m_pOwner->Append(each);
    return true;
}

bool FileSelectorDialog::DnDFile::OnDropFiles(wxCoord, wxCoord, const wxArrayString& filenames) {
    // Only the first dropped file is used. An empty drop is still accepted and changes nothing.
    if (filenames.IsEmpty()) return true;
    *m_pGiven = Formwell::InputText(Formwell::ToUtf8(filenames[0]));
    // The field shows the display form, while m_pGiven keeps what was dropped for the answer.
    m_pOwner->SetValue(m_pGiven->shown);
    return true;
}

// ---------------------------------------------------------------- FilesChooserDialog

wxIMPLEMENT_CLASS(FilesChooserDialog, wxDialog);
wxBEGIN_EVENT_TABLE(FilesChooserDialog, wxDialog)
    EVT_BUTTON(ID_CLEAR, FilesChooserDialog::OnClearButtonClick)
wxEND_EVENT_TABLE()

FilesChooserDialog::FilesChooserDialog(wxWindow* parent, wxWindowID id, const wxString& caption,
                                       const wxPoint& pos, const wxSize& size, long style) {
    Create(parent, id, caption, pos, size, style);
}

void FilesChooserDialog::CreateControls() {
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    top->Add(new wxStaticText(this, wxID_STATIC,
                              _("Files can be draged from\nFinder, Explorer, KDE or GNOME\nand dropped at the ListBox below")),
             0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    top->Add(row, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    row->Add(new wxButton(this, ID_CLEAR, _("Clear"), wxDefaultPosition, wxSize(50, -1)), 0,
             wxALIGN_CENTER_VERTICAL | wxALL, 5);
    wxButton* ok = new wxButton(this, wxID_OK, _("Ok"));
    ok->SetDefault();
    row->Add(ok, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->Add(new wxButton(this, wxID_CANCEL, _("Cancel")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    m_pFileList = new wxListBox(this, ID_FILE_LIST, wxDefaultPosition, wxSize(300, 200), 0, nullptr, wxLB_SINGLE);
    top->Add(m_pFileList, 1, wxEXPAND | wxALL, 5);
    m_pFileList->SetDropTarget(new DnDFile(m_pFileList));
}

void FilesChooserDialog::OnClearButtonClick(wxCommandEvent& event) {
    // Removes every row together with its RowBytes, so Paths afterwards is empty until rows are
    // added.
    m_pFileList->Clear();
    event.Skip();
}

void FilesChooserDialog::AppendPath(const std::string& path) {
    // The row shows the text form of the path, and its client object keeps the exact bytes for
    // Paths.
    m_pFileList->Append(Formwell::TextOfBytes(path), new RowBytes(path));
}

std::vector<std::string> FilesChooserDialog::Paths() const {
    std::vector<std::string> paths;
    // Dropped rows carry no bytes (and a list of dropped rows only, no
    // client objects at all).
    const bool kept = m_pFileList->HasClientObjectData();
    // Once any row has a client object, rows appended without one report null and fall back to
    // their shown text. Example: appended "/a" and dropped "/b" give the stored bytes of "/a" and
    // the UTF-8 of "/b".
    for (unsigned i = 0; i < m_pFileList->GetCount(); ++i) {
        const RowBytes* row = kept ? static_cast<const RowBytes*>(m_pFileList->GetClientObject(i)) : nullptr;
        paths.push_back(row ? row->bytes : Formwell::ToUtf8(m_pFileList->GetString(i)));
    }
    return paths;
}


// ---------------------------------------------------------------- FileSelectorDialog

wxIMPLEMENT_CLASS(FileSelectorDialog, wxDialog);
wxBEGIN_EVENT_TABLE(FileSelectorDialog, wxDialog)
    EVT_BUTTON(wxID_CANCEL, FileSelectorDialog::OnCancelButtonClick)
wxEND_EVENT_TABLE()

FileSelectorDialog::FileSelectorDialog(wxWindow* parent, wxWindowID id, const wxString& caption,
                                       const wxPoint& pos, const wxSize& size, long style) {
    Create(parent, id, caption, pos, size, style);
}

void FileSelectorDialog::InitFieldsAtCreate() {
    m_pInstruction = nullptr;
    m_pPathField = nullptr;
}

bool FileSelectorDialog::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                                const wxSize& size, long style) {
    // Base Create builds the controls, then focus moves to the dialog. The override always answers
    // true.
    Formwell::Dialog::Create(parent, id, caption, pos, size, style);
    SetFocus();
    return true;
}

void FileSelectorDialog::CreateControls() {
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);

    wxBoxSizer* labelRow = new wxBoxSizer(wxHORIZONTAL);
    top->Add(labelRow, 0, wxEXPAND | wxALL, 5);
    m_pInstruction = new wxStaticText(this, wxID_STATIC, _("..."), wxDefaultPosition, wxSize(250, -1), 0);
    labelRow->Add(m_pInstruction, 0, wxEXPAND | wxALL, 5);

    wxBoxSizer* fieldRow = new wxBoxSizer(wxHORIZONTAL);
    top->Add(fieldRow, 0, wxEXPAND | wxALL, 5);
    m_pPathField = new wxTextCtrl(this, ID_PATH_FIELD, wxEmptyString, wxDefaultPosition, wxSize(250, -1), 0);
    fieldRow->Add(m_pPathField, 1, wxEXPAND | wxALL, 5);

    Formwell::AddOkCancelRow(*this, top, wxALIGN_RIGHT | wxALL, wxALIGN_CENTER_VERTICAL | wxALL);

    // The validator copies m_strFilePath into the field when data goes to the window and back when
    // it is taken from it. Show therefore sets m_strFilePath before Create.
    m_pPathField->SetValidator(wxTextValidator(wxFILTER_NONE, &m_strFilePath));
    // The label shows text as it is: a path's "&" is no mnemonic.
    m_strTitle += ".\n\nFile can be dragged n' droped from file browser(Explorer, Finder, KDE and GNOME) to the "
                  "TextBox below";
    m_pInstruction->SetLabelText(m_strTitle);
    m_pInstruction->Wrap(250);  // the sentence is wider than the label
    // Two separate drop targets, one on the field and one on the whole dialog, both write the
    // first dropped file into the field and into m_pathGiven. Each window takes ownership of its
    // own target.
    m_pPathField->SetDropTarget(new DnDFile(m_pPathField, &m_pathGiven));
    SetDropTarget(new DnDFile(m_pPathField, &m_pathGiven));
}

// Only skips, so wx's own cancel handling still ends the dialog.
void FileSelectorDialog::OnCancelButtonClick(wxCommandEvent& event) { event.Skip(); }


// ---------------------------------------------------------------- boxes 3, 6 and 7

namespace DialogBoxServer {

using namespace Formwell;

int FileSelectorDialogBox::Show(StorageLibrary::ConfigFile* config, const char*, int, DialogBox::EShowMode) {
    config->EnterReadingMode();
    FileSelectorDialog window;
    // All inputs are read before Create, because CreateControls appends to m_strTitle and the
    // validator reads m_strFilePath.
    window.m_pathGiven = ReadInput(*config, "FilePath", "");
    window.m_strFilePath = window.m_pathGiven.shown;
    window.m_strTitle = ReadText(*config, "Title", "");
    window.m_strFileFilter = ReadText(*config, "FileFilter", "");
    window.Create(nullptr, 10002, _("FileSelectorDialog"), wxDefaultPosition, RequestedSize(), kStyleA);
    return AcceptAndWrite(window, *config, [&](Answer& answer) {
        // FilePath is the only output. It is derived from m_pathGiven, meaning what was read or
        // last dropped, and the field's final text.
        answer.Text("FilePath", window.m_pathGiven.Written(window.m_strFilePath));
    });
}

namespace {

// Boxes 6 and 7: the list of "Files", and back.
int ShowFileList(StorageLibrary::ConfigFile& config) {
    config.EnterReadingMode();
    FilesChooserDialog window;
    // Unlike box 3, Create comes before the rows are added, because the list box only exists once
    // CreateControls has run.
    window.Create(nullptr, 10000, _("FilesChooserDialog"), wxDefaultPosition, RequestedSize(), kStyleA);
    // Empty pieces of "Files" are skipped, so "a>>b" opens with two rows.
    for (const std::string& path : FilesOf(config.ReadValue<std::string>("Files", ""))) window.AppendPath(path);
    return AcceptAndWrite(window, config, [&](Answer& answer) {
        const std::vector<std::string> paths = window.Paths();
        // Example: rows "a" and "b" give NumberOfFiles 2 and Files "a>b". No rows give 0 and empty
        // text.
        answer.Integer("NumberOfFiles", static_cast<int>(paths.size()));
        answer.Text("Files", JoinedFiles(paths));
    });
}

}  // namespace

// Boxes 6 and 7 share the window, the keys and the answer.
int ImageFileListDialogBox::Show(StorageLibrary::ConfigFile* config, const char*, int, DialogBox::EShowMode) {
    return ShowFileList(*config);
}

int FilesChooserDialogBox::Show(StorageLibrary::ConfigFile* config, const char*, int, DialogBox::EShowMode) {
    return ShowFileList(*config);
}

}  // namespace DialogBoxServer
