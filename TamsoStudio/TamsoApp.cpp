#include "TamsoApp.h"

#include <cstdio>

#include <wx/config.h>
#include <wx/docview.h>
#include <wx/frame.h>
#include <wx/image.h>

#include "Executable.h"
#include "NSLogOutput.h"
#include "System.h"
#include "TamsoApplicationController.h"
#include "TamsoCanvas.h"
#include "TamsoControllerOfViewOfLibrary.h"
#include "TamsoDocument.h"
#include "TamsoDocumentView.h"
#include "TamsoPlugIns.h"
#include "TamsoWaitForHelper.h"

namespace {

// A wx assertion is a fault of ours: it goes to the log (and standard
// error, where the tests look), never into a modal box.
void LogAssertion(const wxString& file, int line, const wxString& function, const wxString& condition,
                  const wxString& message) {
    NSLog("wx assertion: %s:%d %s: %s %s", static_cast<const char*>(file.utf8_str()), line,
          static_cast<const char*>(function.utf8_str()), static_cast<const char*>(condition.utf8_str()),
          static_cast<const char*>(message.utf8_str()));
}

}  // namespace

TamsoApp::TamsoApp() : m_metrics(TamsoArialSource()) {}
TamsoApp::~TamsoApp() = default;

bool TamsoApp::OnInit() {
    wxSetAssertHandler(LogAssertion);
    SetAppName("TamsoStudio");
    // Dialogs and questions run as helper programs: the windows stay alive
    // while one is open.
    TamsoWaitForHelper::Install();
    wxInitAllImageHandlers();
    TamsoFontMetrics::Install(&m_metrics);

    m_pDocuments = new wxDocManager;
    new wxDocTemplate(m_pDocuments, "Zel Pipeline", "*.xml", "", "xml", "ZelPipeline", "TamsoDocumentView",
                      CLASSINFO(TamsoDocument), CLASSINFO(TamsoDocumentView));

    const char* program = Executable::SelfPathWithName();
    m_pController = std::make_unique<TamsoApplicationController>(TamsoBundlePathOfProgram(program ? program : ""),
                                                                 m_pDocuments);
    for (int id : {int(TamsoApplicationController::idShowPalette), int(TamsoApplicationController::idExportSDK),
                   int(wxID_ABOUT), int(wxID_EXIT), int(wxID_PREFERENCES)})
        Bind(wxEVT_MENU, &TamsoApp::OnMenu, this, id);

    m_pController->awakeFromNib();
    SetTopWindow(m_pController->ViewOfLibraryController());

    // Files named on the command line, after the plug-ins.
    for (int i = 1; i < argc; ++i) {
        const wxString path = argv[i];
        if (path.StartsWith("-")) continue;
        m_pDocuments->CreateDocument(path, wxDOC_SILENT);
    }
    NSLog("didFinishLaunching");
    return true;
}

int TamsoApp::OnExit() {
    NSLog("willTerminate");
    // Documents (and their pipelines) go before the system that made them.
    if (m_pDocuments) {
        m_pDocuments->Clear(true);
        delete m_pDocuments;
        m_pDocuments = nullptr;
    }
    m_pController.reset();
    TamsoFontMetrics::Install(nullptr);
    TamsoWaitForHelper::Uninstall();
    // Writes what changed (the inspector's place); a failure goes to the
    // trace, so nothing here waits on the user.
    delete wxConfigBase::Set(nullptr);
    Zel::DestroyMainSystem();
    return wxApp::OnExit();
}

void TamsoApp::OnMenu(wxCommandEvent& event) {
    switch (event.GetId()) {
        case TamsoApplicationController::idShowPalette: m_pController->showViewOfLibrary(); break;
        case TamsoApplicationController::idExportSDK: m_pController->exportSDK(); break;
        case wxID_ABOUT: m_pController->showAboutPanel(); break;
        case wxID_PREFERENCES: m_pController->showPreferencePanel(); break;
        case wxID_EXIT:
            if (wxWindow* top = GetTopWindow()) top->Close();
            break;
        default: event.Skip(); break;
    }
}
