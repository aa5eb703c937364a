// LinkAndRectWindows: the link settings window (a link queue's maximum size
// and I/O time-out) and the rectangle window (two corners), both editing
// decimal numbers as text through numeric text validators.
//
// The window conventions (two-step building, plain fields, validators) are
// Formwell::Dialog's. GUI thread only.
#pragma once

#include "WindowSupport.h"

class LinkSettingDialog : public Formwell::Dialog {
    wxDECLARE_DYNAMIC_CLASS(LinkSettingDialog);
    wxDECLARE_EVENT_TABLE();

public:
    LinkSettingDialog() = default;
    LinkSettingDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                      const wxSize& size, long style) {
        Create(parent, id, caption, pos, size, style);
    }
    void CreateControls() override;

    wxString m_strMaxSize;  // images the link's queue holds
    wxString m_strTimeOut;  // wait time-out of the queue's add and remove, in ms
};

class RectSettingDialog : public Formwell::Dialog {
    wxDECLARE_DYNAMIC_CLASS(RectSettingDialog);
    wxDECLARE_EVENT_TABLE();

public:
    RectSettingDialog() = default;
    RectSettingDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                      const wxSize& size, long style) {
        Create(parent, id, caption, pos, size, style);
    }
    void CreateControls() override;

    wxString m_strTopLeftX;
    wxString m_strTopLeftY;
    wxString m_strBottomRightX;
    wxString m_strBottomRightY;
};
