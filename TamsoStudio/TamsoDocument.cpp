#include "TamsoDocument.h"

#include <vector>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/eventfilter.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include "NSLogOutput.h"
#include "NixMessageBox.h"
#include "Pipeline.h"
#include "PipelineFile.h"
#include "System.h"
#include "TamsoControllerOfInspectorPanel.h"
#include "TamsoDocumentView.h"
#include "TamsoHelperWindow.h"
#include "TamsoQuestions.h"
#include "TamsoViewOfPipeline.h"
#include "TamsoWindowNumber.h"

wxIMPLEMENT_DYNAMIC_CLASS(TamsoDocument, wxDocument);

namespace Rules = TamsoDocumentRules;

namespace {

// While a chooser is open GTK hands it every key the editor gets, yet the
// window manager activates, and raises over it, any other window of the
// editor the user clicks (only a click on the window the chooser belongs to
// brings the chooser up). Such a window hands the keyboard back to the
// chooser, as the editor's windows do to a helper's box they wait for.
class ChooserKeepsTheKeyboard : public wxEventFilter {
public:
    explicit ChooserKeepsTheKeyboard(wxDialog& chooser) : m_chooser(chooser) { wxEvtHandler::AddFilter(this); }
    ~ChooserKeepsTheKeyboard() override { wxEvtHandler::RemoveFilter(this); }
    ChooserKeepsTheKeyboard(const ChooserKeepsTheKeyboard&) = delete;
    ChooserKeepsTheKeyboard& operator=(const ChooserKeepsTheKeyboard&) = delete;

    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() != wxEVT_ACTIVATE || !static_cast<wxActivateEvent&>(event).GetActive())
            return Event_Skip;
        auto* activated = dynamic_cast<wxTopLevelWindow*>(event.GetEventObject());
        if (!activated || activated == &m_chooser || !m_chooser.IsShown()) return Event_Skip;
        // Once the window manager is done with the click. A call still
        // queued when the chooser goes goes with it.
        wxDialog* chooser = &m_chooser;
        const wxWeakRef<wxWindow> from(activated);
        chooser->CallAfter([chooser, from] {
            if (chooser->IsShown()) TamsoGiveKeyboardTo(TamsoWindowNumber(chooser), from.get());
        });
        return Event_Skip;
    }

private:
    wxDialog& m_chooser;
};

// The program's questions: the MessageBox helper, and wx's chooser for a
// file to save to.
class ProgramQuestions : public TamsoQuestions {
public:
    void ShowMessage(const std::string& headline, const std::string& explanation) override {
        NixMessageBox::ShowMessage(headline.c_str(), explanation.c_str());
    }
    bool AskYesNo(const std::string& headline, const std::string& explanation) override {
        return NixMessageBox::AskYesNo(headline.c_str(), explanation.c_str());
    }
    int AskYesNoWithCancel(const std::string& headline, const std::string& explanation) override {
        return NixMessageBox::AskYesNoWithCancel(headline.c_str(), explanation.c_str());
    }
    std::string ChooseFileToSave(const std::string& suggested, wxWindow* window) override {
        // A child of the document's window, not the palette's: the window
        // manager puts it over that window and gives that window the
        // keyboard back when it closes.
        const wxFileName name(wxString::FromUTF8(suggested));
        wxFileDialog chooser(window, "Save Pipeline As", name.GetPath(), name.GetFullName(),
                             "Zel pipelines (*.xml)|*.xml", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        const ChooserKeepsTheKeyboard keeps(chooser);
        return chooser.ShowModal() == wxID_OK ? chooser.GetPath().utf8_string() : std::string();
    }
};

TamsoQuestions* g_pQuestions = nullptr;

struct ToolbarTool {
    int id;
    const char* identifier;
};

const ToolbarTool kToolbarTools[] = {
    {TamsoDocument::idRunPipeline, Rules::kRunItem},       {TamsoDocument::idStepRunPipeline, Rules::kStepRunItem},
    {TamsoDocument::idStopPipeline, Rules::kStopItem},     {TamsoDocument::idClearPipeline, Rules::kClearItem},
    {wxID_ZOOM_IN, Rules::kZoomInItem},                    {wxID_ZOOM_OUT, Rules::kZoomOutItem},
    {wxID_ZOOM_100, Rules::kZoomToActualItem},             {wxID_ZOOM_FIT, Rules::kZoomToFitItem},
};

bool IsOwnCommand(int id) {
    if (id >= TamsoDocument::idRunPipeline && id <= TamsoDocument::idInspectObject) return true;
    switch (id) {
        case wxID_CUT: case wxID_COPY: case wxID_PASTE: case wxID_DELETE:
        case wxID_ZOOM_IN: case wxID_ZOOM_OUT: case wxID_ZOOM_100: case wxID_ZOOM_FIT:
        case wxID_SAVE: case wxID_SAVEAS: case wxID_REVERT: case wxID_CLOSE: case wxID_PRINT:
        case wxID_PREVIEW:
            return true;
        default: return false;
    }
}

// Items wx's document manager validates itself when the pipeline is stopped.
bool HasFrameworkValidation(int id) {
    switch (id) {
        case wxID_SAVE: case wxID_SAVEAS: case wxID_REVERT: case wxID_CLOSE: case wxID_PRINT:
        case wxID_PREVIEW:
            return true;
        default: return false;
    }
}

}  // namespace

