// WindowParts: the pieces the later settings windows repeat: the two
// constructors, Create's steps, the resource answers, and a labelled row.
//
// A window declares FORMWELL_WINDOW_MEMBERS(Class) in its class and
// FORMWELL_DIALOG_DEFINITIONS(Class, <statements>) in its source; the
// statements give the fields Create initialises, before anything else.
//
// GUI thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/icon.h>
#include <wx/sizer.h>

#include "WindowSupport.h"

#define FORMWELL_WINDOW_MEMBERS(Class)                                                                          \
public:                                                                                                       \
    Class();                                                                                                  \
    Class(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,   \
          long style);                                                                                        \
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size, \
                long style);                                                                                  \
    void CreateControls();                                                                                    \
    static bool ShowToolTips();                                                                               \
    wxBitmap GetBitmapResource(const wxString& name);                                                         \
    wxIcon GetIconResource(const wxString& name)

#define FORMWELL_DIALOG_DEFINITIONS(Class, ...)                                                                \
    Class::Class() {}                                                                                         \
    Class::Class(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,                \
                 const wxSize& size, long style) {                                                            \
        Create(parent, id, caption, pos, size, style);                                                        \
    }                                                                                                         \
    bool Class::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,          \
                       const wxSize& size, long style) {                                                      \
        __VA_ARGS__;                                                                                          \
        Formwell::BeginCreate(*this);                                                                         \
        wxDialog::Create(parent, id, caption, pos, size, style);                                              \
        CreateControls();                                                                                     \
        Formwell::EndCreate(*this);                                                                           \
        return true;                                                                                          \
    }                                                                                                         \
    bool Class::ShowToolTips() { return true; }                                                               \
    wxBitmap Class::GetBitmapResource(const wxString&) { return wxNullBitmap; }                               \
    wxIcon Class::GetIconResource(const wxString&) { return wxNullIcon; }

namespace Formwell {

// A row added to top (proportion 0, rowFlags, border 5) holding a static
// text and field, both centred vertically with all borders 5. The field.
template <class Field>
Field* AddLabelledRow(wxWindow& window, wxSizer* top, const wxString& label, Field* field, int labelProportion = 1,
                      int fieldProportion = 0, int rowFlags = wxEXPAND | wxALL, int fieldFlags = wxALIGN_CENTER_VERTICAL | wxALL);

wxBoxSizer* AddRow(wxWindow& window, wxSizer* top, const wxString& label, int labelProportion, int rowFlags);

template <class Field>
Field* AddLabelledRow(wxWindow& window, wxSizer* top, const wxString& label, Field* field, int labelProportion,
                      int fieldProportion, int rowFlags, int fieldFlags) {
    AddRow(window, top, label, labelProportion, rowFlags)->Add(field, fieldProportion, fieldFlags, 5);
    return field;
}

}  // namespace Formwell
