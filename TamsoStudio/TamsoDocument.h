// TamsoDocument: one editor window's pipeline file, holding one pipeline of
// the global system for its whole life, and the actions of its toolbar and
// menus: run, step run, stop, clear, purge and reset of links, copy, cut,
// paste and delete, the zooms.
//
// Promises:
// - The pipeline comes from Zel::MainSystem()->NewPipeline() with this
//   document's GUIController, and goes back with DeletePipeline when the
//   document goes, stopped first if it runs.
// - Toolbar and menu items are validated in EVT_UPDATE_UI by
//   TamsoDocumentRules: while the pipeline runs only Stop among the
//   document's own items is enabled; New, Open, Quit and the preferences
//   are the application's and stay.
// - Every question goes through TamsoQuestions (the MessageBox helper and
//   wx's file chooser unless a test installs its own); the window's X id
//   (TamsoWindowNumber) is handed to NixMessageBox before each, so the box
//   stays over the window, and the window is brought up to date, so the
//   menu a command came from has let go of the keyboard. The chooser of a
//   file to save to (Save As, and Save or the question on closing or
//   quitting for an untitled document) is given the window too: it stands
//   over it, keeps the keyboard while it is open (a click on another of the
//   editor's windows hands it back), and the window has the keyboard again
//   when it closes.
// - Opening reads the file into the pipeline (the core reports a bad one);
//   saving writes a temporary file renamed over the old one, and a failed
//   save is reported and keeps the old file. Revert reads the file into a
//   new pipeline and takes it only when it read: a failed Revert keeps the
//   document as it was and says so. Closing a running document stops it,
//   then asks; quitting asks about every edited document before any closes.
// - Clear marks an untitled document unedited; a titled one stays edited,
//   as its file still differs. Pasting counts as a change. Clear and Revert
//   forget the view's selection; copy and cut use it only while its
//   processor is in the pipeline.
// - A stop the core asks for (monitor thread) reaches stopPipeline on the
//   main thread once, and only for the run it was asked in.
//
// Threads: the main thread, except GUIController::RequestStop.
#pragma once

#include <memory>
#include <string>

#include <wx/docview.h>

#include "TamsoDocumentRules.h"

namespace Zel {
class Pipeline;
}
class TamsoQuestions;
class TamsoViewOfPipeline;
class wxUpdateUIEvent;
class wxWindow;

class TamsoDocument : public wxDocument, public TamsoDocumentActions {
public:
    // The document's own commands (the zooms use wx's stock ids).
    enum {
        idRunPipeline = wxID_HIGHEST + 200,
        idStepRunPipeline,
        idStopPipeline,
        idClearPipeline,
        idPurgeAllLinks,
        idResetAllLinks,
        idInspectObject,
    };

    TamsoDocument();
    ~TamsoDocument() override;

    Zel::Pipeline* Pipeline() const { return myPipeline; }
    GUIController* Controller() const { return myGUIController.get(); }

    // The questions every document asks; null restores the program's own.
    static void SetQuestions(TamsoQuestions* questions);
    static TamsoQuestions& Questions();

    void runPipeline() override;
    void stepRunPipeline();
    void stopPipeline() override;
    void clearPipeline();
    void purgeAllLinks();
    void resetAllLinks();
    void copy();
    void cut();
    void paste();
    void deleteSelected();
    void zoomInView();
    void zoomOutView();
    void zoomAcutalSizeView();
    void zoomToFitView();
    void inspectObject();

    // The clipboard: true when a processor was written or pasted.
    bool writeToPasteboard();
    bool readFromPasteboard();

    bool validateToolbarItem(const std::string& identifier) const;
    // The identifier of a toolbar tool's id, empty for none.
    static std::string ToolbarIdentifier(int id);

    bool Close() override;
    bool OnSaveModified() override;
    // Before the editor quits: asks about every edited document in turn
    // (stopping a running one first) and saves those the user wants saved.
    // True when the quit may go ahead; those not to be saved are then
    // marked unedited. After a Cancel, or a save that failed, nothing is
    // closed or discarded.
    static bool ReviewChangesBeforeQuit(wxDocManager& documents);
    bool SaveAs() override;
    bool Revert() override;

    TamsoViewOfPipeline* ViewOfPipeline() const;

protected:
    bool DoOpenDocument(const wxString& file) override;
    bool DoSaveDocument(const wxString& file) override;

private:
    void OnCommand(wxCommandEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event);
    // Run or step run of a pipeline that may run; reports a refusal.
    void StartRun(bool once);
    void Status(const char* text);
    // The document's window (its view's frame), null before it has one.
    wxWindow* Window() const;
    // Hands the window's number to the message box helper and sends the
    // X server what is queued (a menu's release of keyboard and pointer).
    void BeforeMessageBox();
    // 1 save, 0 discard, 2 cancel.
    int AskToSaveChanges();
    void Redraw();

    Zel::Pipeline* myPipeline = nullptr;
    std::unique_ptr<GUIController> myGUIController;

    wxDECLARE_DYNAMIC_CLASS(TamsoDocument);
};
