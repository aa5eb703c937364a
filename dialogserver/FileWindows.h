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

#include <wx/dnd.h>

#include "WindowSupport.h"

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

class FilesChooserDialog : public Formwell::Dialog {
    wxDECLARE_CLASS(FilesChooserDialog);
    wxDECLARE_EVENT_TABLE();

public:
    FilesChooserDialog() = default;
    FilesChooserDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                       const wxSize& size, long style);
    void CreateControls() override;
    void OnClearButtonClick(wxCommandEvent& event);

    wxListBox* m_pFileList = nullptr;

protected:
    void InitFieldsAtCreate() override { m_pFileList = nullptr; }
};

class FileSelectorDialog : public Formwell::Dialog {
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

    FileSelectorDialog() = default;
    FileSelectorDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                       const wxSize& size, long style);
    // The window's steps, then the keyboard focus.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                long style);
    void CreateControls() override;
    void OnCancelButtonClick(wxCommandEvent& event);

    wxStaticText* m_pInstruction = nullptr;
    wxTextCtrl* m_pPathField = nullptr;
    wxString m_strFilePath;
    wxString m_strTitle;
    wxString m_strFileFilter;  // passed on by the client; the window does not filter

protected:
    void InitFieldsAtCreate() override;
};
