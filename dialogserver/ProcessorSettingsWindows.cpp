/*
 * Builds the settings windows of the counter, head tracker and back-propagation processors, and
 * answers the three boxes that show them. Each box creates its window, overwrites its fields from
 * the config, and passes it to AcceptAndWrite, whose callback writes the fields back under the
 * same keys. Radio-box selections are bound as int indexes, so values read for them first pass
 * through ShownIndex. Flags are written through StoredFlag as 1 or 0. Momentum and learning rate
 * stay text, held in InputText values whose Written gives what is stored.
 */
#include "ProcessorSettingsWindows.h"

#include <wx/checkbox.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>

#include "BoxRules.h"
#include "DialogBoxes.h"
#include "WindowSupport.h"

namespace {

constexpr wxWindowID ID_RESET_COUNTER = 10010;
constexpr wxWindowID ID_NUMBER_OF_INPUT = 10011;
constexpr wxWindowID ID_LIMIT = 10012;
constexpr wxWindowID ID_USE_GRADIENT = 10017;
constexpr wxWindowID ID_USE_COLOR = 10018;
constexpr wxWindowID ID_HEAD_RUN_MODE = 10019;
constexpr wxWindowID ID_INPUT_SIZE = 10021;
constexpr wxWindowID ID_BP_RUN_MODE = 10022;
constexpr wxWindowID ID_OUTPUT_SIZE = 10023;
constexpr wxWindowID ID_HIDDEN_SIZE = 10024;
constexpr wxWindowID ID_MOMENTUM = 10025;
constexpr wxWindowID ID_LEARNING_RATE = 10026;
constexpr wxWindowID ID_TRANSFER_FUNCTION = 10027;

// Two items side by side, the first selected.
wxRadioBox* NewRadioRow(wxWindow* parent, wxWindowID id, const wxString& label, const wxString& first,
                        const wxString& second) {
    // With one major dimension and wxRA_SPECIFY_ROWS, the two items sit in a single row. The
    // selection of 0 holds until a validator replaces it.
    wxArrayString items;
    items.Add(first);
    items.Add(second);
    wxRadioBox* radio =
        new wxRadioBox(parent, id, label, wxDefaultPosition, wxDefaultSize, items, 1, wxRA_SPECIFY_ROWS);
    radio->SetSelection(0);
    return radio;
}

// A row of a label and a text control sharing the width.
wxTextCtrl* AddTextRow(wxWindow* parent, wxSizer* top, const wxString& label, wxWindowID id) {
    // The label and the field both take proportion 1, so they split the row's width evenly. The
    // field starts empty with the default style.
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    top->Add(row, 0, wxEXPAND | wxALL, 5);
    row->Add(new wxStaticText(parent, wxID_STATIC, label), 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    wxTextCtrl* text = new wxTextCtrl(parent, id, wxEmptyString);
    row->Add(text, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    return text;
}

// A radio index the window can show: the exchange file is outside input.
int ShownIndex(int index, int count) { return index >= 0 && index < count ? index : 0; }

}  // namespace

// ---------------------------------------------------------------- CounterConfigDialog

wxIMPLEMENT_DYNAMIC_CLASS(CounterConfigDialog, wxDialog);
wxBEGIN_EVENT_TABLE(CounterConfigDialog, Formwell::Dialog)
wxEND_EVENT_TABLE()

void CounterConfigDialog::InitFieldsAtCreate() {
    // These match the controls' starting states: a ticked box, "1" and "-1". The box overwrites
    // all three from the config after Create.
    m_bResetCounter = true;
    m_nNumberOfInput = 1;
    m_nLimit = -1;
}

void CounterConfigDialog::CreateControls() {
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);

    wxCheckBox* reset = new wxCheckBox(this, ID_RESET_COUNTER, _("Reset counter before start"));
    // The ticked box and the texts "1" and "-1" are what the controls show before the validators
    // copy the fields in.
    reset->SetValue(true);
    top->Add(reset, 0, wxEXPAND | wxALL, 5);

    wxBoxSizer* inputRow = new wxBoxSizer(wxHORIZONTAL);
    top->Add(inputRow, 0, wxEXPAND | wxALL, 5);
    inputRow->Add(new wxStaticText(this, wxID_STATIC, _("Number Of Input Port(s)")), 1,
                  wxALIGN_CENTER_VERTICAL | wxALL, 5);
    wxTextCtrl* inputs = new wxTextCtrl(this, ID_NUMBER_OF_INPUT, _("1"));
    inputRow->Add(inputs, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    wxBoxSizer* limitRow = new wxBoxSizer(wxHORIZONTAL);
    top->Add(limitRow, 0, wxEXPAND | wxALL, 5);
    limitRow->Add(new wxStaticText(this, wxID_STATIC, _("Stop Pipeline when Counter Reach")), 1,
                  wxALIGN_CENTER_VERTICAL | wxALL, 5);
    wxTextCtrl* limit = new wxTextCtrl(this, ID_LIMIT, _("-1"));
    limitRow->Add(limit, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    Formwell::AddOkCancelRow(*this, top, wxALIGN_CENTER_HORIZONTAL | wxALL, wxALIGN_CENTER_VERTICAL | wxALL);

    // A generic validator binds the checkbox to a bool, and IntegerValidator binds the two text
    // fields to ints.
    reset->SetValidator(wxGenericValidator(&m_bResetCounter));
    inputs->SetValidator(Formwell::IntegerValidator(&m_nNumberOfInput));
    limit->SetValidator(Formwell::IntegerValidator(&m_nLimit));
}


// ---------------------------------------------------------------- HeadTrackerConfigDialog

wxIMPLEMENT_DYNAMIC_CLASS(HeadTrackerConfigDialog, wxDialog);
wxBEGIN_EVENT_TABLE(HeadTrackerConfigDialog, Formwell::Dialog)
wxEND_EVENT_TABLE()

void HeadTrackerConfigDialog::CreateControls() {
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);

    wxBoxSizer* flagRow = new wxBoxSizer(wxHORIZONTAL);
    top->Add(flagRow, 0, wxEXPAND | wxALL, 5);
    wxCheckBox* gradient = new wxCheckBox(this, ID_USE_GRADIENT, _("UseGradient"));
    gradient->SetValue(false);
    flagRow->Add(gradient, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    wxCheckBox* color = new wxCheckBox(this, ID_USE_COLOR, _("UseColor"));
    color->SetValue(false);
    flagRow->Add(color, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    wxBoxSizer* modeRow = new wxBoxSizer(wxHORIZONTAL);
    top->Add(modeRow, 0, wxEXPAND | wxALL, 5);
    wxRadioBox* mode = NewRadioRow(this, ID_HEAD_RUN_MODE, _("Run Mode"), _("&Tracking"), _("&BuildColorModel"));
    modeRow->Add(mode, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    Formwell::AddOkCancelRow(*this, top, wxALIGN_RIGHT | wxALL, wxALL);

    gradient->SetValidator(wxGenericValidator(&m_bUseGradient));
    color->SetValidator(wxGenericValidator(&m_bUseColor));
    // wxGenericValidator on a radio box exchanges the selected index as an int, so m_nRunMode must
    // be a valid index, 0 or 1.
    mode->SetValidator(wxGenericValidator(&m_nRunMode));
}


// ---------------------------------------------------------------- BackPropagationConfigDialog

wxIMPLEMENT_DYNAMIC_CLASS(BackPropagationConfigDialog, wxDialog);
wxBEGIN_EVENT_TABLE(BackPropagationConfigDialog, Formwell::Dialog)
wxEND_EVENT_TABLE()

void BackPropagationConfigDialog::CreateControls() {
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);

    wxRadioBox* mode = NewRadioRow(this, ID_BP_RUN_MODE, _("RunMode"), _("&Learning"), _("&Running"));
    // wxEXPAND lets each radio box take the window's full width.
    top->Add(mode, 0, wxEXPAND | wxALL, 5);
    wxRadioBox* transfer =
        NewRadioRow(this, ID_TRANSFER_FUNCTION, _("TransferFunction"), _("&Logistic"), _("&Tanh"));
    top->Add(transfer, 0, wxEXPAND | wxALL, 5);

    wxTextCtrl* input = AddTextRow(this, top, _("InputSize"), ID_INPUT_SIZE);
    wxTextCtrl* hidden = AddTextRow(this, top, _("HiddenSize"), ID_HIDDEN_SIZE);
    // The field labelled "NumberOfClasses" is bound to m_nOutputSize and stored as "OutputSize".
    wxTextCtrl* output = AddTextRow(this, top, _("NumberOfClasses"), ID_OUTPUT_SIZE);
    wxTextCtrl* momentum = AddTextRow(this, top, _("Momentum"), ID_MOMENTUM);
    wxTextCtrl* rate = AddTextRow(this, top, _("LearningRate"), ID_LEARNING_RATE);

    Formwell::AddOkCancelRow(*this, top, wxALIGN_CENTER_HORIZONTAL | wxALL, wxALIGN_CENTER_VERTICAL | wxALL);

    mode->SetValidator(wxGenericValidator(&m_nRunMode));
    transfer->SetValidator(wxGenericValidator(&m_nTransferFunction));
    input->SetValidator(Formwell::IntegerValidator(&m_nInputSize));
    hidden->SetValidator(Formwell::IntegerValidator(&m_nHiddenSize));
    output->SetValidator(Formwell::IntegerValidator(&m_nOutputSize));
    // Momentum and learning rate use generic validators on wxString fields, so any text is kept,
    // decimal points included.
    momentum->SetValidator(wxGenericValidator(&m_strMomentum));
    rate->SetValidator(wxGenericValidator(&m_strLearningRate));
}


// ---------------------------------------------------------------- boxes 18, 19 and 20

namespace DialogBoxServer {

using namespace Formwell;

int CounterConfigDialogBox::Show(StorageLibrary::ConfigFile* config, const char*, int, DialogBox::EShowMode) {
    config->EnterReadingMode();
    CounterConfigDialog window;
    // Uses window id 10009 and a fixed caption; the title argument is unused.
    window.Create(nullptr, 10009, _("ConterConfig"), wxDefaultPosition, RequestedSize(), kStyleA);
    // After Create, which sets the window's own starting values.
    window.m_bResetCounter = ReadFlag(*config, "ResetCounter", true);
    window.m_nNumberOfInput = ReadInteger(*config, "NumberOfInput", 1);
    // When "Limit" is missing the window shows 0, not the -1 set during Create.
    window.m_nLimit = ReadInteger(*config, "Limit", 0);
    return AcceptAndWrite(window, *config, [&](Answer& answer) {
        // ResetCounter is stored as an integer, 1 when ticked and 0 otherwise.
        answer.Integer("ResetCounter", StoredFlag(window.m_bResetCounter));
        answer.Integer("NumberOfInput", window.m_nNumberOfInput);
        answer.Integer("Limit", window.m_nLimit);
    });
}

int HeadTrackerConfigDialogBox::Show(StorageLibrary::ConfigFile* config, const char*, int, DialogBox::EShowMode) {
    config->EnterReadingMode();
    HeadTrackerConfigDialog window;
    window.Create(nullptr, 10016, _("HeadTrackerConfigDialog"), wxDefaultPosition, RequestedSize(), kStyleA);
    // ShownIndex keeps an index only within 0..count-1. With two items, 1 stays 1, while 2, 5 or
    // -1 become 0.
    window.m_nRunMode = ShownIndex(ReadInteger(*config, "RunMode", 0), 2);
    // Both flags fall back to true, while the window's own fields start at false.
    window.m_bUseColor = ReadFlag(*config, "UseColor", true);
    window.m_bUseGradient = ReadFlag(*config, "UseGradient", true);
    return AcceptAndWrite(window, *config, [&](Answer& answer) {
        answer.Integer("RunMode", window.m_nRunMode);
        answer.Integer("UseColor", StoredFlag(window.m_bUseColor));
        answer.Integer("UseGradient", StoredFlag(window.m_bUseGradient));
    });
}

int BackPropagationConfigDialogBox::Show(StorageLibrary::ConfigFile* config, const char*, int,
                                         DialogBox::EShowMode) {
    config->EnterReadingMode();
    BackPropagationConfigDialog window;
    // This window uses kStyleB; the other windows here use kStyleA.
    window.Create(nullptr, 10020, _("BackPropagation Config"), wxDefaultPosition, RequestedSize(), kStyleB);
    window.m_nRunMode = ShownIndex(ReadInteger(*config, "RunMode", 0), 2);
    window.m_nTransferFunction = ShownIndex(ReadInteger(*config, "TransferFunction", 0), 2);
    window.m_nInputSize = ReadInteger(*config, "InputSize", 0);
    window.m_nHiddenSize = ReadInteger(*config, "HiddenSize", 0);
    window.m_nOutputSize = ReadInteger(*config, "OutputSize", 0);
    // The texts fall back to "0.05" and "0.5". Both InputText values stay in scope so the callback
    // can call Written on them.
    const InputText learningRate = ReadInput(*config, "LearningRate", "0.05");
    const InputText momentum = ReadInput(*config, "Momentum", "0.5");
    window.m_strLearningRate = learningRate.shown;
    window.m_strMomentum = momentum.shown;
    return AcceptAndWrite(window, *config, [&](Answer& answer) {
        answer.Integer("RunMode", window.m_nRunMode);
        answer.Integer("TransferFunction", window.m_nTransferFunction);
        answer.Integer("InputSize", window.m_nInputSize);
        answer.Integer("HiddenSize", window.m_nHiddenSize);
        answer.Integer("OutputSize", window.m_nOutputSize);
        answer.Text("Momentum", momentum.Written(window.m_strMomentum));
        answer.Text("LearningRate", learningRate.Written(window.m_strLearningRate));
    });
}

}  // namespace DialogBoxServer
