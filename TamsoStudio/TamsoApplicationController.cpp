/*
 * Starts the core and the window controllers, builds the menu bars for the palette and for
 * document windows, and lets panels without menus answer the palette's menu keys. awakeFromNib
 * runs startZelSystem before showViewOfLibrary, so plug-ins, the application name and user
 * defaults are in place before the library view is made. The show methods keep their controllers
 * in weak references, so a window that wx has destroyed is made again on the next call.
 * ServeMenuKeysOfPalette reads its accelerators from whatever menu bar the top window carries and
 * forwards each key's command to that window.
 */
#include "TamsoApplicationController.h"
#include "TamsoDocument.h"

#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "DialogBox.h"
#include "NSLogOutput.h"
#include "NixMessageBox.h"
#include "System.h"
#include "TamsoControllerOfAboutPanel.h"
#include "TamsoControllerOfPreferencePanel.h"
#include "TamsoControllerOfViewOfLibrary.h"
#include "TamsoPlugIns.h"
#include "TamsoSDKExport.h"

TamsoApplicationController::TamsoApplicationController(const std::string& bundlePath, wxDocManager* documents)
    : m_strBundlePath(bundlePath), m_pDocuments(documents) {}

TamsoApplicationController::~TamsoApplicationController() = default;

void TamsoApplicationController::awakeFromNib() {
    // Order matters: the library view is created only after plug-ins are open and the defaults
    // installed.
    startZelSystem();
    showViewOfLibrary();
}

void TamsoApplicationController::startZelSystem() {
    NSLog("Main Bundle Path is -> %s", Debug::Escaped(m_strBundlePath).c_str());
    {
        // The choice outlives the scope object: every dialog runs in Formwell.
        DialogBox::UseDialogBoxLibrary outOfProcess(nullptr);
    }
    TamsoOpenPlugIns(m_strBundlePath);
    // MainSystem may return null; the name is then left unset, and the defaults below are still
    // installed.
    if (Zel::System* system = Zel::MainSystem()) system->ApplicationName() = "TamsoStudio.app";
    TamsoInstallUserDefaults();
}

void TamsoApplicationController::showViewOfLibrary() {
    // The weak reference turns null when wx destroys the window, so a closed library view is built
    // again here instead of being reached through a stale pointer.
    if (!viewOfLibraryController) viewOfLibraryController = new TamsoControllerOfViewOfLibrary(m_pDocuments);
    // Show then Raise also brings an existing hidden or covered window to the front.
    viewOfLibraryController->Show();
    viewOfLibraryController->Raise();
}

void TamsoApplicationController::showAboutPanel() {
    // The panel is parented to the library view; if that view is gone, get() yields null and the
    // panel is made without a parent.
    if (!aboutPanelController) aboutPanelController = new TamsoControllerOfAboutPanel(viewOfLibraryController.get());
    aboutPanelController->Show();
    aboutPanelController->Raise();
}

void TamsoApplicationController::showPreferencePanel() {
    // Same pattern as the about panel: made once, parented to the library view if it still exists.
    if (!preferencePanelController)
        preferencePanelController = new TamsoControllerOfPreferencePanel(viewOfLibraryController.get());
    preferencePanelController->Show();
    preferencePanelController->Raise();
}

void TamsoApplicationController::exportSDK() {
    // A set, non-empty HOME wins; an unset or empty HOME falls back to wx's home directory, so an
    // empty string never becomes the export root.
    const char* home = std::getenv("HOME");
    const std::string homeFolder = home && *home ? home : wxGetHomeDir().utf8_string();
    // The link target is the Frameworks folder inside the bundle; only the three listed results
    // show a message, and the two failures are also logged.
    switch (TamsoExportSDK(homeFolder, m_strBundlePath + "/Contents/Frameworks")) {
        case TamsoSDKExportResult::eDone:
            NixMessageBox::ShowMessage("Export Zel SDK done",
                                       "libZelCore.framework symbolic link created in $HOME/Library/Frameworks");
            break;
        case TamsoSDKExportResult::eNoFolder:
            NSLog("fail to create dir %s/Library/Frameworks", Debug::Escaped(homeFolder).c_str());
            NixMessageBox::ShowMessage("Fail to Export Zel SDK", "Fail to create Directory $HOME/Library/Frameworks");
            break;
        case TamsoSDKExportResult::eNoLink:
            NSLog("Create symbolic link fail libZelCore.framework");
            NixMessageBox::ShowMessage("Fail to Export Zel SDK",
                                       "Fail to create Symbolic link from $HOME/Library/Frameworks/ibZelCore.framework "
                                       "to TamsoStudio.app/contents/Frameworks/libZelCore.framework");
            break;
    }
}

