// TamsoControllerOfInspectorPanel: the window "InspectorPanel", one for
// the application: the name, id and description of one processor and a
// button for its configuration dialog.
//
// Promises:
// - setProcessorToBeInspected with a processor fills the fields, enables
//   Config exactly for a configurable processor and brings the window to
//   the front; with null the window closes (hides) and holds nothing.
//   Closing the window forgets the processor too.
// - The palette's menu keys work here as they do from the palette.
// - Config is disabled while the processor's pipeline runs. A
//   configuration from here goes through the view showing the processor,
//   which redraws the box and counts a change of its document.
// - The window's place is kept under the name "Inspector"
//   (TamsoKeepWindowPlace: its position and the size of its inside), in
//   the configuration file (TamsoUserDefaultsConfig) when the window goes
//   at exit.
//
// Ownership: the processor is not owned; whoever removes it first makes
// the inspector forget it (the pipeline view does).
//
// Threads: the main thread.
#pragma once

#include <wx/frame.h>

namespace Zel {
class Pipeline;
class Processor;
}  // namespace Zel
class wxButton;
class wxTextCtrl;

class TamsoControllerOfInspectorPanel : public wxFrame {
public:
    // Made on the first call (parented to the application's top window).
    static TamsoControllerOfInspectorPanel* sharedInspectorController();
    // The instance when there is one, else null.
    static TamsoControllerOfInspectorPanel* existingInspectorController();
    // Processors of this pipeline are going (clear, close, revert): the
    // inspector lets go of one of them.
    static void forgetProcessorsOf(const Zel::Pipeline* pipeline);

    ~TamsoControllerOfInspectorPanel() override;

    void windowDidLoad();
    void setProcessorToBeInspected(Zel::Processor* processor);
    Zel::Processor* processorBeingInspected() const { return myProcessorPtr; }
    void showConfigDialog();

    wxTextCtrl* ProcessorName() const { return myProcessorName; }
    wxTextCtrl* ProcessorId() const { return myProcessorId; }
    wxTextCtrl* ProcessorDescription() const { return myProcessorDescription; }
    wxButton* ConfigButton() const { return myConfigButton; }

private:
    explicit TamsoControllerOfInspectorPanel(wxWindow* parent);
    bool ConfigAllowed() const;

    wxTextCtrl* myProcessorName = nullptr;
    wxTextCtrl* myProcessorId = nullptr;
    wxTextCtrl* myProcessorDescription = nullptr;
    wxButton* myConfigButton = nullptr;
    Zel::Processor* myProcessorPtr = nullptr;
};
