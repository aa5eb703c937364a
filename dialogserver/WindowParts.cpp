/*
 * Adds to top a horizontal row holding a vertically centred static label and returns the row, so
 * the caller can add its own field after it.
 */
#include "WindowParts.h"

#include <wx/stattext.h>

namespace Formwell {

wxBoxSizer* AddRow(wxWindow& window, wxSizer* top, const wxString& label, int labelProportion, int rowFlags) {
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    top->Add(row, 0, rowFlags, 5);
    row->Add(new wxStaticText(&window, wxID_STATIC, label), labelProportion, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    return row;
}

}  // namespace Formwell
