// WriterAndInfoWindows: the image writer's file type and output directory,
// and a processor's description shown as an HTML page.
//
// ImageTypeAndOutputDirectoryDialog: the owning box sets the directory
// (SetDirectory, shown as plain text, "&" included) and the type index after
// Create and reads both after OK. The directory button shows a directory
// chooser as a child of the open window, through the modal seam; the
// window's own final button decides whether anything is taken. A type index
// outside the five types shows and gives 0.
//
// InfoDialog: the box sets the page and title texts before Create; nothing
// is read back.
//
// Controls are owned by wx. GUI thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/icon.h>

class wxChoice;
class wxHtmlWindow;
class wxStaticText;

class ImageTypeAndOutputDirectoryDialog : public wxDialog {
    wxDECLARE_DYNAMIC_CLASS(ImageTypeAndOutputDirectoryDialog);
    wxDECLARE_EVENT_TABLE();

public:
    static constexpr int kNumberOfTypes = 5;  // "xml", "png", "bmp", "tiff", "jpeg"

    ImageTypeAndOutputDirectoryDialog();
    ImageTypeAndOutputDirectoryDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                                      const wxSize& size, long style);
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                long style);
    void CreateControls();
    void OnSelectDirOutputButtonClick(wxCommandEvent& event);
    bool TransferDataToWindow() override;

    // The directory label's text, kept as given.
    void SetDirectory(const wxString& directory);
    const wxString& Directory() const { return m_strDirectory; }

    static bool ShowToolTips();
    wxBitmap GetBitmapResource(const wxString& name);
    wxIcon GetIconResource(const wxString& name);

    wxChoice* m_pTypeChoice;
    wxStaticText* m_pDirectoryLabel;
    int m_nTypeIndex;

private:
    wxString m_strDirectory;
};

class InfoDialog : public wxDialog {
    wxDECLARE_DYNAMIC_CLASS(InfoDialog);
    wxDECLARE_EVENT_TABLE();

public:
    InfoDialog();
    InfoDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
               long style);
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                long style);
    void CreateControls();

    static bool ShowToolTips();
    wxBitmap GetBitmapResource(const wxString& name);
    wxIcon GetIconResource(const wxString& name);

    wxHtmlWindow* m_pPageWindow;
    wxString m_strPage;
    wxString m_strTitleText;
};
