// TextWrap: a text broken into lines no wider than a width, in time linear
// in its length, whatever its words.
//
// Promises:
// - Lines break at blanks: a line is as many words as fit, joined by one
//   blank (runs of blanks count as one, blanks at either end of a paragraph
//   go); a word wider than a line is broken between characters, as many as
//   fit and at least one a line, and what is left of it starts the next
//   line. Line breaks in the text are kept: an empty paragraph is an empty
//   line, an empty text no line at all.
// - A line fits by Measure::Extent alone, measured whole as it is drawn.
//   PrefixWidths (one pass over each paragraph) only guides the search:
//   where it is right, Extent is asked two or three times a line, each time
//   about a line's text; where it is wrong, some times more, never for a
//   line too wide or too short. Text that would run far past a line is
//   found too wide by a prefix, so a word of 100,000 characters is never
//   measured whole. (Widths are taken to grow as text is added, as they do
//   in every font.)
// - Each line comes with its extent as Extent gave it; an empty line's is
//   that of a blank, which is only its height.
//
// Ownership: Wrap keeps nothing of its measure; a WindowMeasure uses its
// window, which outlives it.
// Threads: the caller's; a WindowMeasure, the GUI thread.
#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <memory>
#include <vector>

class wxDC;
class wxWindow;

namespace TextWrap {

// How wide texts are drawn in one font.
class Measure {
public:
    virtual ~Measure() = default;
    // text's width and height as drawn.
    virtual wxSize Extent(const wxString& text) const = 0;
    // The width of each prefix of text (the first i + 1 characters at i),
    // as one pass over it finds them; may be off by a little, and rises
    // with i.
    virtual std::vector<int> PrefixWidths(const wxString& text) const = 0;
};

// The font of a window, as the window draws it.
class WindowMeasure : public Measure {
public:
    explicit WindowMeasure(const wxWindow& window);
    ~WindowMeasure() override;
    wxSize Extent(const wxString& text) const override;
    std::vector<int> PrefixWidths(const wxString& text) const override;

private:
    const wxWindow& m_window;
    mutable std::unique_ptr<wxDC> m_pDc;  // made at the first PrefixWidths
};

struct Line {
    wxString text;
    wxSize extent;
};

std::vector<Line> Wrap(const wxString& text, int width, const Measure& measure);

}  // namespace TextWrap
