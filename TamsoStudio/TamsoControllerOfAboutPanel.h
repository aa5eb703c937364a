// TamsoControllerOfAboutPanel: the window "AboutPanel": a picture, the
// build line ("Build On (%s)(%s)" and the maker's credit) and buttons for
// the licence (a message box) and the maker's web and mail addresses. The
// palette's menu keys work here as they do from the palette.
//
// Threads: the main thread.
#pragma once

#include <wx/dialog.h>

class wxStaticBitmap;
class wxStaticText;

class TamsoControllerOfAboutPanel : public wxDialog {
public:
    static constexpr const char* kWebSite = "https://www.example.org/zel";
    static constexpr const char* kMailAddress = "mailto:zel@example.org";

    explicit TamsoControllerOfAboutPanel(wxWindow* parent);

    void windowDidLoad();
    void openLicense();
    void openWebSiteLink();
    void openEmailLink();

    wxStaticText* BuildInfo() const { return myBuildInfo; }

private:
    wxStaticBitmap* myImageView = nullptr;
    wxStaticText* myBuildInfo = nullptr;
    wxWindow* myWindow = nullptr;
};
