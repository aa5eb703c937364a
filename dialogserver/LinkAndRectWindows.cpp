/*
 * Builds the link settings and rectangle windows and answers the two dialog boxes that show them.
 * Each box puts the config into reading mode, reads integers with fallback values, turns them into
 * the window's text fields and creates the window. It then passes the window to AcceptAndWrite
 * with a callback that turns the fields back into integers and writes them under the same keys.
 * The controls receive and return those fields through numeric text validators, attached at the
 * end of CreateControls once every control exists.
 */
#include "LinkAndRectWindows.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "DialogBoxes.h"
#include "WindowSupport.h"

namespace {

// IDs only need to differ within one window. The link window uses 10000 and 10002 and the
// rectangle window 10001 to 10004, so 10002 appearing in both does not clash.
constexpr wxWindowID ID_MAX_SIZE = 10000;
constexpr wxWindowID ID_TIME_OUT = 10002;
constexpr wxWindowID ID_TOP_LEFT_X = 10001;
constexpr wxWindowID ID_TOP_LEFT_Y = 10002;
constexpr wxWindowID ID_BOTTOM_RIGHT_X = 10003;
constexpr wxWindowID ID_BOTTOM_RIGHT_Y = 10004;

// The label gets proportion 1 and takes the row's spare width, while the field keeps its given or
// natural size. Both are parented to the window, and the field is returned so the caller can bind
// a validator to it.
wxTextCtrl* AddLabelledNumber(wxDialog& window, wxBoxSizer* row, const wxString& label, wxWindowID id,
                              const wxSize& size = wxDefaultSize) {
    row->Add(new wxStaticText(&window, wxID_STATIC, label), 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    wxTextCtrl* text = new wxTextCtrl(&window, id, wxEmptyString, wxDefaultPosition, size, 0);
    row->Add(text, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    return text;
}

}  // namespace

// ---------------------------------------------------------------- LinkSettingDialog

wxIMPLEMENT_DYNAMIC_CLASS(LinkSettingDialog, wxDialog);
wxBEGIN_EVENT_TABLE(LinkSettingDialog, Formwell::Dialog)
wxEND_EVENT_TABLE()

void LinkSettingDialog::CreateControls() {
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);

    wxBoxSizer* sizeRow = new wxBoxSizer(wxHORIZONTAL);
    top->Add(sizeRow, 0, wxEXPAND | wxALL, 5);
    wxTextCtrl* maxSize = AddLabelledNumber(*this, sizeRow, _("Maximun Size"), ID_MAX_SIZE);
    if (ShowToolTips()) maxSize->SetToolTip(_("maximun number of images that this link(queue) can handle"));

    wxBoxSizer* timeRow = new wxBoxSizer(wxHORIZONTAL);
    top->Add(timeRow, 0, wxEXPAND | wxALL, 5);
    wxTextCtrl* timeOut = AddLabelledNumber(*this, timeRow, _("I/O Timeout(ms)"), ID_TIME_OUT);
    if (ShowToolTips()) timeOut->SetToolTip(_("Queue.Add and Queue.Remove wait timeout time in millisec. "));

    Formwell::AddOkCancelRow(*this, top, wxALIGN_RIGHT | wxALL, wxALIGN_CENTER_VERTICAL | wxALL);

    // wxFILTER_NUMERIC refuses non-numeric characters. The validator copies m_strMaxSize into the
    // control when data goes to the window, and back into the field when OK validates.
    maxSize->SetValidator(wxTextValidator(wxFILTER_NUMERIC, &m_strMaxSize));
    timeOut->SetValidator(wxTextValidator(wxFILTER_NUMERIC, &m_strTimeOut));
}


// ---------------------------------------------------------------- RectSettingDialog

wxIMPLEMENT_DYNAMIC_CLASS(RectSettingDialog, wxDialog);
wxBEGIN_EVENT_TABLE(RectSettingDialog, Formwell::Dialog)
wxEND_EVENT_TABLE()

void RectSettingDialog::CreateControls() {
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    // 40 pixels wide; the -1 leaves the height to wx.
    const wxSize narrow(40, -1);

    wxBoxSizer* topLeft = new wxBoxSizer(wxHORIZONTAL);
    top->Add(topLeft, 0, wxEXPAND | wxALL, 5);
    wxTextCtrl* x1 = AddLabelledNumber(*this, topLeft, _("TopLeft.x"), ID_TOP_LEFT_X, narrow);
    wxTextCtrl* y1 = AddLabelledNumber(*this, topLeft, _("TopLeft.y"), ID_TOP_LEFT_Y, narrow);

    wxBoxSizer* bottomRight = new wxBoxSizer(wxHORIZONTAL);
    top->Add(bottomRight, 0, wxEXPAND | wxALL, 5);
    wxTextCtrl* x2 = AddLabelledNumber(*this, bottomRight, _("BottomRight.x"), ID_BOTTOM_RIGHT_X, narrow);
    wxTextCtrl* y2 = AddLabelledNumber(*this, bottomRight, _("BottomRight.y"), ID_BOTTOM_RIGHT_Y, narrow);

    Formwell::AddOkCancelRow(*this, top, wxALIGN_RIGHT | wxALL, wxALL);

    x1->SetValidator(wxTextValidator(wxFILTER_NUMERIC, &m_strTopLeftX));
    y1->SetValidator(wxTextValidator(wxFILTER_NUMERIC, &m_strTopLeftY));
    x2->SetValidator(wxTextValidator(wxFILTER_NUMERIC, &m_strBottomRightX));
    y2->SetValidator(wxTextValidator(wxFILTER_NUMERIC, &m_strBottomRightY));
}


// ---------------------------------------------------------------- boxes 2 and 4

namespace DialogBoxServer {

using namespace Formwell;

int LinkSettingDialogBox::Show(StorageLibrary::ConfigFile* config, const char* title, int, DialogBox::EShowMode) {
    config->EnterReadingMode();
    LinkSettingDialog window;
    // The fallbacks 20 and 5000 go to ReadInteger. The window edits text, so each value passes
    // through TextOfInteger.
    window.m_strMaxSize = TextOfInteger(ReadInteger(*config, "MaxSize", 20));
    window.m_strTimeOut = TextOfInteger(ReadInteger(*config, "TimeOut", 5000));
    // The title argument becomes the caption, and a null title is replaced by an empty string
    // before conversion.
    window.Create(nullptr, wxID_ANY, TextOfBytes(title ? title : ""), wxDefaultPosition, RequestedSize(), kStyleA);
    // The callback captures the window by reference, so it reads the fields as the validators left
    // them.
    return AcceptAndWrite(window, *config, [&](Answer& answer) {
        answer.Integer("MaxSize", IntegerOfText(window.m_strMaxSize));
        answer.Integer("TimeOut", IntegerOfText(window.m_strTimeOut));
    });
}

int RectSettingDialogBox::Show(StorageLibrary::ConfigFile* config, const char*, int, DialogBox::EShowMode) {
    config->EnterReadingMode();
    RectSettingDialog window;
    // The corners fall back to 0,0 and 100,100. The title argument is not used; the caption is
    // fixed.
    window.m_strTopLeftX = TextOfInteger(ReadInteger(*config, "TopX", 0));
    window.m_strTopLeftY = TextOfInteger(ReadInteger(*config, "TopY", 0));
    window.m_strBottomRightX = TextOfInteger(ReadInteger(*config, "BottomX", 100));
    window.m_strBottomRightY = TextOfInteger(ReadInteger(*config, "BottomY", 100));
    window.Create(nullptr, 10003, _("RectSettingDialog"), wxDefaultPosition, RequestedSize(), kStyleA);
    return AcceptAndWrite(window, *config, [&](Answer& answer) {
        answer.Integer("TopX", IntegerOfText(window.m_strTopLeftX));
        answer.Integer("TopY", IntegerOfText(window.m_strTopLeftY));
        answer.Integer("BottomX", IntegerOfText(window.m_strBottomRightX));
        answer.Integer("BottomY", IntegerOfText(window.m_strBottomRightY));
    });
}

}  // namespace DialogBoxServer
