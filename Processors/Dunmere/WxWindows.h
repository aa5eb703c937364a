// What the wxWidgets form shows, for its tests: the toolkit windows behind
// a window of the form (GUI thread; null for another form or before the
// window is made).
#pragma once

#include <wx/wx.h>

#include "Windows.h"

namespace UserInterfaceProcessor {

wxFrame* WxFrameOf(ImageWindow* window);
// The copy of the last frame the view shows (invalid before the first).
wxImage WxShownImageOf(ImageWindow* window);
wxCheckBox* WxKeepBoxOf(ImageWindow* window);
wxFrame* WxFrameOf(SliderWindow* window);
wxSlider* WxSliderOf(SliderWindow* window);
wxTextCtrl* WxRangeFieldOf(SliderWindow* window, bool max);

}  // namespace UserInterfaceProcessor
