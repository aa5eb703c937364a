// ProcessorSettingsWindows: the settings windows of the counting, head
// tracking and back-propagation processors.
//
// The window conventions (two-step building, plain fields the owning box
// sets after Create and reads after OK) are Formwell::Dialog's; wx's generic
// validators carry the fields into the controls when the window opens and
// back when OK is pressed. GUI thread only.
#pragma once

#include "WindowSupport.h"

class CounterConfigDialog : public Formwell::Dialog {
    wxDECLARE_DYNAMIC_CLASS(CounterConfigDialog);
    wxDECLARE_EVENT_TABLE();

public:
    CounterConfigDialog() = default;
    CounterConfigDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                        const wxSize& size, long style) {
        Create(parent, id, caption, pos, size, style);
    }
    void CreateControls() override;

    bool m_bResetCounter = true;
    int m_nNumberOfInput = 1;
    int m_nLimit = -1;  // stop the pipeline when the count reaches it

protected:
    // true, 1 and -1 before the controls are made.
    void InitFieldsAtCreate() override;
};

class HeadTrackerConfigDialog : public Formwell::Dialog {
    wxDECLARE_DYNAMIC_CLASS(HeadTrackerConfigDialog);
    wxDECLARE_EVENT_TABLE();

public:
    HeadTrackerConfigDialog() = default;
    HeadTrackerConfigDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                            const wxSize& size, long style) {
        Create(parent, id, caption, pos, size, style);
    }
    void CreateControls() override;

    bool m_bUseGradient = false;
    bool m_bUseColor = false;
    int m_nRunMode = 0;  // 0 tracking, 1 building the colour model
};

class BackPropagationConfigDialog : public Formwell::Dialog {
    wxDECLARE_DYNAMIC_CLASS(BackPropagationConfigDialog);
    wxDECLARE_EVENT_TABLE();

public:
    BackPropagationConfigDialog() = default;
    BackPropagationConfigDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                                const wxSize& size, long style) {
        Create(parent, id, caption, pos, size, style);
    }
    void CreateControls() override;

    int m_nInputSize = 0;
    int m_nHiddenSize = 0;
    int m_nOutputSize = 0;  // shown as "NumberOfClasses"
    int m_nRunMode = 0;     // 0 learning, 1 running
    wxString m_strMomentum;
    wxString m_strLearningRate;
    int m_nTransferFunction = 0;  // 0 logistic, 1 tanh
};