// forDocument adds Close, Save, Save As, Revert and Print to File, plus the Edit, View and
// Pipeline menus; both kinds share New, Open, Quit, Tools and Help. Each call returns a new bar
// for the caller to hand to a frame.
wxMenuBar* TamsoApplicationController::MakeMenuBar(bool forDocument) {
    auto* file = new wxMenu;
    file->Append(wxID_NEW, "&New\tCtrl+N");
    file->Append(wxID_OPEN, "&Open...\tCtrl+O");
    if (forDocument) {
        file->Append(wxID_CLOSE, "&Close\tCtrl+W");
        file->Append(wxID_SAVE, "&Save\tCtrl+S");
        file->Append(wxID_SAVEAS, "Save &As...\tCtrl+Shift+S");
        // The id the document manager carries out and validates.
        file->Append(wxID_REVERT, "&Revert");
        file->AppendSeparator();
        file->Append(wxID_PRINT, "&Print...\tCtrl+P");
    }
    file->AppendSeparator();
    file->Append(wxID_EXIT, "&Quit\tCtrl+Q");

    auto* bar = new wxMenuBar;
    bar->Append(file, "&File");
    if (forDocument) {
        auto* edit = new wxMenu;
        edit->Append(wxID_CUT, "Cu&t\tCtrl+X");
        edit->Append(wxID_COPY, "&Copy\tCtrl+C");
        edit->Append(wxID_PASTE, "&Paste\tCtrl+V");
        edit->Append(wxID_DELETE, "&Delete\tDel");
        bar->Append(edit, "&Edit");
        auto* view = new wxMenu;
        view->Append(wxID_ZOOM_IN, "Zoom In");
        view->Append(wxID_ZOOM_OUT, "Zoom Out");
        view->Append(wxID_ZOOM_100, "Actual Size");
        view->Append(wxID_ZOOM_FIT, "Zoom to Fit");
        bar->Append(view, "&View");
        auto* pipeline = new wxMenu;
        pipeline->Append(TamsoDocument::idRunPipeline, "&Run\tCtrl+R");
        pipeline->Append(TamsoDocument::idStepRunPipeline, "S&tep Run\tCtrl+T");
        pipeline->Append(TamsoDocument::idStopPipeline, "&Stop\tCtrl+.");
        pipeline->AppendSeparator();
        pipeline->Append(TamsoDocument::idClearPipeline, "&Clear");
        pipeline->Append(TamsoDocument::idPurgeAllLinks, "&Purge All Links");
        pipeline->Append(TamsoDocument::idResetAllLinks, "R&eset All Links");
        pipeline->AppendSeparator();
        pipeline->Append(TamsoDocument::idInspectObject, "&Inspect");
        bar->Append(pipeline, "&Pipeline");
    }
    auto* tools = new wxMenu;
    // idShowPalette and idExportSDK lie above wxID_HIGHEST, so they cannot clash with the stock
    // ids used in these menus.
    tools->Append(idShowPalette, "Show Palette");
    tools->Append(idExportSDK, "Export SDK");
    tools->AppendSeparator();
    tools->Append(wxID_PREFERENCES, "Preferences...\tCtrl+,");
    bar->Append(tools, "&Tools");
    auto* help = new wxMenu;
    help->Append(wxID_ABOUT, "&About TamsoStudio");
    bar->Append(help, "&Help");
    return bar;
}

namespace {

// Walks a menu depth-first, recursing into submenus, and adds one entry for each item whose label
// carries a key, bound to that item's id; items without a key add nothing.
void CollectMenuKeys(const wxMenu* menu, std::vector<wxAcceleratorEntry>& keys) {
    for (const wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSubMenu()) {
            CollectMenuKeys(item->GetSubMenu(), keys);
            continue;
        }
        // GetAccel returns a new entry that the caller owns, so the unique_ptr frees it; null
        // means the item has no key.
        const std::unique_ptr<wxAcceleratorEntry> key(item->GetAccel());
        if (key) keys.emplace_back(key->GetFlags(), key->GetKeyCode(), item->GetId());
    }
}

}  // namespace

// The keys are the palette's own menus' (the palette is the application's
// top window), so a panel answers exactly those and no document's: a key
// that does nothing from the palette does nothing here either.
void TamsoApplicationController::ServeMenuKeysOfPalette(wxTopLevelWindow* window) {
    // The top window is taken as the palette; with no app, no top window, or a top window that is
    // not a frame, nothing is bound.
    wxFrame* palette = wxDynamicCast(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxFrame);
    const wxMenuBar* menus = palette ? palette->GetMenuBar() : nullptr;
    // The palette itself is skipped: it already answers these keys through its own menu bar, and
    // binding them would make it forward each command to itself.
    if (!window || !menus || palette == window) return;
    std::vector<wxAcceleratorEntry> keys;
    for (std::size_t i = 0; i < menus->GetMenuCount(); ++i) CollectMenuKeys(menus->GetMenu(i), keys);
    if (keys.empty()) return;
    // Example: Quit is Ctrl+Q with id wxID_EXIT, so Ctrl+Q in the panel raises a wxEVT_MENU of
    // wxID_EXIT on the panel, which the handler bound below catches.
    window->SetAcceleratorTable(wxAcceleratorTable(int(keys.size()), keys.data()));
    // The set holds each command id once, so an id reached by two keys gets one handler and is
    // forwarded once.
    std::set<int> commands;
    for (const wxAcceleratorEntry& key : keys) commands.insert(key.GetCommand());
    // Held weakly because the panel may outlive the palette; the handler then does nothing.
    const wxWeakRef<wxFrame> to(palette);
    for (int command : commands)
        window->Bind(
            wxEVT_MENU,
            [to](wxCommandEvent& event) {
                if (!to) return;
                // A fresh event with the same id and the palette as its source, processed by the
                // palette, so its menu handlers run as if its own item had been chosen.
                wxCommandEvent same(wxEVT_MENU, event.GetId());
                same.SetEventObject(to.get());
                to->ProcessWindowEvent(same);
            },
            command);
}
