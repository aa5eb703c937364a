/*
 * Builds the TCP image sender and receiver windows and the remote-call server window, and answers
 * the three boxes that show them. Each box creates its window first, then fills the fields from
 * the config and hands the window to AcceptAndWrite, whose callback writes the edited fields back.
 * Ports and the host name travel as text: ReadInput yields the shown text, and the kept
 * InputText's Written turns the edited text into what is stored. Counts use text fields with
 * numeric filters, while the server window binds int fields through Formwell::IntegerValidator.
 */
#include "NetworkWindows.h"

#include <wx/button.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>
#include <wx/valtext.h>

#include "DialogBoxes.h"

using Formwell::AddLabelledRow;

namespace {

// An empty text control with no style bits, parented to the given window, with a size the caller
// may narrow.
wxTextCtrl* NewField(wxWindow* window, wxWindowID id, const wxSize& size = wxDefaultSize) {
    return new wxTextCtrl(window, id, wxEmptyString, wxDefaultPosition, size, 0);
}

}  // namespace

// ---------------------------------------------------------------- IpcImageSenderConfigDialog

wxIMPLEMENT_DYNAMIC_CLASS(IpcImageSenderConfigDialog, wxDialog);
wxBEGIN_EVENT_TABLE(IpcImageSenderConfigDialog, wxDialog)
wxEND_EVENT_TABLE()
FORMWELL_DIALOG_DEFINITIONS(IpcImageSenderConfigDialog, )

void IpcImageSenderConfigDialog::CreateControls() {
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    // AddLabelledRow returns the control it lays out, so a validator can be bound to it below.
    wxTextCtrl* port = AddLabelledRow(*this, top, _("Listening On Port"), NewField(this, 10001));
    wxTextCtrl* timeout = AddLabelledRow(*this, top, _("SendTimeout(ms)"), NewField(this, 10002));
    wxTextCtrl* inputs = AddLabelledRow(*this, top, _("Number Of Inputs"), NewField(this, 10003));
    Formwell::AddOkCancelRow(*this, top, wxALIGN_RIGHT | wxALL, wxALIGN_CENTER_VERTICAL | wxALL);

    port->SetValidator(wxTextValidator(wxFILTER_NUMERIC, &m_strListeningPort));
    timeout->SetValidator(wxTextValidator(wxFILTER_NUMERIC, &m_strSendTimeout));
    inputs->SetValidator(wxTextValidator(wxFILTER_NUMERIC, &m_strNumberOfInput));
}

// ---------------------------------------------------------------- IpcImageReceiverConfigDialog

wxIMPLEMENT_DYNAMIC_CLASS(IpcImageReceiverConfigDialog, wxDialog);
wxBEGIN_EVENT_TABLE(IpcImageReceiverConfigDialog, wxDialog)
wxEND_EVENT_TABLE()
FORMWELL_DIALOG_DEFINITIONS(IpcImageReceiverConfigDialog, )

