// The wxWidgets form of Dunmere's windows: an image frame (the view and a
// keep-aspect check box) and a slider frame (the slider, its value and its
// range fields).
//
// Every toolkit call runs on the GUI thread: the windows are made, changed
// and destroyed there (posted with CallAfter when asked from another
// thread), and a processor thread only puts a frame into the slot and posts
// one notice. What the GUI-thread work needs lives in a shared holder, so a
// notice that arrives after its window is gone finds the slot detached.
#include <wx/wx.h>
#include <wx/display.h>
#include <wx/graphics.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "Debug.h"
#include "Windows.h"
#include "WxWindows.h"

namespace UserInterfaceProcessor {

namespace {

// Runs work at once on the main thread; elsewhere it queues the work on the application with
// CallAfter. With no application and off the main thread, the work is dropped.
void OnGui(std::function<void()> work) {
    if (wxThread::IsMain())
        work();
    else if (wxTheApp)
        wxTheApp->CallAfter(work);
}

int ScreenHeight() { return wxGetDisplaySize().GetHeight(); }

// Stored frames have their origin at the bottom left of the screen.
wxRect ToScreen(const WindowFrame& f) { return wxRect(f.x, ScreenHeight() - (f.y + f.height), f.width, f.height); }
// Flips y between the stored bottom-left origin and wx's top-left one. Example: on a
// 1080-pixel-high display, a window 280 high stored at y 100 has its top at 1080 - 380 = 700, and
// converting back gives 100 again.
WindowFrame FromScreen(const wxRect& r) {
    return WindowFrame{r.x, ScreenHeight() - (r.y + r.height), r.width, r.height};
}

// ---------------------------------------------------------------- image view

class ImageView : public wxPanel {
public:
    // wxBG_STYLE_PAINT leaves all clearing to OnPaint. The size handler repaints because the fit
    // depends on the client size, and Skip lets the default size handling still run.
    explicit ImageView(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &ImageView::OnPaint, this);
        Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            Refresh();
            e.Skip();
        });
    }

    // The window's own copy, turned top-down: a later frame never changes
    // what is shown.
    void ShowFrame(const Graphics2D::Bitmap& frame) {
        // An empty or dataless frame leaves the last picture in place. The wxImage is recreated
        // only when the size changes, and without clearing, because TopDownRgb overwrites every
        // byte of it.
        const int w = static_cast<int>(frame.Width()), h = static_cast<int>(frame.Height());
        if (!frame.Data() || w == 0 || h == 0) return;
        if (!m_Image.IsOk() || m_Image.GetWidth() != w || m_Image.GetHeight() != h) m_Image.Create(w, h, false);
        TopDownRgb(frame, m_Image.GetData());
        m_Bitmap = wxBitmap(m_Image);
        Refresh();
    }
    void SetKeepAspectRatio(bool keep) {
        m_bKeepAspectRatio = keep;
        Refresh();
    }
    const wxImage& Image() const { return m_Image; }

private:
    // Clears to the background first, so a view with no bitmap yet, or the margins left by the
    // fit, show plain background.
    void OnPaint(wxPaintEvent&) {
        wxPaintDC dc(this);
        const wxSize bounds = GetClientSize();
        dc.SetBackground(wxBrush(GetBackgroundColour()));
        dc.Clear();
        if (!m_Bitmap.IsOk()) return;
        // The graphics context draws the bitmap scaled into a float rectangle. Without one, only
        // the cleared background is painted.
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
        if (!gc) return;
        if (!m_bKeepAspectRatio) {
            gc->DrawBitmap(m_Bitmap, 0, 0, bounds.x, bounds.y);
            return;
        }
        const FitRect fit = FitKeepingAspect(static_cast<float>(m_Image.GetWidth()), static_cast<float>(m_Image.GetHeight()),
                                             static_cast<float>(bounds.x), static_cast<float>(bounds.y));
        gc->DrawBitmap(m_Bitmap, fit.x, fit.y, fit.w, fit.h);
    }

    wxImage m_Image;
    wxBitmap m_Bitmap;
    bool m_bKeepAspectRatio = false;
};

