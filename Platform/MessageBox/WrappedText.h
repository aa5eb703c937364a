// WrappedText: a text shown whole in lines no wider than a width (broken
// as TextWrap breaks them), drawn a line at a time: a paint draws only the
// lines it exposes, so a text of thousands of lines shows as soon as a short
// one and scrolls as smoothly.
//
// Promises:
// - Its size is its lines': the widest (and a pixel) by their heights
//   together; it never asks for more or less.
// - It draws in its own font in a label's colour, takes no focus and no
//   keys (a dialog's buttons keep them), and gives screen readers its whole
//   text as a label's.
//
// Ownership: a child window, its parent's to destroy.
// Threads: the GUI thread.
#pragma once

#include <wx/window.h>

#include <vector>

#include "TextWrap.h"

class WrappedText : public wxWindow {
public:
    WrappedText(wxWindow* parent, const wxString& text, int width, const wxFont& font);

    const std::vector<TextWrap::Line>& Lines() const { return m_lines; }
    // The lines joined by line breaks: what shows.
    wxString Shown() const;

    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }

protected:
    wxSize DoGetBestSize() const override { return m_size; }

private:
    void OnPaint(wxPaintEvent& event);

    std::vector<TextWrap::Line> m_lines;
    std::vector<int> m_tops;  // each line's top; after them, the bottom of the last
    wxSize m_size;
};