void TamsoDocument::SetQuestions(TamsoQuestions* questions) { g_pQuestions = questions; }

TamsoQuestions& TamsoDocument::Questions() {
    static ProgramQuestions program;
    return g_pQuestions ? *g_pQuestions : program;
}

TamsoDocument::TamsoDocument() {
    if (Zel::System* system = Zel::MainSystem()) myPipeline = system->NewPipeline();
    // CallAfter may be called from the monitor thread; a call still queued
    // when the document goes is dropped with it.
    myGUIController = std::make_unique<GUIController>(*this, [this](std::function<void()> call) {
        CallAfter(std::move(call));
    });
    if (myPipeline) myPipeline->SetGuiController(myGUIController.get());
    Bind(wxEVT_MENU, &TamsoDocument::OnCommand, this);
    Bind(wxEVT_UPDATE_UI, &TamsoDocument::OnUpdateUI, this);
}

TamsoDocument::~TamsoDocument() {
    if (!myPipeline) return;
    if (myPipeline->IsRunning()) myPipeline->Stop();
    myPipeline->SetGuiController(nullptr);
    TamsoControllerOfInspectorPanel::forgetProcessorsOf(myPipeline);
    if (Zel::System* system = Zel::MainSystem()) system->DeletePipeline(myPipeline);
    myPipeline = nullptr;
}

TamsoViewOfPipeline* TamsoDocument::ViewOfPipeline() const {
    for (wxView* view : GetViewsVector())
        if (auto* documentView = dynamic_cast<TamsoDocumentView*>(view))
            if (documentView->Canvas()) return documentView->Canvas();
    return nullptr;
}

wxWindow* TamsoDocument::Window() const {
    TamsoViewOfPipeline* view = ViewOfPipeline();
    return view ? wxGetTopLevelParent(view) : nullptr;
}

void TamsoDocument::Status(const char* text) {
    if (TamsoViewOfPipeline* view = ViewOfPipeline()) view->setStatusTextField(text);
}

void TamsoDocument::BeforeMessageBox() {
    wxWindow* top = Window();
    // The box stays over this document's window.
    NixMessageBox::SetDocumentWindowNumber(TamsoWindowNumber(top));
    if (top) {
        // The wait for the box does not serve the X connection: send now
        // what is queued, above all the release of the keyboard and pointer
        // by the menu the command came from, which the box needs.
        top->Update();
    }
}

void TamsoDocument::Redraw() {
    if (TamsoViewOfPipeline* view = ViewOfPipeline()) {
        view->ImmediateCanvas().Clear();
        view->UpdateContentSize();
        view->Refresh();
    }
}

// ---------------------------------------------------------------- actions

void TamsoDocument::runPipeline() {
    if (!myPipeline || myPipeline->IsRunning()) return;
    if (!myPipeline->IsComplete()) {
        BeforeMessageBox();
        Questions().ShowMessage(Rules::kRunFailHeadline, Rules::kNotCompletedText);
        Status(Rules::kStatusNotRunning);
        return;
    }
    StartRun(false);
}

