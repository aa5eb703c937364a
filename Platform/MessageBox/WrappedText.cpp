/*
 * Wraps the text once, at construction, into lines measured in the window's own font, and keeps
 * each line's top so it can size itself and find the lines a paint exposes. Painting draws only
 * those lines.
 */
#include "WrappedText.h"

#include <wx/dcclient.h>
#include <wx/stattext.h>

#include <algorithm>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

WrappedText::WrappedText(wxWindow* parent, const wxString& text, int width, const wxFont& font)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE) {
    SetFont(font);
    SetOwnForegroundColour(wxStaticText::GetClassDefaultAttributes().colFg);
    // SetFont must come first, since the measure reads the window's font.
    m_lines = TextWrap::Wrap(text, width, TextWrap::WindowMeasure(*this));
    m_tops.reserve(m_lines.size() + 1);
    int top = 0;
    for (const TextWrap::Line& line : m_lines) {
        m_tops.push_back(top);
        top += line.extent.y;
        m_size.x = std::max(m_size.x, line.extent.x);
    }
    // The closing bottom makes the tops one longer than the lines, so an empty text gives tops {0}
    // and a size of 1 by 0.
    m_tops.push_back(top);
    // A pixel more: a last glyph may reach past its advance.
    m_size = wxSize(m_size.x + 1, top);
    SetMinSize(m_size);
    SetSize(m_size);
    Bind(wxEVT_PAINT, &WrappedText::OnPaint, this);
#ifdef __WXGTK__
    if (AtkObject* accessible = gtk_widget_get_accessible(GetHandle())) {
        atk_object_set_role(accessible, ATK_ROLE_LABEL);
        atk_object_set_name(accessible, text.utf8_str());
    }
#endif
}

wxString WrappedText::Shown() const {
    wxString shown;
    for (const TextWrap::Line& line : m_lines) {
        if (&line != &m_lines.front()) shown += '\n';
        shown += line.text;
    }
    return shown;
}

void WrappedText::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.SetFont(GetFont());
    dc.SetTextForeground(GetForegroundColour());
    const wxRect exposed = GetUpdateRegion().GetBox();
    // From the line the exposed part's top is in (the last to start at or
    // above it) to the line its bottom is in.
    const auto below = std::upper_bound(m_tops.begin(), m_tops.end() - 1, exposed.y);
    size_t i = below == m_tops.begin() ? 0 : static_cast<size_t>(below - m_tops.begin()) - 1;
    for (; i < m_lines.size() && m_tops[i] <= exposed.GetBottom(); ++i) dc.DrawText(m_lines[i].text, 0, m_tops[i]);
}
