// MessageBoxDialog: the box the message-box helper shows, laid out as an
// alert: an icon, the headline in bold as the main text, the explanation
// below it, and the buttons of the mode; the window's title is only the
// asking program's name, since a window manager cuts titles to its frame.
//
// Promises:
// - Both texts are shown whole: wrapped at blanks to the text width, a word
//   longer than a line broken between characters; line breaks in a text are
//   kept. An empty text shows nothing.
// - Mode 0 has OK, mode 1 Yes and No, mode 2 Yes, No and Cancel (any other
//   mode counts as 0). Return is the first button (OK or Yes), Escape or
//   closing the window is No in mode 1 and Cancel in mode 2, the mnemonics
//   (alt+y, alt+n, alt+c) pick their button.
// - ExitStatus turns the answer ShowModal gave into the helper's exit status:
//   1 yes or OK, 2 no, 3 cancel.
//
// Threads: the GUI thread.
#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

class wxStaticText;
class wxWindow;

class MessageBoxDialog : public wxDialog {
public:
    // Widest line of either text, in pixels.
    static constexpr int kTextWidth = 420;

    MessageBoxDialog(int mode, const wxString& title, const wxString& headline, const wxString& explanation);

    static int ExitStatus(int mode, int answer);

    // The text widgets (null for an empty text), for checks of what shows.
    wxStaticText* Headline() const { return m_pHeadline; }
    wxStaticText* Explanation() const { return m_pExplanation; }

private:
    wxStaticText* m_pHeadline = nullptr;
    wxStaticText* m_pExplanation = nullptr;
};

// text broken into lines no wider than width in window's font (see above).
wxString MessageBoxWrap(const wxString& text, const wxWindow& window, int width);
