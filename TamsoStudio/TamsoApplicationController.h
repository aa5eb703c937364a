// TamsoApplicationController: starts the core for the editor and owns the
// application menu's actions (palette, about panel, SDK export).
//
// Promises:
// - startZelSystem selects out-of-process dialogs, opens every plug-in of
//   the application's own PlugIns folder (TamsoPlugInExecutables) through
//   the global roster, in name order after the seed library, and names the
//   application "TamsoStudio.app". A plug-in that fails is skipped. The
//   stored preferences reach the core right after.
// - Window controllers are made on first use and shown again after.
// - The menu bar serves every window: the panels answer the palette's menu
//   keys (Quit, New, Open, Preferences) as the palette does.
// - exportSDK links "$HOME/Library/Frameworks/libZelCore.framework" to the
//   application's Contents/Frameworks/libZelCore.framework and says how it
//   went in a message box.
//
// Ownership: the controller owns its window controllers' lifetime only as
// wx does (top-level windows destroy themselves); it forgets them when they
// go.
//
// Threads: the main thread.
#pragma once

#include <string>

#include <wx/defs.h>
#include <wx/event.h>
#include <wx/weakref.h>

class wxMenuBar;
class wxDocManager;
class wxTopLevelWindow;
class TamsoControllerOfViewOfLibrary;
class TamsoControllerOfAboutPanel;
class TamsoControllerOfPreferencePanel;

class TamsoApplicationController : public wxEvtHandler {
public:
    enum { idShowPalette = wxID_HIGHEST + 100, idExportSDK };

    // bundlePath: the application tree (the folder holding Contents).
    TamsoApplicationController(const std::string& bundlePath, wxDocManager* documents);
    ~TamsoApplicationController() override;

    void awakeFromNib();
    void startZelSystem();
    void showViewOfLibrary();
    void showAboutPanel();
    void showPreferencePanel();
    void exportSDK();

    const std::string& BundlePath() const { return m_strBundlePath; }
    TamsoControllerOfViewOfLibrary* ViewOfLibraryController() const { return viewOfLibraryController; }

    // The menus of the palette (false) and of a document window (true).
    static wxMenuBar* MakeMenuBar(bool forDocument);
    // A window without menus of its own (a panel) answers the palette's
    // menu keys, each carried out by the palette as its own menu would.
    static void ServeMenuKeysOfPalette(wxTopLevelWindow* window);

private:
    std::string m_strBundlePath;
    wxDocManager* m_pDocuments;
    wxWeakRef<TamsoControllerOfViewOfLibrary> viewOfLibraryController;
    wxWeakRef<TamsoControllerOfAboutPanel> aboutPanelController;
    wxWeakRef<TamsoControllerOfPreferencePanel> preferencePanelController;
};