// Step run asks the core without testing completeness first.
void TamsoDocument::stepRunPipeline() {
    if (!myPipeline || myPipeline->IsRunning()) return;
    StartRun(true);
}

void TamsoDocument::StartRun(bool once) {
    myPipeline->SetRunSlient(false);
    myGUIController->Stops().BeginRun();
    if (myPipeline->Run(once)) {
        Status(once ? Rules::kStatusStepRunning : Rules::kStatusRunning);
        return;
    }
    myGUIController->Stops().Stopped();
    BeforeMessageBox();
    Questions().ShowMessage(Rules::kRunFailHeadline, once ? Rules::kStepRefusedText : Rules::kRefusedText);
    Status(Rules::kStatusNotRunning);
}

void TamsoDocument::stopPipeline() {
    if (!myPipeline) return;
    // A request of the core for this run still queued is void now.
    myGUIController->Stops().Stopped();
    Status(Rules::kStatusWaitingForStop);
    // Stop blocks this thread and RunMessageLoop never yields: paint the
    // status first.
    if (wxWindow* top = Window()) top->Update();
    myPipeline->Stop();
    Status(Rules::kStatusStopped);
}

void TamsoDocument::clearPipeline() {
    if (!myPipeline || myPipeline->IsRunning()) return;
    BeforeMessageBox();
    if (!Questions().AskYesNo(Rules::kClearHeadline, Rules::kClearText)) return;
    TamsoControllerOfInspectorPanel::forgetProcessorsOf(myPipeline);
    const bool hadAny = myPipeline->NumberOfProcessor() > 0;
    // The selection would name a deleted processor.
    if (TamsoViewOfPipeline* view = ViewOfPipeline()) view->Editor().ResetSelection();
    myPipeline->RemoveAll();
    // An untitled document is as new; a saved file still holds what was
    // cleared.
    if (!GetDocumentSaved())
        Modify(false);
    else if (hadAny)
        Modify(true);
    Redraw();
}

void TamsoDocument::purgeAllLinks() {
    if (!myPipeline) return;
    myPipeline->PurgeAllLinks();
    Status(Rules::kStatusPurged);
}

void TamsoDocument::resetAllLinks() {
    if (!myPipeline) return;
    myPipeline->ResetAllLinks();
    Status(Rules::kStatusReset);
}

void TamsoDocument::deleteSelected() {
    NSLog("Delete");
    if (TamsoViewOfPipeline* view = ViewOfPipeline()) view->deleteCurrentlySelectedProcessor();
}

void TamsoDocument::copy() {
    NSLog("Copy");
    writeToPasteboard();
}

void TamsoDocument::paste() {
    NSLog("Paste");
    readFromPasteboard();
}

void TamsoDocument::cut() {
    copy();
    deleteSelected();
}

void TamsoDocument::zoomInView() {
    NSLog("zoomInView");
    if (TamsoViewOfPipeline* view = ViewOfPipeline()) view->zoomIn();
}

void TamsoDocument::zoomOutView() {
    NSLog("zoomOutView");
    if (TamsoViewOfPipeline* view = ViewOfPipeline()) view->zoomOut();
}

void TamsoDocument::zoomAcutalSizeView() {
    NSLog("zoomAcutalSizeView");
    if (TamsoViewOfPipeline* view = ViewOfPipeline()) view->zoomToActualSize();
}

void TamsoDocument::zoomToFitView() {
    NSLog("zoomToFitView");
    if (TamsoViewOfPipeline* view = ViewOfPipeline()) view->zoomFitInWindow();
}

void TamsoDocument::inspectObject() { NSLog("inspectObject:"); }

// ---------------------------------------------------------------- clipboard