void IpcImageReceiverConfigDialog::CreateControls() {
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    // The label sits centred above the host field. In this vertical sizer, proportion 1 lets the
    // field grow in height and wxEXPAND fills the width, so long names fit.
    top->Add(new wxStaticText(this, wxID_STATIC, _("Sender Host Name or IP address")), 0,
             wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    wxTextCtrl* host = NewField(this, 10001);
    top->Add(host, 1, wxEXPAND | wxALL, 5);
    // The horizontal line separates the host from the numeric rows below it.
    top->Add(new wxStaticLine(this, wxID_STATIC, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL), 0,
             wxEXPAND | wxALL, 5);
    wxTextCtrl* port = AddLabelledRow(*this, top, _("Sender IP Port No"), NewField(this, 10002));
    wxTextCtrl* outputs = AddLabelledRow(*this, top, _("Number Of Output"), NewField(this, 10003));
    Formwell::AddOkCancelRow(*this, top, wxALIGN_RIGHT | wxALL, wxALIGN_CENTER_VERTICAL | wxALL);

    // A generic validator puts no filter on the text, since host names hold letters and dots.
    host->SetValidator(wxGenericValidator(&m_strSenderHost));
    port->SetValidator(wxTextValidator(wxFILTER_NUMERIC, &m_strSenderPort));
    outputs->SetValidator(wxTextValidator(wxFILTER_NUMERIC, &m_strNumberOfOutput));
}

// ---------------------------------------------------------------- RpcServerConfigDialog

wxIMPLEMENT_DYNAMIC_CLASS(RpcServerConfigDialog, wxDialog);
wxBEGIN_EVENT_TABLE(RpcServerConfigDialog, wxDialog)
wxEND_EVENT_TABLE()
FORMWELL_DIALOG_DEFINITIONS(RpcServerConfigDialog, m_nListenPort = 3000, m_nIoPortStartAt = 30000, m_nMaxClient = 3)

void RpcServerConfigDialog::CreateControls() {
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    const wxSize narrow(50, -1);
    wxTextCtrl* listen = AddLabelledRow(*this, top, _("Listen On Port No."), NewField(this, 10001, narrow));
    wxTextCtrl* io = AddLabelledRow(*this, top, _("IO Port No Start at"), NewField(this, 10002, narrow));
    wxTextCtrl* clients = AddLabelledRow(*this, top, _("Max Number Of Client(s)"), NewField(this, 10003, narrow), 0);

    // The server window lays out its own centred button row. With the standard wxID_OK and
    // wxID_CANCEL ids, wx validates and transfers the data on OK and ends the dialog on either
    // button.
    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    top->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    buttons->Add(new wxButton(this, wxID_OK, _("Ok")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, _("Cancel")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    // IntegerValidator binds the int fields themselves, so the server box needs no text
    // conversion.
    listen->SetValidator(Formwell::IntegerValidator(&m_nListenPort));
    io->SetValidator(Formwell::IntegerValidator(&m_nIoPortStartAt));
    clients->SetValidator(Formwell::IntegerValidator(&m_nMaxClient));
}

// ---------------------------------------------------------------- boxes 13, 14 and 17

namespace DialogBoxServer {

using namespace Formwell;

int TcpIpSenderDialogBox::Show(StorageLibrary::ConfigFile* config, const char*, int, DialogBox::EShowMode) {
    config->EnterReadingMode();
    IpcImageSenderConfigDialog window;
    // Uses window id 10000 and a fixed caption; the title argument is unused. The fields are
    // filled only after Create.
    window.Create(nullptr, 10000, _("IpcImageSenderConfigDialog"), wxDefaultPosition, RequestedSize(), kStyleA);
    // The port is kept as an InputText in this scope so the callback can call Written on it.
    const InputText port = ReadInput(*config, "ListeningPort", "3000");
    window.m_strListeningPort = port.shown;
    window.m_strNumberOfInput = TextOfInteger(ReadInteger(*config, "NumberOfInput", 1));
    return AcceptAndWrite(window, *config, [&](Answer& answer) {
        answer.Text("ListeningPort", port.Written(window.m_strListeningPort));
        answer.Integer("NumberOfInput", IntegerOfText(window.m_strNumberOfInput));
    });
}

int TcpIpReceiverDialogBox::Show(StorageLibrary::ConfigFile* config, const char*, int, DialogBox::EShowMode) {
    config->EnterReadingMode();
    IpcImageReceiverConfigDialog window;
    window.Create(nullptr, 10000, _("IpcImageReceiverConfigDialog"), wxDefaultPosition, RequestedSize(), kStyleA);
    // The host falls back to "localhost" and the port to "3000". Both are kept so their Written
    // can form the stored text from the edited fields.
    const InputText host = ReadInput(*config, "SenderHostAddress", "localhost");
    const InputText port = ReadInput(*config, "SenderPort", "3000");
    window.m_strSenderHost = host.shown;
    window.m_strSenderPort = port.shown;
    window.m_strNumberOfOutput = TextOfInteger(ReadInteger(*config, "NumberOfOutput", 1));
    return AcceptAndWrite(window, *config, [&](Answer& answer) {
        answer.Text("SenderHostAddress", host.Written(window.m_strSenderHost));
        answer.Integer("NumberOfOutput", IntegerOfText(window.m_strNumberOfOutput));
        answer.Text("SenderPort", port.Written(window.m_strSenderPort));
    });
}

int RpcServerConfigDialogBox::Show(StorageLibrary::ConfigFile* config, const char*, int, DialogBox::EShowMode) {
    config->EnterReadingMode();
    RpcServerConfigDialog window;
    window.Create(nullptr, 10000, _("RpcServerConfigDialog"), wxDefaultPosition, RequestedSize(), kStyleA);
    // The fallbacks 3000, 30000 and 3 equal the values given to FORMWELL_DIALOG_DEFINITIONS for
    // these fields.
    window.m_nListenPort = ReadInteger(*config, "ListenPort", 3000);
    window.m_nIoPortStartAt = ReadInteger(*config, "IoPortStartAt", 30000);
    window.m_nMaxClient = ReadInteger(*config, "MaxClient", 3);
    return AcceptAndWrite(window, *config, [&](Answer& answer) {
        answer.Integer("ListenPort", window.m_nListenPort);
        answer.Integer("IoPortStartAt", window.m_nIoPortStartAt);
        answer.Integer("MaxClient", window.m_nMaxClient);
    });
}

}  // namespace DialogBoxServer
