// WindowParts: what the further settings windows repeat: their two
// constructors over Formwell::Dialog, the fields Create initialises, and
// labelled rows.
//
// A window declares FORMWELL_WINDOW_MEMBERS(Class) in its class and
// FORMWELL_DIALOG_DEFINITIONS(Class, <statements>) in its source; the
// statements set the fields Create initialises, before anything else.
//
// GUI thread only.
#pragma once

#include <wx/sizer.h>

#include "WindowSupport.h"

#define FORMWELL_WINDOW_MEMBERS(Class)                                                                          \
public:                                                                                                       \
    Class() = default;                                                                                        \
    Class(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,   \
          long style) {                                                                                       \
        Create(parent, id, caption, pos, size, style);                                                        \
    }                                                                                                         \
    void CreateControls() override;                                                                           \
                                                                                                              \
protected:                                                                                                    \
    void InitFieldsAtCreate() override;                                                                       \
                                                                                                              \
public:

#define FORMWELL_DIALOG_DEFINITIONS(Class, ...) \
    void Class::InitFieldsAtCreate() { __VA_ARGS__; }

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
