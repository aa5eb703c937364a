// The windows of Dunmere's processors, behind a small interface so the
// processors never call the toolkit themselves.
//
// Promises:
// - FrameSlot hands the newest frame from a processor thread to the window:
//   the bitmap the image drew itself into (rows bottom-up, 3 bytes a pixel),
//   passed whole, so the processor's step is the drawing alone and the
//   window turns the rows over as it copies them (TopDownRgb). Put replaces
//   any older frame and says whether the window must be told (once until it
//   takes the frame); Take gives the window the newest frame. After Detach
//   nothing is taken any more.
// - An ImageWindow shows the frames of its slot, with a keep-aspect check box
//   and a frame (origin at the bottom left of the screen, as stored in
//   pipeline files). A SliderWindow offers a value in a range.
// - Windows() makes the windows: the wxWidgets form while a wxApp runs, else
//   a form that keeps every setting and shows nothing (prototypes, programs
//   without a display, builds without the GUI); tests may put their own.
//
// Ownership: a processor owns its window; the window and the posted GUI
// calls share the slot.
//
// Threads: Put and FrameReady run on processor threads; SliderWindow::Value
// may be read from any thread; everything else belongs to the thread that
// made the window (the editing thread). The wx form makes, changes and
// destroys its toolkit windows on the GUI thread only, posting the work
// there when asked from another thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "Graphics2D.h"

namespace UserInterfaceProcessor {

// Numbers every window of the library, in creation order; never reused.
extern std::atomic<int> g_iCounter;

using Frame = std::unique_ptr<Graphics2D::Bitmap>;

class FrameSlot {
public:
    // Swaps frame in; frame gets an older bitmap back for reuse (never
    // null). True when the window is to be told now.
    bool Put(Frame& frame);
    // Swaps the newest frame into frame; false when there is none since the
    // last Take, or the slot is detached. Clears the pending notice.
    bool Take(Frame& frame);
    void Detach();
    bool IsDetached();

private:
    std::mutex m_Mutex;
    Frame m_pFrame = std::make_unique<Graphics2D::Bitmap>();
    bool m_bFresh = false;
    bool m_bPending = false;
    bool m_bDetached = false;
};

// A window's place and size, origin at the bottom left of the screen.
struct WindowFrame {
    int x = 0, y = 0, width = 0, height = 0;
};

class ImageWindow {
public:
    ImageWindow() : m_pSlot(std::make_shared<FrameSlot>()) {}
    virtual ~ImageWindow() = default;
    ImageWindow(const ImageWindow&) = delete;
    ImageWindow& operator=(const ImageWindow&) = delete;

    FrameSlot& Slot() { return *m_pSlot; }
    // Any thread: a frame waits in the slot.
    virtual void FrameReady() = 0;
    virtual void SetTitle(const std::string& title) = 0;
    virtual bool IsKeepingAspectRatio() = 0;
    virtual void SetKeepAspectRatio(bool keep) = 0;
    virtual WindowFrame Frame() = 0;
    virtual void SetFrame(const WindowFrame& frame) = 0;

protected:
    std::shared_ptr<FrameSlot> m_pSlot;
};

class SliderWindow {
public:
    virtual ~SliderWindow() = default;
    // Any thread: the value of the last move (0 before any).
    virtual int Value() const = 0;
    virtual void SetTitle(const std::string& title) = 0;
    // The smaller of a and b becomes the minimum.
    virtual void SetRange(int a, int b) = 0;
    virtual int MinValue() = 0;
    virtual int MaxValue() = 0;
    // Puts the slider at value (a restored setting).
    virtual void SetValue(int value) = 0;
};

// The form without a toolkit: keeps every setting, shows nothing. Tests
// read what the processors did from it.
class StateImageWindow : public ImageWindow {
public:
    void FrameReady() override { ++m_iNotices; }
    void SetTitle(const std::string& title) override { m_strTitle = title; }
    bool IsKeepingAspectRatio() override { return m_bKeep; }
    void SetKeepAspectRatio(bool keep) override { m_bKeep = keep; }
    WindowFrame Frame() override { return m_Frame; }
    void SetFrame(const WindowFrame& frame) override { m_Frame = frame; }

    const std::string& Title() const { return m_strTitle; }
    int Notices() const { return m_iNotices.load(); }

private:
    std::string m_strTitle;
    bool m_bKeep = false;
    WindowFrame m_Frame{0, 0, 320, 240};
    std::atomic<int> m_iNotices{0};
};

class StateSliderWindow : public SliderWindow {
public:
    int Value() const override { return m_iValue.load(); }
    void SetTitle(const std::string& title) override { m_strTitle = title; }
    void SetRange(int a, int b) override;
    int MinValue() override { return m_iMin; }
    int MaxValue() override { return m_iMax; }
    void SetValue(int value) override { m_iValue = value; }

    const std::string& Title() const { return m_strTitle; }
    // As if the user moved the slider.
    void Move(int value) { m_iValue = value; }

private:
    std::string m_strTitle;
    int m_iMin = 0;
    int m_iMax = 100;
    std::atomic<int> m_iValue{0};
};

class WindowFactory {
public:
    virtual ~WindowFactory() = default;
    virtual std::unique_ptr<ImageWindow> NewImageWindow() = 0;
    virtual std::unique_ptr<SliderWindow> NewSliderWindow() = 0;
};

WindowFactory& Windows();
// Tests: the factory Windows() answers until reset with null.
void UseWindowFactory(WindowFactory* factory);

// The part of an iw x ih image drawn into a bw x bh view with its aspect
// kept, in single-precision steps: (x, y, w, h) from the view's origin.
struct FitRect {
    float x, y, w, h;
};
FitRect FitKeepingAspect(float iw, float ih, float bw, float bh);

// The rows of a frame, top row first, into out (width x height x 3 bytes).
void TopDownRgb(const Graphics2D::Bitmap& frame, unsigned char* out);

}  // namespace UserInterfaceProcessor
