// AboutWindow: the product's about window. The logo, the build information
// the caller passes, the product name, a small picture beside a line of
// text, and the operating system the dialog server runs on. Only OK; it
// returns nothing.
//
// The pictures are embedded (GetBitmapResource: "../../Resource/OSX/
// Resources/TamsoStudio.png" 182 x 182, "BinaryMessage.bmp" 23 x 73, any
// other name the null bitmap); no file is read. Both labels have their
// final texts before Create fits the window. Controls are owned by wx. GUI
// thread only.
#pragma once


#include "WindowSupport.h"

class wxStaticText;

class TamsoAboutDialog : public Formwell::Dialog {
    wxDECLARE_CLASS(TamsoAboutDialog);
    wxDECLARE_EVENT_TABLE();

public:
    // Only keeps buildInfo (null gives empty text); Create builds the window.
    explicit TamsoAboutDialog(const char* buildInfo);
    TamsoAboutDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                     const wxSize& size, long style);
    void CreateControls() override;

    wxBitmap GetBitmapResource(const wxString& name) override;  // the embedded pictures

    wxString m_strBuildInfo;
    wxStaticText* m_pBuildInfoLabel = nullptr;
    wxStaticText* m_pSystemLabel = nullptr;

protected:
    void InitFieldsAtCreate() override;
};
