// MessageBoxDialog: the box the message-box helper shows, laid out as an
// alert: an icon, the headline in bold as the main text, the explanation
// below it, and the buttons of the mode; the window's title is only the
// asking program's name, since a window manager cuts titles to its frame.
//
// Promises:
// - Both texts are shown whole: wrapped at blanks to the text width, a word
//   longer than a line broken between characters; line breaks in a text are
//   kept (see WrappedText). An empty text shows nothing. Laying them out
//   takes time linear in their length.
// - Mode 0 has OK, mode 1 Yes and No, mode 2 Yes, No and Cancel (any other
//   mode counts as 0). Return is the first button (OK or Yes), Escape or
//   closing the window is No in mode 1 and Cancel in mode 2, the mnemonics
//   (alt+y, alt+n, alt+c) pick their button.
// - ExitStatus turns the answer ShowModal gave into the helper's exit status:
//   1 yes or OK, 2 no, 3 cancel.
// - The box keeps above other windows (the program that asked waits, its
//   windows disabled: a click on one must not hide the question) and offers
//   no minimise or maximise; one the window manager does anyway (openbox
//   ignores the hints) is undone at once.
// - It is no larger than the work area of its screen: texts that would make
//   it taller scroll (by wheel, scroll bar, Page Up and Down, Home and End),
//   the buttons always show. It stands centred on the work
//   area, or, once AskedFrom a window, centred over that window (kept inside
//   the work area) and transient for it, so the window manager stacks and
//   minimises it with that window and gives it the focus when the window is
//   clicked.
//
// Threads: the GUI thread.
#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

class WrappedText;
class wxScrolledWindow;

class MessageBoxDialog : public wxDialog {
public:
    // Widest line of either text, in pixels.
    static constexpr int kTextWidth = 420;

    MessageBoxDialog(int mode, const wxString& title, const wxString& headline, const wxString& explanation);

    static int ExitStatus(int mode, int answer);

    // Ties the box to the top-level window that asked, an X window id of
    // this display (see MessageBoxAskingWindow); call before showing. False,
    // the box left as made, when it is no window shown there (gone, never
    // mapped, the root) or the display is no X display.
    bool AskedFrom(unsigned long window);

    // The text widgets (null for an empty text), for checks of what shows.
    WrappedText* Headline() const { return m_pHeadline; }
    WrappedText* Explanation() const { return m_pExplanation; }

private:
    // Page Up and Down, Home and End scroll the texts; false for other keys.
    bool ScrollTexts(int key);
    // Capped to area (what the frame takes aside) and centred over over.
    void PlaceOver(const wxRect& over, const wxRect& area);

    wxScrolledWindow* m_pTexts = nullptr;
    WrappedText* m_pHeadline = nullptr;
    WrappedText* m_pExplanation = nullptr;
    wxSize m_textsSize;  // both texts, whole
};

// The asking window's X id from its text (the ZEL_MESSAGEBOX_WINDOW the core
// sets): decimal digits only, 1 to the largest X id (29 bits). 0, no
// window, for anything else: null, empty, signs, blanks, letters, too large.
unsigned long MessageBoxAskingWindow(const char* text);

// A text of the helper's command line: its bytes as UTF-8, else in the
// locale's encoding, else (bytes cut short, a file name of another system)
// each byte as the Latin-1 character it is: never lost. Empty for null.
wxString MessageBoxArgumentText(const char* argument);
