/*
 * The toolkit-free side of the processors' windows: the slot that hands frames from a processor
 * thread to a window, the choice of window factory, and two drawing helpers the wx form uses. A
 * processor calls FrameSlot::Put and the window's thread later calls Take; between them at most
 * one notice is pending. Windows() answers a factory set by UseWindowFactory first, then the wx
 * form when built in and available, else a static form that only keeps settings.
 */
#include "Windows.h"

#include <algorithm>
#include <cstring>

namespace UserInterfaceProcessor {

std::atomic<int> g_iCounter{0};

// Example: two Puts before a Take both mark the frame fresh, but only the first returns true,
// because its notice is still pending; the second frame simply replaces the first.
bool FrameSlot::Put(Frame& frame) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_bDetached) return false;
    m_pFrame.swap(frame);
    if (!frame) frame = std::make_unique<Graphics2D::Bitmap>();
    m_bFresh = true;
    if (m_bPending) return false;
    m_bPending = true;
    return true;
}

// Pending is cleared even when nothing is taken, so the next Put asks for a new notice.
bool FrameSlot::Take(Frame& frame) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bPending = false;
    if (m_bDetached || !m_bFresh) return false;
    frame.swap(m_pFrame);
    if (!m_pFrame) m_pFrame = std::make_unique<Graphics2D::Bitmap>();
    m_bFresh = false;
    return true;
}

void FrameSlot::Detach() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bDetached = true;
    m_pFrame->Free();
}

bool FrameSlot::IsDetached() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_bDetached;
}

void StateSliderWindow::SetRange(int a, int b) {
    m_iMin = std::min(a, b);
    m_iMax = std::max(a, b);
}

namespace {

class StateWindows : public WindowFactory {
public:
    std::unique_ptr<ImageWindow> NewImageWindow() override { return std::make_unique<StateImageWindow>(); }
    std::unique_ptr<SliderWindow> NewSliderWindow() override { return std::make_unique<StateSliderWindow>(); }
};

std::atomic<WindowFactory*> g_pTestFactory{nullptr};

}  // namespace

#ifdef ZEL_DUNMERE_WX
// The wx form, or null when no wxApp runs.
WindowFactory* WxWindows();
#endif

WindowFactory& Windows() {
    if (WindowFactory* factory = g_pTestFactory.load()) return *factory;
#ifdef ZEL_DUNMERE_WX
    if (WindowFactory* factory = WxWindows()) return *factory;
#endif
    static StateWindows windows;
    return windows;
}

// The pointer is not owned; the caller keeps the factory alive until it resets with null.
void UseWindowFactory(WindowFactory* factory) { g_pTestFactory = factory; }

// Example: a 640x480 image in a 320x200 view takes the else branch and starts at w 320 (h 240). It
// steps w down by 1 to 266 (h 199.5), giving x 27 and y 0.25. A zero source side is divided as 1.
FitRect FitKeepingAspect(float iw, float ih, float bw, float bh) {
    float w = 0, h = 0;
    if (ih >= iw) {
        const float ihs = ih == 0 ? 1 : ih;
        h = bh;
        w = h * iw / ihs;
        while (w > bw && h > 0) {
            h -= 1;
            w = h * iw / ihs;
        }
    } else {
        const float iws = iw == 0 ? 1 : iw;
        w = bw;
        h = w * ih / iws;
        while (h > bh && w > 0) {
            w -= 1;
            h = w * ih / iws;
        }
    }
    return FitRect{(bw - w) * 0.5f, (bh - h) * 0.5f, w, h};
}

// Source rows are read as packed width x 3 bytes; a zero-height frame copies nothing.
void TopDownRgb(const Graphics2D::Bitmap& frame, unsigned char* out) {
    const size_t row = static_cast<size_t>(frame.Width()) * 3;
    for (unsigned y = 0; y < frame.Height(); ++y)
        std::memcpy(out + row * y, frame.Data() + row * (frame.Height() - 1 - y), row);
}

}  // namespace UserInterfaceProcessor
