// ProcessorSettingsWindows: the settings windows of the counting, head
// tracking and back-propagation processors.
//
// Built in two steps (constructor, Create), fitted and centred. The fields
// are plain data the owning box sets after Create and reads after OK; wx's
// generic validators carry them into the controls when the window opens and
// back when OK is pressed. Controls are owned by wx. GUI thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/icon.h>

class CounterConfigDialog : public wxDialog {
    wxDECLARE_DYNAMIC_CLASS(CounterConfigDialog);
    wxDECLARE_EVENT_TABLE();

public:
    CounterConfigDialog();
    CounterConfigDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                        const wxSize& size, long style);
    // Sets the fields to true, 1 and -1 before the controls are made.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                long style);
    void CreateControls();

    static bool ShowToolTips();
    wxBitmap GetBitmapResource(const wxString& name);
    wxIcon GetIconResource(const wxString& name);

    bool m_bResetCounter;
    int m_nNumberOfInput;
    int m_nLimit;  // stop the pipeline when the count reaches it
};

class HeadTrackerConfigDialog : public wxDialog {
    wxDECLARE_DYNAMIC_CLASS(HeadTrackerConfigDialog);
    wxDECLARE_EVENT_TABLE();

public:
    HeadTrackerConfigDialog();
    HeadTrackerConfigDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                            const wxSize& size, long style);
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                long style);
    void CreateControls();

    static bool ShowToolTips();
    wxBitmap GetBitmapResource(const wxString& name);
    wxIcon GetIconResource(const wxString& name);

    bool m_bUseGradient;
    bool m_bUseColor;
    int m_nRunMode;  // 0 tracking, 1 building the colour model
};

class BackPropagationConfigDialog : public wxDialog {
    wxDECLARE_DYNAMIC_CLASS(BackPropagationConfigDialog);
    wxDECLARE_EVENT_TABLE();

public:
    BackPropagationConfigDialog();
    BackPropagationConfigDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                                const wxSize& size, long style);
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                long style);
    void CreateControls();

    static bool ShowToolTips();
    wxBitmap GetBitmapResource(const wxString& name);
    wxIcon GetIconResource(const wxString& name);

    int m_nInputSize;
    int m_nHiddenSize;
    int m_nOutputSize;  // shown as "NumberOfClasses"
    int m_nRunMode;     // 0 learning, 1 running
    wxString m_strMomentum;
    wxString m_strLearningRate;
    int m_nTransferFunction;  // 0 logistic, 1 tanh
};
