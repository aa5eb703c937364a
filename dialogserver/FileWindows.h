// FileWindows: picking files by dragging them from the desktop's file
// browser. FilesChooserDialog collects a list of files (its DnDFile appends
// every dropped path to the list); FileSelectorDialog takes one path, typed
// or dropped on the field or anywhere on the window (only the first of
// several dropped paths is kept).
//
// The owning box sets the selector's texts before Create (the label shows
// the title) and fills or reads the chooser's list after it. Drop targets
// are owned by the window they are set on; controls by wx. GUI thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/dnd.h>
#include <wx/icon.h>

class wxListBox;
class wxStaticText;
class wxTextCtrl;

class DnDFile : public wxFileDropTarget {
public:
    explicit DnDFile(wxListBox* list) : m_pOwner(list) {}
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& filenames) override;

private:
    wxListBox* m_pOwner;
};

class FilesChooserDialog : public wxDialog {
    wxDECLARE_CLASS(FilesChooserDialog);
    wxDECLARE_EVENT_TABLE();

public:
    FilesChooserDialog();
    FilesChooserDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                       const wxSize& size, long style);
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                long style);
    void CreateControls();
    void OnClearButtonClick(wxCommandEvent& event);

    static bool ShowToolTips();
    wxBitmap GetBitmapResource(const wxString& name);
    wxIcon GetIconResource(const wxString& name);

    wxListBox* m_pFileList;
};

class FileSelectorDialog : public wxDialog {
    wxDECLARE_CLASS(FileSelectorDialog);
    wxDECLARE_EVENT_TABLE();

public:
    class DnDFile : public wxFileDropTarget {
    public:
        explicit DnDFile(wxTextCtrl* field) : m_pOwner(field) {}
        bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& filenames) override;

    private:
        wxTextCtrl* m_pOwner;
    };

    FileSelectorDialog();
    FileSelectorDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                       const wxSize& size, long style);
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                long style);
    void CreateControls();
    void OnCancelButtonClick(wxCommandEvent& event);

    static bool ShowToolTips();
    wxBitmap GetBitmapResource(const wxString& name);
    wxIcon GetIconResource(const wxString& name);

    wxStaticText* m_pInstruction;
    wxTextCtrl* m_pPathField;
    wxString m_strFilePath;
    wxString m_strTitle;
    wxString m_strFileFilter;  // passed on by the client; the window does not filter
};