bool TamsoDocument::writeToPasteboard() {
    TamsoViewOfPipeline* view = ViewOfPipeline();
    if (!view) return false;
    // Only a processor still in the pipeline.
    Zel::Processor* selected = view->Editor().SelectedProcessor();
    if (!selected) return false;
    const std::string text = Rules::ClipboardText(selected);
    if (text.empty()) return false;
    wxClipboardLocker locker;
    if (!locker) return false;
    auto* data = new wxCustomDataObject(wxDataFormat(Rules::kClipboardFormat));
    data->SetData(text.size(), text.data());
    return wxTheClipboard->SetData(data);
}

bool TamsoDocument::readFromPasteboard() {
    TamsoViewOfPipeline* view = ViewOfPipeline();
    if (!view || !myPipeline || myPipeline->IsRunning()) return false;
    Zel::Processor* processor = nullptr;
    {
        wxClipboardLocker locker;
        if (!locker) return false;
        const wxDataFormat format(Rules::kClipboardFormat);
        if (!wxTheClipboard->IsSupported(format)) return false;
        wxCustomDataObject data(format);
        if (!wxTheClipboard->GetData(data)) return false;
        processor = Rules::ProcessorFromClipboard(data.GetData(), data.GetSize());
    }
    if (!processor) return false;
    if (!view->addProcessor(processor, wxPoint(100, 100))) return false;
    Modify(true);
    Redraw();
    return true;
}

// ---------------------------------------------------------------- validation

std::string TamsoDocument::ToolbarIdentifier(int id) {
    for (const ToolbarTool& tool : kToolbarTools)
        if (tool.id == id) return tool.identifier;
    return std::string();
}

bool TamsoDocument::validateToolbarItem(const std::string& identifier) const {
    if (!myPipeline) return false;
    const bool running = myPipeline->IsRunning();
    // Completeness is only asked when it can matter (it walks the ports).
    const bool complete =
        identifier == Rules::kStepRunItem && !running && myPipeline->NumberOfProcessor() > 0 && myPipeline->IsComplete();
    return Rules::ToolbarItemEnabled(identifier, myPipeline->NumberOfProcessor(), running, complete);
}

void TamsoDocument::OnUpdateUI(wxUpdateUIEvent& event) {
    const int id = event.GetId();
    if (!IsOwnCommand(id)) {
        event.Skip();
        return;
    }
    // The object may be a menu: wxDynamicCast would cast it before checking.
    if (dynamic_cast<wxToolBar*>(event.GetEventObject())) {
        event.Enable(validateToolbarItem(ToolbarIdentifier(id)));
        return;
    }
    const bool running = myPipeline && myPipeline->IsRunning();
    const bool isStop = id == idStopPipeline;
    if (!running && !isStop && HasFrameworkValidation(id)) {
        event.Skip();  // the document manager's own rule
        return;
    }
    event.Enable(Rules::MenuItemEnabled(isStop, running, true));
}

void TamsoDocument::OnCommand(wxCommandEvent& event) {
    switch (event.GetId()) {
        case idRunPipeline: runPipeline(); break;
        case idStepRunPipeline: stepRunPipeline(); break;
        case idStopPipeline: stopPipeline(); break;
        case idClearPipeline: clearPipeline(); break;
        case idPurgeAllLinks: purgeAllLinks(); break;
        case idResetAllLinks: resetAllLinks(); break;
        case idInspectObject: inspectObject(); break;
        case wxID_CUT: cut(); break;
        case wxID_COPY: copy(); break;
        case wxID_PASTE: paste(); break;
        case wxID_DELETE: deleteSelected(); break;
        case wxID_ZOOM_IN: zoomInView(); break;
        case wxID_ZOOM_OUT: zoomOutView(); break;
        case wxID_ZOOM_100: zoomAcutalSizeView(); break;
        case wxID_ZOOM_FIT: zoomToFitView(); break;
        default: event.Skip(); break;
    }
}

// ---------------------------------------------------------------- files

bool TamsoDocument::Close() {
    NSLog("============canClose===============");
    if (myPipeline && myPipeline->IsRunning()) stopPipeline();
    return wxDocument::Close();
}

int TamsoDocument::AskToSaveChanges() {
    BeforeMessageBox();
    const std::string name = GetUserReadableName().utf8_string();
    return Questions().AskYesNoWithCancel("Do you want to save the changes you made in \"" + name + "\"?",
                                          "Your changes will be lost if you don't save them.");
}

