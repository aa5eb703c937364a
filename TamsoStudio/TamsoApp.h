// TamsoApp: the wx application object of the editor: the document manager
// with its one template (TamsoDocument shown by TamsoDocumentView), the
// application controller, the font metrics every canvas measures with, and
// the routing of the application menu's items.
//
// Start: the main thread's waits for helper programs hooked
// (TamsoWaitForHelper), metrics installed (a height is tabled when first
// measured), core started and plug-ins opened, palette shown, then the files
// named on the command line opened. Exit: documents closed, the hook
// removed, the configuration written (a failure is only traced), then the
// global system destroyed.
//
// Threads: the main thread.
#pragma once

#include <memory>
#include <string>

#include <wx/app.h>

#include "TamsoFontMetrics.h"

class wxDocManager;
class TamsoApplicationController;

class TamsoApp : public wxApp {
public:
    TamsoApp();
    ~TamsoApp() override;

    bool OnInit() override;
    int OnExit() override;

    wxDocManager* DocumentManager() const { return m_pDocuments; }
    TamsoApplicationController* Controller() const { return m_pController.get(); }

private:
    void OnMenu(wxCommandEvent& event);

    TamsoFontMetrics m_metrics;
    wxDocManager* m_pDocuments = nullptr;
    std::unique_ptr<TamsoApplicationController> m_pController;
};

wxDECLARE_APP(TamsoApp);