// A frame the user closes is hidden; only its owner destroys it.
class OwnedFrame : public wxFrame {
public:
    // A close the toolkit lets it veto, such as the user's title-bar click, only hides the frame,
    // so the toolkit window stays for its owner. A close it cannot veto, or one after
    // CloseForOwner, destroys the frame.
    explicit OwnedFrame(const wxSize& size) : wxFrame(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, size) {
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
            if (e.CanVeto() && !m_bOwnerCloses) {
                e.Veto();
                Hide();
                return;
            }
            Destroy();
        });
    }
    // The flag makes the close handler destroy rather than hide.
    void CloseForOwner() {
        m_bOwnerCloses = true;
        Destroy();
    }

private:
    bool m_bOwnerCloses = false;
};

class ImageFrame : public OwnedFrame {
public:
    ImageFrame() : OwnedFrame(wxSize(320, 280)) {
        Debug::Trace("ZelImageViewController init");
        // The view takes all spare height (proportion 1) and the check box keeps its own size
        // below it. The check box handler is the only path from a click to the view's keep
        // setting.
        m_pView = new ImageView(this);
        m_pKeep = new wxCheckBox(this, wxID_ANY, "Keep Aspect Ratio");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_pView, 1, wxEXPAND);
        sizer->Add(m_pKeep, 0, wxALL, 4);
        SetSizer(sizer);
        m_pKeep->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_pView->SetKeepAspectRatio(m_pKeep->GetValue()); });
        Debug::Trace("CocoaImageView.nib is loaded");
    }
    ImageView* View() { return m_pView; }
    wxCheckBox* KeepBox() { return m_pKeep; }

private:
    ImageView* m_pView;
    wxCheckBox* m_pKeep;
};

// ---------------------------------------------------------------- image window

struct ImageShared {
    // The same slot the ImageWindow base holds, so queued work can still reach it, and find it
    // detached, after the window object is gone.
    std::shared_ptr<FrameSlot> slot;
    ImageFrame* frame = nullptr;  // GUI thread only
    // The bitmap last taken from the slot. Take swaps it with the newest frame and hands this one
    // back to the slot for the processor to reuse.
    Frame shown = std::make_unique<Graphics2D::Bitmap>();  // GUI thread only
    std::mutex mutex;  // guards the settings below
    std::string title;
    bool keep = false;
    // Starting place and size, answered by Frame() off the GUI thread. It is applied to the
    // toolkit window only when rectSet shows that SetFrame was called; otherwise wx places the
    // frame itself.
    WindowFrame rect{100, 100, 320, 280};
    bool rectSet = false;
};

class WxImageWindow : public ImageWindow {
public:
    // The lambda holds its own shared_ptr to the holder, so the work stays valid even if this
    // window is destroyed before the queued call runs. Settings stored under the mutex before it
    // runs are copied onto the new frame here. On the main thread this runs inside the
    // constructor, before any setter.
    WxImageWindow() : m_pShared(std::make_shared<ImageShared>()) {
        m_pShared->slot = m_pSlot;
        std::shared_ptr<ImageShared> shared = m_pShared;
        OnGui([shared] {
            shared->frame = new ImageFrame;
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->frame->SetTitle(wxString::FromUTF8(shared->title));
            shared->frame->KeepBox()->SetValue(shared->keep);
            if (shared->rectSet) shared->frame->SetSize(ToScreen(shared->rect));
            shared->frame->Show();
            shared->frame->Raise();
        });
    }
    // Detaching first means a frame notice already queued takes nothing. The close is queued like
    // any other GUI work, and the holder lives on in the lambda until it runs.
    ~WxImageWindow() override {
        m_pSlot->Detach();
        std::shared_ptr<ImageShared> shared = m_pShared;
        OnGui([shared] {
            if (shared->frame) shared->frame->CloseForOwner();
            shared->frame = nullptr;
        });
    }

