// FileWindows: picking files by dragging them from the desktop's file
// browser. FilesChooserDialog collects a list of files (its DnDFile appends
// every dropped path to the list); FileSelectorDialog takes one path, typed
// or dropped on the field or anywhere on the window (only the first of
// several dropped paths is kept).
//
// The owning box sets the selector's texts before Create (the label shows
// the title) and fills or reads the chooser's list after it. Paths keep
// their bytes (file names need not be UTF-8, and two may show alike): each
// row of the list its own, the selector's field those of the path it was
// last given, the box's or a dropped one. A dropped path is the text wx
// gives, in UTF-8. Drop targets are owned by the window they are set on;
// controls and the rows' bytes by wx. GUI thread only.
#pragma once

#include <wx/dnd.h>

#include <string>
#include <vector>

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

    // A row showing path, which keeps its bytes.
    void AppendPath(const std::string& path);
    // Every row's path in list order: its own bytes.
    std::vector<std::string> Paths() const;

    wxListBox* m_pFileList = nullptr;

protected:
    void InitFieldsAtCreate() override { m_pFileList = nullptr; }
};

class FileSelectorDialog : public Formwell::Dialog {
    wxDECLARE_CLASS(FileSelectorDialog);
    wxDECLARE_EVENT_TABLE();

public:
    // Puts the first dropped path into field and into given (the window's
    // m_pathGiven).
    class DnDFile : public wxFileDropTarget {
    public:
        DnDFile(wxTextCtrl* field, Formwell::InputText* given) : m_pOwner(field), m_pGiven(given) {}
        bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& filenames) override;

    private:
        wxTextCtrl* m_pOwner;
        Formwell::InputText* m_pGiven;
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
    // What the path field was last given, with its bytes: the box sets it
    // with m_strFilePath, a drop replaces it.
    Formwell::InputText m_pathGiven;
    wxString m_strTitle;
    wxString m_strFileFilter;  // passed on by the client; the window does not filter

protected:
    void InitFieldsAtCreate() override;
};
