// NetworkWindows: the end points of network connections. A TCP image
// sender (listening port, send time-out, number of inputs), a TCP image
// receiver (sender's host and port, number of outputs) and a remote-call
// server (listening port, first I/O port, maximum number of clients).
//
// Fields are plain data the owning box sets after Create and reads after OK;
// validators carry them into and out of the controls. The sender's time-out
// is neither filled nor read by its box. Controls are owned by wx. GUI
// thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/icon.h>

#include "WindowParts.h"


class IpcImageSenderConfigDialog : public Formwell::Dialog {
    wxDECLARE_DYNAMIC_CLASS(IpcImageSenderConfigDialog);
    wxDECLARE_EVENT_TABLE();
    FORMWELL_WINDOW_MEMBERS(IpcImageSenderConfigDialog);

    wxString m_strListeningPort;
    wxString m_strSendTimeout;
    wxString m_strNumberOfInput;
};

class IpcImageReceiverConfigDialog : public Formwell::Dialog {
    wxDECLARE_DYNAMIC_CLASS(IpcImageReceiverConfigDialog);
    wxDECLARE_EVENT_TABLE();
    FORMWELL_WINDOW_MEMBERS(IpcImageReceiverConfigDialog);

    wxString m_strSenderHost;
    wxString m_strSenderPort;
    wxString m_strNumberOfOutput;
};

class RpcServerConfigDialog : public Formwell::Dialog {
    wxDECLARE_DYNAMIC_CLASS(RpcServerConfigDialog);
    wxDECLARE_EVENT_TABLE();
    FORMWELL_WINDOW_MEMBERS(RpcServerConfigDialog);

    int m_nListenPort;
    int m_nIoPortStartAt;
    int m_nMaxClient;
};
