#include "TamsoControllerOfViewOfLibrary.h"

#include <wx/choice.h>
#include <wx/display.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "NSLogOutput.h"
#include "System.h"
#include "TamsoApplicationController.h"
#include "TamsoDocument.h"
#include "TamsoViewOfLibrary.h"

// The display's top left corner, given when the frame is made: a move
// before it shows would be dropped as no move at all (the frame believes it
// stands at 0, 0), and a window manager would then place it by its own rule
// (openbox centres it, and the first document, put beside it, would have
// to cover it to stay on screen).
TamsoControllerOfViewOfLibrary::TamsoControllerOfViewOfLibrary(wxDocManager* documents)
    : wxDocParentFrame(documents, nullptr, wxID_ANY, "TamsoStudio", wxDisplay(0u).GetClientArea().GetTopLeft(),
                       wxSize(280, 640)) {
    SetName("ViewOfLibrary");
    SetMenuBar(TamsoApplicationController::MakeMenuBar(false));
    auto* panel = new wxPanel(this);
    myLibraryPopUp = new wxChoice(panel, wxID_ANY);
    myViewOfLibrary = new TamsoViewOfLibrary(panel);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(myLibraryPopUp, 0, wxEXPAND | wxALL, 4);
    sizer->Add(myViewOfLibrary, 1, wxEXPAND);
    panel->SetSizer(sizer);
    myLibraryPopUp->Bind(wxEVT_CHOICE, &TamsoControllerOfViewOfLibrary::OnLibrarySelected, this);
    // Bound after wxDocParentFrame's own handler, so called before it.
    Bind(wxEVT_CLOSE_WINDOW, &TamsoControllerOfViewOfLibrary::OnClose, this);
    NSLog("ViewOfLibrary.nib is loaded");
    ReloadLibraries();
}

void TamsoControllerOfViewOfLibrary::ReloadLibraries() {
    myLibraryPopUp->Clear();
    Zel::System* system = Zel::MainSystem();
    Zel::RosterOfLibraryOfProcessor* roster = system ? system->LibraryRoster() : nullptr;
    std::string listed;
    for (int i = 0; roster && i < roster->Size(); ++i) {
        const std::string name = roster->LibraryName(i);
        myLibraryPopUp->Append(wxString::FromUTF8(name));
        listed += (i ? "|" : "") + name;
    }
    NSLog("Library pop-up: %s", listed.c_str());
    if (myLibraryPopUp->GetCount() > 0) {
        myLibraryPopUp->SetSelection(0);
        myViewOfLibrary->librarySelected(0);
    }
}

void TamsoControllerOfViewOfLibrary::OnClose(wxCloseEvent& event) {
    // Every question first: a Cancel must find every document still open.
    if (event.CanVeto() && m_docManager && !TamsoDocument::ReviewChangesBeforeQuit(*m_docManager)) {
        event.Veto();
        return;
    }
    event.Skip();  // wxDocParentFrame closes the documents, then the frame
}

void TamsoControllerOfViewOfLibrary::OnLibrarySelected(wxCommandEvent& event) {
    if (event.GetSelection() != wxNOT_FOUND) myViewOfLibrary->librarySelected(event.GetSelection());
}
