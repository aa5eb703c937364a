// WindowsWithoutCaller: windows the dialog server carries but no box
// opens. Five dialogs (a capture device and frame size, a pipeline loader
// and runner, a capture device and image size, a table of remote-call
// connections, the editor's processing preferences) and five frames (an
// empty image provider, a remote-call server's state, a sample list beside
// a drawing area, a text output, a remote-display server's main frame).
//
// ExeutePipelineDialog owns a Zel::System of its own; its library list
// opens only libraries named by absolute paths, and a pipeline that failed
// to load is deleted again. RpcServerMonitor::Update reads the server's
// services under the server's own lock. Controls are owned by wx. GUI
// thread only.
#pragma once

#include <wx/frame.h>
#include <wx/listctrl.h>

#include <memory>

#include "WindowParts.h"

class wxListBox;
class wxScrolledWindow;
class wxTextCtrl;

namespace RpcLibrary {
class Server;
}
namespace Zel {
class System;
}

// Frames: the constructors, Create (wxFrame::Create, then the controls) and
// the resource answers.
#define FORMWELL_FRAME_MEMBERS(Class)                                                                          \
public:                                                                                                       \
    Class();                                                                                                  \
    Class(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos = wxDefaultPosition,   \
          const wxSize& size = wxDefaultSize, long style = wxDEFAULT_FRAME_STYLE);                            \
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos = wxDefaultPosition, \
                const wxSize& size = wxDefaultSize, long style = wxDEFAULT_FRAME_STYLE);                      \
    void CreateControls();                                                                                    \
    static bool ShowToolTips()

class DxmVdoCaptureDialog : public Formwell::Dialog {
    wxDECLARE_DYNAMIC_CLASS(DxmVdoCaptureDialog);
    wxDECLARE_EVENT_TABLE();
    FORMWELL_WINDOW_MEMBERS(DxmVdoCaptureDialog);

    int GetIDevIdx() const { return m_nDevIdx; }
    void SetIDevIdx(int value) { m_nDevIdx = value; }
    int GetIFrameWidth() const { return m_nFrameWidth; }
    void SetIFrameWidth(int value) { m_nFrameWidth = value; }
    int GetIFrameHeight() const { return m_nFrameHeight; }
    void SetIFrameHeight(int value) { m_nFrameHeight = value; }

    wxListBox* m_pDeviceList = nullptr;
    int m_nDevIdx = 0;
    int m_nFrameWidth = 80;
    int m_nFrameHeight = 60;
};

class ExeutePipelineDialog : public Formwell::Dialog {
    wxDECLARE_DYNAMIC_CLASS(ExeutePipelineDialog);
    wxDECLARE_EVENT_TABLE();
    FORMWELL_WINDOW_MEMBERS(ExeutePipelineDialog);
    ~ExeutePipelineDialog() override;
    // The window's steps, then the library list: false (and not shown) when
    // it cannot be read.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                long style);

    void OnLoadButtonClick(wxCommandEvent& event);
    void OnRunButtonClick(wxCommandEvent& event);
    void OnStopButtonClick(wxCommandEvent& event);
    void OnLoadButtonUpdate(wxUpdateUIEvent& event);
    void OnRunButtonUpdate(wxUpdateUIEvent& event);
    void OnStopButtonUpdate(wxUpdateUIEvent& event);

    std::unique_ptr<Zel::System> m_pSystem;
    wxString m_strPath;  // used by nothing
};

class ImageCaptureConfigDialog : public Formwell::Dialog {
    wxDECLARE_DYNAMIC_CLASS(ImageCaptureConfigDialog);
    wxDECLARE_EVENT_TABLE();
    FORMWELL_WINDOW_MEMBERS(ImageCaptureConfigDialog);

    int m_nDevIdx = 0;
    int m_nImageWidth = 0;
    wxString m_strImageHeight;
};

class RpcServerMonitorDialog : public Formwell::Dialog {
    wxDECLARE_CLASS(RpcServerMonitorDialog);
    wxDECLARE_EVENT_TABLE();
    FORMWELL_WINDOW_MEMBERS(RpcServerMonitorDialog);

    // "id|name|client|->port|<-port|status": rewrites the row whose first
    // column is id, or inserts one at atoi(id) (at the end when past it;
    // nothing when negative). Fewer than six pieces change nothing.
    void UpdateInfo(wxString& info);

    wxListCtrl* m_pConnectionList = nullptr;
};

class TamsoPreferencesDialog : public Formwell::Dialog {
    wxDECLARE_CLASS(TamsoPreferencesDialog);
    wxDECLARE_EVENT_TABLE();
    FORMWELL_WINDOW_MEMBERS(TamsoPreferencesDialog);

    int m_nCpuFactor = 90;
    int m_nLinkSize = 10;
    int m_nLinkTimeOut = 5000;
    int m_nRpcPort = 3000;
    int m_nRpcIoPort = 30000;
    bool m_bSaveBeforeRun = true;
};

class ImageFileProvider : public wxFrame {
    wxDECLARE_DYNAMIC_CLASS(ImageFileProvider);
    wxDECLARE_EVENT_TABLE();
    FORMWELL_FRAME_MEMBERS(ImageFileProvider);
    wxBitmap GetBitmapResource(const wxString& name);
    wxIcon GetIconResource(const wxString& name);

    void OnSize(wxSizeEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
};

class RpcServerMonitor : public wxFrame {
    wxDECLARE_CLASS(RpcServerMonitor);
    wxDECLARE_EVENT_TABLE();
    FORMWELL_FRAME_MEMBERS(RpcServerMonitor);
    wxBitmap GetBitmapResource(const wxString& name);
    wxIcon GetIconResource(const wxString& name);

    void SetPortNumber(const char* text);
    void SetPortNumber(int port);
    // "Running" or "Sleeping", then one row per service: name, "Active" or
    // "Dead", peer address.
    void Update(RpcLibrary::Server& server);

    wxTextCtrl* m_pPortField = nullptr;
    wxTextCtrl* m_pStatusField = nullptr;
    wxListCtrl* m_pServiceList = nullptr;
};

class SampleGeneratorGuiControl : public wxFrame {
    wxDECLARE_DYNAMIC_CLASS(SampleGeneratorGuiControl);
    wxDECLARE_EVENT_TABLE();
    FORMWELL_FRAME_MEMBERS(SampleGeneratorGuiControl);
    wxBitmap GetBitmapResource(const wxString& name);
    wxIcon GetIconResource(const wxString& name);

    void OnPaint(wxPaintEvent& event);
    void OnLoadSample(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);
    void OnQuit(wxCommandEvent& event);
    void OnAdd(wxCommandEvent& event);

    wxListBox* m_pSampleList = nullptr;
    wxScrolledWindow* m_pSampleView = nullptr;
    wxTextCtrl* m_pToolBarText = nullptr;
};

class TextOutputWindow : public wxFrame {
    wxDECLARE_CLASS(TextOutputWindow);
    wxDECLARE_EVENT_TABLE();
    FORMWELL_FRAME_MEMBERS(TextOutputWindow);

    wxTextCtrl* m_pText = nullptr;
};

class PictavoMainFrame : public wxFrame {
    wxDECLARE_CLASS(PictavoMainFrame);
    wxDECLARE_EVENT_TABLE();
    FORMWELL_FRAME_MEMBERS(PictavoMainFrame);
    wxBitmap GetBitmapResource(const wxString& name);
    wxIcon GetIconResource(const wxString& name);

    wxTextCtrl* m_pPortField = nullptr;
    wxListCtrl* m_pConnectionList = nullptr;
};
