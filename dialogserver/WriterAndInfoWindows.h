// WriterAndInfoWindows: the image writer's file type and output directory,
// and a processor's description shown as an HTML page.
//
// ImageTypeAndOutputDirectoryDialog: the owning box sets the directory
// (SetDirectory, shown as plain text, "&" included) and the type index after
// Create and reads both after OK. The directory shows whole: the window
// grows to it whenever it is set, up to what the screen holds; a longer one
// is cut in the middle and its tool tip has it all. The directory button shows a directory
// chooser as a child of the open window, through the modal seam; the
// window's own final button decides whether anything is taken. The
// directory keeps its bytes (m_directoryGiven): the box's while it shows,
// a picked one's in UTF-8 once picked, even where the two show alike. A type index
// outside the five types shows and gives 0.
//
// InfoDialog: the box sets the page and title texts before Create; nothing
// is read back.
//
// Controls are owned by wx. GUI thread only.
#pragma once


#include "WindowSupport.h"

class wxChoice;
class wxHtmlWindow;
class wxStaticText;

class ImageTypeAndOutputDirectoryDialog : public Formwell::Dialog {
    wxDECLARE_DYNAMIC_CLASS(ImageTypeAndOutputDirectoryDialog);
    wxDECLARE_EVENT_TABLE();

public:
    static constexpr int kNumberOfTypes = 5;  // "xml", "png", "bmp", "tiff", "jpeg"

    ImageTypeAndOutputDirectoryDialog() = default;
    ImageTypeAndOutputDirectoryDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                                      const wxSize& size, long style);
    void CreateControls() override;
    void OnSelectDirOutputButtonClick(wxCommandEvent& event);
    bool TransferDataToWindow() override;

    // The directory label's text, kept as given; the window is laid out anew.
    void SetDirectory(const wxString& directory);
    const wxString& Directory() const { return m_strDirectory; }


    wxChoice* m_pTypeChoice = nullptr;
    wxStaticText* m_pDirectoryLabel = nullptr;
    int m_nTypeIndex = 0;
    // The bytes of the directory shown: the box's, until one is picked.
    Formwell::InputText m_directoryGiven;

protected:
    void InitFieldsAtCreate() override;

private:
    void FitDirectory();

    wxString m_strDirectory;
};

class InfoDialog : public Formwell::Dialog {
    wxDECLARE_DYNAMIC_CLASS(InfoDialog);
    wxDECLARE_EVENT_TABLE();

public:
    InfoDialog() = default;
    InfoDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
               long style);
    void CreateControls() override;


    wxHtmlWindow* m_pPageWindow = nullptr;
    wxString m_strPage;
    wxString m_strTitleText;

protected:
    void InitFieldsAtCreate() override { m_pPageWindow = nullptr; }
};