    // Take clears the slot's pending notice, so the processor's next Put asks for another one. A
    // false Take (nothing new, or detached) or a missing frame skips drawing. ShowFrame copies the
    // pixels, so shown may be swapped away again later.
    void FrameReady() override {
        std::shared_ptr<ImageShared> shared = m_pShared;
        OnGui([shared] {
            if (!shared->slot->Take(shared->shown) || !shared->frame) return;
            shared->frame->View()->ShowFrame(*shared->shown);
        });
    }
    // Stored under the lock so a toolkit window made later starts with it, and also queued for a
    // window that already exists; the other setters follow the same pattern.
    void SetTitle(const std::string& title) override {
        {
            std::lock_guard<std::mutex> lock(m_pShared->mutex);
            m_pShared->title = title;
        }
        std::shared_ptr<ImageShared> shared = m_pShared;
        OnGui([shared, title] {
            if (shared->frame) shared->frame->SetTitle(wxString::FromUTF8(title));
        });
    }
    // On the GUI thread with a live frame, the check box answers, so user clicks count. Elsewhere
    // it answers the value last given to SetKeepAspectRatio.
    bool IsKeepingAspectRatio() override {
        if (wxThread::IsMain() && m_pShared->frame) return m_pShared->frame->KeepBox()->GetValue();
        std::lock_guard<std::mutex> lock(m_pShared->mutex);
        return m_pShared->keep;
    }
    // Sets the check box only; the view follows when the user clicks it.
    void SetKeepAspectRatio(bool keep) override {
        {
            std::lock_guard<std::mutex> lock(m_pShared->mutex);
            m_pShared->keep = keep;
        }
        std::shared_ptr<ImageShared> shared = m_pShared;
        OnGui([shared, keep] {
            if (shared->frame) shared->frame->KeepBox()->SetValue(keep);
        });
    }
    // On the GUI thread, the toolkit rect turned to a bottom-left origin is returned, so user
    // moves count. Elsewhere it is the rect last stored, which is the default before any SetFrame.
    WindowFrame Frame() override {
        if (wxThread::IsMain() && m_pShared->frame) return FromScreen(m_pShared->frame->GetRect());
        std::lock_guard<std::mutex> lock(m_pShared->mutex);
        return m_pShared->rect;
    }
    void SetFrame(const WindowFrame& rect) override {
        {
            std::lock_guard<std::mutex> lock(m_pShared->mutex);
            m_pShared->rect = rect;
            m_pShared->rectSet = true;
        }
        std::shared_ptr<ImageShared> shared = m_pShared;
        OnGui([shared, rect] {
            if (shared->frame) shared->frame->SetSize(ToScreen(rect));
        });
    }

    // Tests: the toolkit window (GUI thread).
    ImageFrame* Toolkit() { return m_pShared->frame; }

private:
    std::shared_ptr<ImageShared> m_pShared;
};

// ---------------------------------------------------------------- slider

struct SliderShared {
    // Atomic because processor threads read it through Value() without the mutex while the GUI
    // thread writes it.
    std::atomic<int> value{0};
    std::mutex mutex;  // guards the range and title
    int low = 0, high = 100;
    std::string title;
    // This elaborated type name declares SliderFrame in the enclosing namespace before its
    // definition below.
    class SliderFrame* frame = nullptr;  // GUI thread only
};

