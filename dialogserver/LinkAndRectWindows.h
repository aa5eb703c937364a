// LinkAndRectWindows: the link settings window (a link queue's maximum size
// and I/O time-out) and the rectangle window (two corners), both editing
// decimal numbers as text.
//
// Windows are built in two steps (constructor, Create), fitted to their
// sizer and centred. Their fields are plain data the owning box sets before
// the modal run and reads after OK; numeric text validators carry them into
// and out of the controls. Controls are owned by wx. GUI thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/icon.h>

class LinkSettingDialog : public wxDialog {
    wxDECLARE_DYNAMIC_CLASS(LinkSettingDialog);
    wxDECLARE_EVENT_TABLE();

public:
    LinkSettingDialog();
    LinkSettingDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                      const wxSize& size, long style);
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                long style);
    void CreateControls();

    static bool ShowToolTips();
    wxBitmap GetBitmapResource(const wxString& name);
    wxIcon GetIconResource(const wxString& name);

    wxString m_strMaxSize;  // images the link's queue holds
    wxString m_strTimeOut;  // wait time-out of the queue's add and remove, in ms
};

class RectSettingDialog : public wxDialog {
    wxDECLARE_DYNAMIC_CLASS(RectSettingDialog);
    wxDECLARE_EVENT_TABLE();

public:
    RectSettingDialog();
    RectSettingDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                      const wxSize& size, long style);
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                long style);
    void CreateControls();

    static bool ShowToolTips();
    wxBitmap GetBitmapResource(const wxString& name);
    wxIcon GetIconResource(const wxString& name);

    wxString m_strTopLeftX;
    wxString m_strTopLeftY;
    wxString m_strBottomRightX;
    wxString m_strBottomRightY;
};
