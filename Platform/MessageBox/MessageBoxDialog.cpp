#include "MessageBoxDialog.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/tokenzr.h>

namespace {

int Width(const wxWindow& window, const wxString& text) {
    int width = 0, height = 0;
    window.GetTextExtent(text, &width, &height);
    return width;
}

// One paragraph (no line breaks) as lines of at most width pixels.
void WrapParagraph(const wxString& paragraph, const wxWindow& window, int width, wxArrayString& lines) {
    wxString line;
    wxStringTokenizer words(paragraph, " ", wxTOKEN_STRTOK);
    while (words.HasMoreTokens()) {
        wxString word = words.GetNextToken();
        const wxString joined = line.empty() ? word : line + " " + word;
        if (Width(window, joined) <= width) {
            line = joined;
            continue;
        }
        if (!line.empty()) lines.Add(line);
        line.clear();
        // A word wider than a line (a path, say) goes between characters.
        while (Width(window, word) > width) {
            size_t fits = 1;
            while (fits < word.length() && Width(window, word.Left(fits + 1)) <= width) ++fits;
            lines.Add(word.Left(fits));
            word = word.Mid(fits);
        }
        line = word;
    }
    lines.Add(line);
}

}  // namespace

wxString MessageBoxWrap(const wxString& text, const wxWindow& window, int width) {
    wxArrayString lines;
    wxStringTokenizer paragraphs(text, "\n", wxTOKEN_RET_EMPTY_ALL);
    while (paragraphs.HasMoreTokens()) WrapParagraph(paragraphs.GetNextToken(), window, width, lines);
    return wxJoin(lines, '\n', '\0');
}

MessageBoxDialog::MessageBoxDialog(int mode, const wxString& title, const wxString& headline,
                                   const wxString& explanation)
    : wxDialog(nullptr, wxID_ANY, title) {
    if (mode != 1 && mode != 2) mode = 0;
    auto* texts = new wxBoxSizer(wxVERTICAL);
    if (!headline.empty()) {
        m_pHeadline = new wxStaticText(this, wxID_ANY, wxString());
        m_pHeadline->SetFont(GetFont().Bold());
        m_pHeadline->SetLabelText(MessageBoxWrap(headline, *m_pHeadline, kTextWidth));
        texts->Add(m_pHeadline, 0, wxBOTTOM, 8);
    }
    if (!explanation.empty()) {
        m_pExplanation = new wxStaticText(this, wxID_ANY, wxString());
        m_pExplanation->SetLabelText(MessageBoxWrap(explanation, *m_pExplanation, kTextWidth));
        texts->Add(m_pExplanation, 0, wxBOTTOM, 8);
    }

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    const wxBitmap icon =
        wxArtProvider::GetBitmap(mode == 0 ? wxART_INFORMATION : wxART_QUESTION, wxART_MESSAGE_BOX);
    if (icon.IsOk()) top->Add(new wxStaticBitmap(this, wxID_ANY, icon), 0, wxRIGHT, 12);
    top->Add(texts, 1);

    const long buttons = mode == 0 ? wxOK : mode == 1 ? wxYES_NO : (wxYES_NO | wxCANCEL);
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(top, 1, wxEXPAND | wxALL, 16);
    all->Add(CreateStdDialogButtonSizer(buttons), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(all);

    const int first = mode == 0 ? wxID_OK : wxID_YES;
    SetAffirmativeId(first);
    SetEscapeId(mode == 0 ? wxID_OK : mode == 1 ? wxID_NO : wxID_CANCEL);
    if (auto* button = wxDynamicCast(FindWindow(first), wxButton)) {
        button->SetDefault();
        button->SetFocus();
    }
    // Every button answers: wx itself ends a dialog only on its affirmative
    // and escape buttons, which leaves No of mode 2 without an answer.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { EndModal(event.GetId()); });

    CentreOnScreen();
}

int MessageBoxDialog::ExitStatus(int mode, int answer) {
    switch (answer) {
        case wxID_OK:
        case wxID_YES: return 1;
        case wxID_NO: return 2;
        default: return mode == 2 ? 3 : (mode == 1 ? 2 : 1);  // cancelled or closed
    }
}
