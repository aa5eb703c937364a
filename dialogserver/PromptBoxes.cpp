// Boxes 8, 9, 10, 12 and 21: wx's standard prompts, built the way wx's
// wxGetNumberFromUser, wxGetSingleChoiceIndex, wxGetTextFromUser and
// wxGetMultipleChoices build them, but run through ShowModal. The number,
// choice and text prompts stay on top. The single choice opens on the row
// "Value" names (the client's current choice), else on the first.
#include <wx/choicdlg.h>
#include <wx/msgdlg.h>
#include <wx/numdlg.h>
#include <wx/textdlg.h>

#include <algorithm>

#include "BoxRules.h"
#include "DialogBoxes.h"
#include "WindowSupport.h"

namespace DialogBoxServer {

namespace {

using namespace Formwell;

wxString CaptionOr(const char* title, const char* fallback) {
    return title && *title ? TextOfBytes(title) : wxString(fallback);
}

void StayOnTop(wxDialog& dialog) { dialog.SetWindowStyleFlag(dialog.GetWindowStyleFlag() | wxSTAY_ON_TOP); }

// The message wxMessageBox shows for an empty list; nothing else happens.
void ShowEmptyListMessage(const char* box) {
    wxMessageDialog message(nullptr,
                            wxString::Format("Error calling %s\nbecause TheList string is empty", box),
                            "Message", wxOK | wxCENTRE | wxICON_INFORMATION);
    ShowModal(message);
}

wxArrayString ChoicesOfList(const std::string& list) {
    wxArrayString choices;
    for (const std::string& each : ChoicesOf(list)) choices.Add(TextOfBytes(each));
    return choices;
}

int AskInteger(StorageLibrary::ConfigFile* config, const char* title) {
    config->EnterReadingMode();
    const int value = ReadInteger(*config, "Value", 0);
    const int min = ReadInteger(*config, "Min", 0);
    const int max = ReadInteger(*config, "Max", 0);
    const wxString info = ReadText(*config, "Info", "");
    const IntegerRange range = RangeOf(min, max);

    wxNumberEntryDialog prompt(nullptr, info, ">>", CaptionOr(title, "Enter an integer"), value, range.nMin,
                               range.nMax, wxDefaultPosition);
    StayOnTop(prompt);
    const long number = ShowModal(prompt) == wxID_OK ? prompt.GetValue() : -1;
    // 0 is not an answer here: the callers count from 1.
    if (number <= 0) return 0;
    return WriteAnswer(*config, [number](Answer& answer) { answer.Integer("Value", static_cast<int>(number)); });
}

}  // namespace

int IntegerEnterDialogBox::Show(StorageLibrary::ConfigFile* config, const char* title, int, DialogBox::EShowMode) {
    return AskInteger(config, title);
}

int IntegerEnterDialogBox2::Show(StorageLibrary::ConfigFile* config, const char* title, int, DialogBox::EShowMode) {
    return AskInteger(config, title);
}

int ListSelectorDialogBox::Show(StorageLibrary::ConfigFile* config, const char* title, int, DialogBox::EShowMode) {
    config->EnterReadingMode();
    const std::string list = config->ReadValue<std::string>("TheList", "");
    const wxString info = ReadText(*config, "Info", "");
    if (list.empty()) {
        ShowEmptyListMessage("ListSelectorDialog");
        return 0;
    }
    const wxArrayString choices = ChoicesOfList(list);
    // The client's current choice, so that OK at once changes nothing.
    const std::size_t row = RowNamed(config->ReadValue<std::string>("Value", ""), choices.size());
    wxSingleChoiceDialog prompt(nullptr, info, CaptionOr(title, "Please select one"), choices, nullptr,
                                wxCHOICEDLG_STYLE | wxSTAY_ON_TOP, wxDefaultPosition);
    // A list of nothing but "NULL"s leaves nothing to choose.
    if (!choices.empty()) prompt.SetSelection(static_cast<int>(row));
    const int chosen = ShowModal(prompt) == wxID_OK ? prompt.GetSelection() : -1;
    if (chosen < 0) return 0;
    return WriteAnswer(*config, [chosen](Answer& answer) { answer.Integer("Value", chosen); });
}

int ParametersEnterDialogBox::Show(StorageLibrary::ConfigFile* config, const char* title, int,
                                   DialogBox::EShowMode) {
    config->EnterReadingMode();
    const InputText value = ReadInput(*config, "Value", "");
    const wxString info = ReadText(*config, "Info", "");
    wxTextEntryDialog prompt(nullptr, info, CaptionOr(title, "Please enter parameters"), value.shown,
                             wxTextEntryDialogStyle | wxCENTRE);
    StayOnTop(prompt);
    const wxString text = ShowModal(prompt) == wxID_OK ? prompt.GetValue() : wxString();
    if (text.empty()) return 0;
    return WriteAnswer(*config, [&](Answer& answer) { answer.Text("Value", value.Written(text)); });
}

int MultipleChoicesListSelectorDialogBox::Show(StorageLibrary::ConfigFile* config, const char* title, int,
                                               DialogBox::EShowMode) {
    config->EnterReadingMode();
    const std::string list = config->ReadValue<std::string>("TheList", "");
    const wxString info = ReadText(*config, "Info", "");
    if (list.empty()) {
        ShowEmptyListMessage("MultipleChoicesListSelectorDialog");
        return 0;
    }
    wxMultiChoiceDialog prompt(nullptr, info, CaptionOr(title, "MultipleChoices List"), ChoicesOfList(list));
    prompt.SetSelections(wxArrayInt());  // nothing chosen at first
    wxArrayInt selected;
    if (ShowModal(prompt) == wxID_OK) selected = prompt.GetSelections();
    std::sort(selected.begin(), selected.end());
    // Cancel is an empty choice, and still an answer.
    return WriteAnswer(*config, [&selected](Answer& answer) {
        answer.Integer("Count", static_cast<int>(selected.size()));
        for (size_t i = 0; i < selected.size(); ++i) {
            answer.Integer(wxString::Format("value%d", static_cast<int>(i)).utf8_str(), selected[i]);
        }
    });
}

}  // namespace DialogBoxServer