bool TamsoDocument::OnSaveModified() {
    if (!IsModified()) return true;
    switch (AskToSaveChanges()) {
        case 1: return Save();
        case 0: Modify(false); return true;
        default: return false;
    }
}

bool TamsoDocument::ReviewChangesBeforeQuit(wxDocManager& documents) {
    std::vector<TamsoDocument*> discarded;
    for (wxDocument* each : documents.GetDocumentsVector()) {
        auto* document = dynamic_cast<TamsoDocument*>(each);
        if (!document || !document->IsModified()) continue;
        // As closing does: a running pipeline cannot be saved.
        if (document->myPipeline && document->myPipeline->IsRunning()) document->stopPipeline();
        switch (document->AskToSaveChanges()) {
            case 1:
                if (!document->Save()) return false;
                break;
            case 0: discarded.push_back(document); break;
            default: return false;
        }
    }
    // Only now: a Cancel further on keeps every document edited.
    for (TamsoDocument* document : discarded) document->Modify(false);
    return true;
}

bool TamsoDocument::SaveAs() {
    // A saved document's chooser opens in its file's folder.
    const wxString suggested = GetFilename().empty() ? GetUserReadableName() + ".xml" : GetFilename();
    const std::string path = Questions().ChooseFileToSave(suggested.utf8_string(), Window());
    if (path.empty()) return false;
    const wxString file = wxString::FromUTF8(path);
    if (!OnSaveDocument(file)) return false;
    SetTitle(wxFileNameFromPath(file));
    SetFilename(file, true);
    if (wxDocManager* manager = GetDocumentManager()) manager->AddFileToHistory(file);
    return true;
}

bool TamsoDocument::Revert() {
    if (!myPipeline || myPipeline->IsRunning() || GetFilename().empty()) return false;
    BeforeMessageBox();
    if (!Questions().AskYesNo("Revert to Saved", "Discard changes and reload the last saved version?")) return false;
    Zel::System* system = Zel::MainSystem();
    if (!system) return false;
    // Read into a pipeline of its own: a file that no longer reads must not
    // cost the document what it holds. The core says what is wrong with it.
    const wxString file = GetFilename();
    TamsoViewOfPipeline* view = ViewOfPipeline();
    Zel::Pipeline* read = system->NewPipeline();
    // Boxes are laid out as they are read, on the view's canvas as when
    // the file was opened.
    if (read && view) read->VisualRepresentation().Setup(read, &view->ImmediateCanvas());
    if (!read || !Zel::ReadPipelineFromFile(file.utf8_str(), read)) {
        if (read) system->DeletePipeline(read);
        BeforeMessageBox();
        Questions().ShowMessage("The saved pipeline could not be read",
                                std::string(file.utf8_str()) + "\nThe document was left as it was.");
        return false;
    }
    Zel::Pipeline* old = myPipeline;
    old->SetGuiController(nullptr);
    read->SetGuiController(myGUIController.get());
    myPipeline = read;
    // The view lets go of the old pipeline (its selection and the
    // inspector's processor with it) before the old one goes.
    if (view) view->setPipeline(myPipeline);
    TamsoControllerOfInspectorPanel::forgetProcessorsOf(old);
    system->DeletePipeline(old);
    Modify(false);
    Redraw();
    return true;
}

bool TamsoDocument::DoOpenDocument(const wxString& file) {
    if (!myPipeline) return false;
    // The core tells the user what is wrong with a file it cannot read.
    const bool read = Zel::ReadPipelineFromFile(file.utf8_str(), myPipeline);
    // The boxes read have places: size the views to them.
    if (TamsoViewOfPipeline* view = ViewOfPipeline()) view->UpdateContentSize();
    return read;
}

bool TamsoDocument::DoSaveDocument(const wxString& file) {
    // The core writes a temporary file and renames it over the old one.
    if (myPipeline && Zel::WritePipelineToFile(file.utf8_str(), myPipeline)) return true;
    BeforeMessageBox();
    Questions().ShowMessage("The pipeline could not be saved",
                            std::string(file.utf8_str()) + "\nThe file was left as it was.");
    return false;
}