class SliderFrame : public OwnedFrame {
public:
    // The slider starts at 0..100, matching SliderShared's defaults, and the range fields act only
    // on Enter (wxTE_PROCESS_ENTER). The closing ValueChanged publishes the slider's starting
    // value into the holder and the Value field. The one-item kind choice only traces.
    explicit SliderFrame(std::shared_ptr<SliderShared> shared) : OwnedFrame(wxSize(360, 150)), m_pShared(shared) {
        auto* panel = new wxPanel(this);
        m_pSlider = new wxSlider(panel, wxID_ANY, 0, 0, 100);
        m_pCurrent = new wxTextCtrl(panel, wxID_ANY, "0", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
        m_pMin = new wxTextCtrl(panel, wxID_ANY, "0", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
        m_pMax = new wxTextCtrl(panel, wxID_ANY, "100", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
        wxString kinds[] = {"Integer"};
        m_pKind = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 1, kinds);
        m_pKind->SetSelection(0);
        auto* top = new wxBoxSizer(wxVERTICAL);
        top->Add(m_pSlider, 0, wxEXPAND | wxALL, 4);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(panel, wxID_ANY, "Min"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
        row->Add(m_pMin, 1, wxALL, 2);
        row->Add(new wxStaticText(panel, wxID_ANY, "Value"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
        row->Add(m_pCurrent, 1, wxALL, 2);
        row->Add(new wxStaticText(panel, wxID_ANY, "Max"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
        row->Add(m_pMax, 1, wxALL, 2);
        top->Add(row, 0, wxEXPAND);
        top->Add(m_pKind, 0, wxALL, 4);
        panel->SetSizer(top);
        m_pSlider->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { ValueChanged(); });
        m_pMin->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { SetRangeFromFields(); });
        m_pMax->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { SetRangeFromFields(); });
        m_pKind->Bind(wxEVT_CHOICE, [](wxCommandEvent&) { Debug::Trace("dataTypeChanged"); });
        Debug::Trace("SliderControlView.nib is loaded");
        ValueChanged();
    }

    // The one place a slider position reaches the holder. ChangeValue writes the read-only field
    // without raising a text event.
    void ValueChanged() {
        const int value = m_pSlider->GetValue();
        m_pShared->value = value;
        Debug::Trace("Value changed %d", value);
        m_pCurrent->ChangeValue(wxString::Format("%d", value));
    }
    // Touches only the controls: it neither updates the holder nor republishes the value, so
    // SetRangeFromFields follows it with ValueChanged.
    void ApplyRange(int low, int high) {
        m_pSlider->SetRange(low, high);
        m_pMin->ChangeValue(wxString::Format("%d", low));
        m_pMax->ChangeValue(wxString::Format("%d", high));
    }
    // atoi turns non-numeric text into 0, and the two numbers are ordered: fields "50" and "10"
    // give the range 10..50, and both fields are rewritten to match. The holder is updated under
    // the lock so MinValue and MaxValue report the user's range.
    void SetRangeFromFields() {
        const int a = atoi(m_pMin->GetValue().utf8_str()), b = atoi(m_pMax->GetValue().utf8_str());
        const int low = std::min(a, b), high = std::max(a, b);
        {
            std::lock_guard<std::mutex> lock(m_pShared->mutex);
            m_pShared->low = low;
            m_pShared->high = high;
        }
        ApplyRange(low, high);
        ValueChanged();
    }
    // Calls ValueChanged itself so the holder and the Value field take the slider's resulting
    // position.
    void ApplyValue(int value) {
        m_pSlider->SetValue(value);
        ValueChanged();
    }
    wxSlider* Slider() { return m_pSlider; }
    wxTextCtrl* MinField() { return m_pMin; }
    wxTextCtrl* MaxField() { return m_pMax; }

private:
    std::shared_ptr<SliderShared> m_pShared;
    wxSlider* m_pSlider;
    wxTextCtrl* m_pCurrent;
    wxTextCtrl* m_pMin;
    wxTextCtrl* m_pMax;
    wxChoice* m_pKind;
};

class WxSliderWindow : public SliderWindow {
public:
    // Same pattern as the image window: the holder's title and range are applied when the GUI
    // thread makes the frame, and later setters reach it through their own queued calls.
    WxSliderWindow() : m_pShared(std::make_shared<SliderShared>()) {
        std::shared_ptr<SliderShared> shared = m_pShared;
        OnGui([shared] {
            shared->frame = new SliderFrame(shared);
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->frame->SetTitle(wxString::FromUTF8(shared->title));
            shared->frame->ApplyRange(shared->low, shared->high);
            shared->frame->Show();
            shared->frame->Raise();
        });
    }
    // There is no slot to detach. The queued close alone ends the toolkit window, and the holder
    // survives in the lambda until it runs.
    ~WxSliderWindow() override {
        std::shared_ptr<SliderShared> shared = m_pShared;
        OnGui([shared] {
            if (shared->frame) shared->frame->CloseForOwner();
            shared->frame = nullptr;
        });
    }
    int Value() const override { return m_pShared->value.load(); }
    void SetTitle(const std::string& title) override {
        {
            std::lock_guard<std::mutex> lock(m_pShared->mutex);
            m_pShared->title = title;
        }
        std::shared_ptr<SliderShared> shared = m_pShared;
        OnGui([shared, title] {
            if (shared->frame) shared->frame->SetTitle(wxString::FromUTF8(title));
        });
    }
    void SetRange(int a, int b) override {
        const int low = std::min(a, b), high = std::max(a, b);
        {
            std::lock_guard<std::mutex> lock(m_pShared->mutex);
            m_pShared->low = low;
            m_pShared->high = high;
        }
        std::shared_ptr<SliderShared> shared = m_pShared;
        OnGui([shared, low, high] {
            if (shared->frame) shared->frame->ApplyRange(low, high);
        });
    }
    // Reads the holder, which both SetRange and Enter in the range fields update.
    int MinValue() override {
        std::lock_guard<std::mutex> lock(m_pShared->mutex);
        return m_pShared->low;
    }
    int MaxValue() override {
        std::lock_guard<std::mutex> lock(m_pShared->mutex);
        return m_pShared->high;
    }
    // The holder gets the value at once, so Value() answers it before the GUI work runs.
    // ApplyValue then republishes whatever position the slider actually takes.
    void SetValue(int value) override {
        m_pShared->value = value;
        std::shared_ptr<SliderShared> shared = m_pShared;
        OnGui([shared, value] {
            if (shared->frame) shared->frame->ApplyValue(value);
        });
    }

    SliderFrame* Toolkit() { return m_pShared->frame; }

private:
    std::shared_ptr<SliderShared> m_pShared;
};

class WxFactory : public WindowFactory {
public:
    std::unique_ptr<ImageWindow> NewImageWindow() override { return std::make_unique<WxImageWindow>(); }
    std::unique_ptr<SliderWindow> NewSliderWindow() override { return std::make_unique<WxSliderWindow>(); }
};

}  // namespace

// dynamic_cast answers null for a window of another form, such as the state form. Toolkit() is
// itself null until the GUI thread has made the frame.
wxFrame* WxFrameOf(ImageWindow* window) {
    auto* wx = dynamic_cast<WxImageWindow*>(window);
    return wx ? wx->Toolkit() : nullptr;
}

wxImage WxShownImageOf(ImageWindow* window) {
    auto* wx = dynamic_cast<WxImageWindow*>(window);
    // Returns the view's wxImage by value, or a default, invalid wxImage when there is no toolkit
    // window.
    return wx && wx->Toolkit() ? wx->Toolkit()->View()->Image() : wxImage();
}

wxCheckBox* WxKeepBoxOf(ImageWindow* window) {
    auto* wx = dynamic_cast<WxImageWindow*>(window);
    return wx && wx->Toolkit() ? wx->Toolkit()->KeepBox() : nullptr;
}

wxFrame* WxFrameOf(SliderWindow* window) {
    auto* wx = dynamic_cast<WxSliderWindow*>(window);
    return wx ? wx->Toolkit() : nullptr;
}

wxSlider* WxSliderOf(SliderWindow* window) {
    auto* wx = dynamic_cast<WxSliderWindow*>(window);
    return wx && wx->Toolkit() ? wx->Toolkit()->Slider() : nullptr;
}

// max true picks the Max field, false the Min field.
wxTextCtrl* WxRangeFieldOf(SliderWindow* window, bool max) {
    auto* wx = dynamic_cast<WxSliderWindow*>(window);
    if (!wx || !wx->Toolkit()) return nullptr;
    return max ? wx->Toolkit()->MaxField() : wx->Toolkit()->MinField();
}

// Null with no application or a non-GUI one, so Windows() falls back to the state form. Otherwise
// every call hands out the same static factory.
WindowFactory* WxWindows() {
    if (!wxTheApp || !wxTheApp->IsGUI()) return nullptr;
    static WxFactory factory;
    return &factory;
}

}  // namespace UserInterfaceProcessor
