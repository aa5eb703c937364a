/*
 * A single shared inspector window that shows the name, id and description of one processor, with
 * a Config button. sharedInspectorController makes it on the first call with the top window as
 * parent, and the destructor clears the global so the next call makes a new one.
 * forgetProcessorsOf clears and hides the panel when it is called for the pipeline that owns the
 * inspected processor. Config goes through the view showing that pipeline when there is one;
 * otherwise it configures the processor directly and marks the owning document modified.
 */
#include "TamsoControllerOfInspectorPanel.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/docview.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "NSLogOutput.h"
#include "Pipeline.h"
#include "Processor.h"
#include "TamsoApplicationController.h"
#include "TamsoDocument.h"
#include "TamsoViewOfPipeline.h"
#include "TamsoWindowPlace.h"

namespace {

TamsoControllerOfInspectorPanel* g_pInspector = nullptr;

}  // namespace

TamsoControllerOfInspectorPanel* TamsoControllerOfInspectorPanel::sharedInspectorController() {
    // The parent is the top window if there is one; with no app, the frame is made without a
    // parent.
    if (!g_pInspector) g_pInspector = new TamsoControllerOfInspectorPanel(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    return g_pInspector;
}

TamsoControllerOfInspectorPanel* TamsoControllerOfInspectorPanel::existingInspectorController() {
    // Unlike the shared accessor, this never creates the panel; it returns null when none exists.
    return g_pInspector;
}

void TamsoControllerOfInspectorPanel::forgetProcessorsOf(const Zel::Pipeline* pipeline) {
    // Only a processor owned by the given pipeline is dropped; any other stays shown.
    if (g_pInspector && g_pInspector->myProcessorPtr && g_pInspector->myProcessorPtr->Owner() == pipeline)
        g_pInspector->setProcessorToBeInspected(nullptr);
}

TamsoControllerOfInspectorPanel::TamsoControllerOfInspectorPanel(wxWindow* parent)
    : wxFrame(parent, wxID_ANY, "Inspector", wxDefaultPosition, wxSize(320, 260),
              wxDEFAULT_FRAME_STYLE | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT) {
    SetName("InspectorPanel");
    TamsoApplicationController::ServeMenuKeysOfPalette(this);
    auto* panel = new wxPanel(this);
    myProcessorName = new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    myProcessorId = new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    myProcessorDescription = new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxSize(-1, 80),
                                            wxTE_READONLY | wxTE_MULTILINE);
    myConfigButton = new wxButton(panel, wxID_ANY, "Config");
    auto* grid = new wxFlexGridSizer(2, 6, 6);
    grid->AddGrowableCol(1);
    grid->AddGrowableRow(2);
    grid->Add(new wxStaticText(panel, wxID_ANY, "Name"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(myProcessorName, 1, wxEXPAND);
    grid->Add(new wxStaticText(panel, wxID_ANY, "Id"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(myProcessorId, 1, wxEXPAND);
    grid->Add(new wxStaticText(panel, wxID_ANY, "Description"), 0);
    grid->Add(myProcessorDescription, 1, wxEXPAND);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid, 1, wxEXPAND | wxALL, 8);
    sizer->Add(myConfigButton, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    panel->SetSizer(sizer);

    myConfigButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { showConfigDialog(); });
    // Re-checked on every UI update, because a pipeline may start or stop while the panel is open.
    myConfigButton->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(ConfigAllowed()); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        // A close that can be vetoed only clears and hides the panel, keeping the frame; a forced
        // close is passed on with Skip so wx destroys it.
        if (!event.CanVeto()) {
            event.Skip();
            return;
        }
        setProcessorToBeInspected(nullptr);
    });
    TamsoKeepWindowPlace(this, "Inspector");
    windowDidLoad();
}

TamsoControllerOfInspectorPanel::~TamsoControllerOfInspectorPanel() {
    // Only the registered instance clears the global.
    if (g_pInspector == this) g_pInspector = nullptr;
}

void TamsoControllerOfInspectorPanel::windowDidLoad() {
    NSLog("InspectorPanel.nib is loaded");
}

bool TamsoControllerOfInspectorPanel::ConfigAllowed() const {
    if (!myProcessorPtr || !myProcessorPtr->IsConfigurable()) return false;
    const Zel::Pipeline* owner = myProcessorPtr->Owner();
    // Allowed only for a configurable processor that is not running, whose pipeline, if it has
    // one, is neither running nor stopping.
    return !myProcessorPtr->IsRunning() && !(owner && (owner->IsRunning() || owner->IsStopping()));
}

void TamsoControllerOfInspectorPanel::setProcessorToBeInspected(Zel::Processor* processor) {
    myProcessorPtr = processor;
    // Null clears the fields, disables Config and hides the window.
    if (!processor) {
        myProcessorName->Clear();
        myProcessorId->Clear();
        myProcessorDescription->Clear();
        myConfigButton->Enable(false);
        Hide();
        return;
    }
    myConfigButton->Enable(ConfigAllowed());
    // ChangeValue, unlike SetValue, sends no text-change events.
    myProcessorDescription->ChangeValue(wxString::FromUTF8(processor->Description()));
    myProcessorName->ChangeValue(wxString::FromUTF8(processor->Name()));
    myProcessorId->ChangeValue(wxString::Format("%d", processor->Id()));
    Show();
    Raise();
}

void TamsoControllerOfInspectorPanel::showConfigDialog() {
    // Checked again here, since the button state may lag behind the pipeline.
    if (!ConfigAllowed()) return;
    // Through the view showing it, which redraws the changed box and counts
    // the change of its document.
    if (TamsoViewOfPipeline* view = TamsoViewOfPipeline::viewShowing(myProcessorPtr->Owner())) {
        view->Editor().configureProcessor(myProcessorPtr);
        return;
    }
    // On a false result the document is not marked.
    if (!TamsoConfigure(myProcessorPtr)) return;
    // Counted as a change of the document that holds the processor.
    wxDocManager* documents = wxDocManager::GetDocumentManager();
    // The inspected processor is re-checked after the dialog, in case it was cleared meanwhile.
    if (!documents || !myProcessorPtr) return;
    // Every open TamsoDocument whose pipeline owns the processor is marked modified.
    for (wxDocument* document : documents->GetDocumentsVector())
        if (auto* tamso = dynamic_cast<TamsoDocument*>(document))
            if (tamso->Pipeline() && tamso->Pipeline() == myProcessorPtr->Owner()) tamso->Modify(true);
}
