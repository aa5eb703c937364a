// TamsoControllerOfViewOfLibrary: the palette window, which is also the
// application's main frame (a wxDocParentFrame: GTK menus need a frame).
// Its pop-up lists the global roster's libraries in roster order; the view
// below shows the chosen one. Closing it asks about every edited document
// first, then closes the documents and quits; a Cancel closes nothing.
//
// Threads: the main thread.
#pragma once

#include <wx/docview.h>

class wxChoice;
class TamsoViewOfLibrary;

class TamsoControllerOfViewOfLibrary : public wxDocParentFrame {
public:
    explicit TamsoControllerOfViewOfLibrary(wxDocManager* documents);

    // Refills the pop-up from the roster and shows its first library.
    void ReloadLibraries();
    wxChoice* LibraryPopUp() const { return myLibraryPopUp; }
    TamsoViewOfLibrary* ViewOfLibrary() const { return myViewOfLibrary; }

private:
    void OnLibrarySelected(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    wxChoice* myLibraryPopUp = nullptr;
    TamsoViewOfLibrary* myViewOfLibrary = nullptr;
};
