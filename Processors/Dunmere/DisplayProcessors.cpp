/*
 * Processors that show images, or a slider value, in windows of their own. NextCaption takes a
 * number from the shared atomic counter, and SetCaption puts it on the box. ImageDisplay::Open
 * creates the window only for non-prototypes, so a prototype has no window and every later step
 * skips it. Show draws an image into the frame bitmap and offers that bitmap to the window's slot.
 * WriteSelf and ReadSelf keep the window's frame and its aspect flag. The slider processor
 * produces its current value as a 1 x 1 integer image and saves its range and value.
 */
#include "DisplayProcessors.h"

#include <string>

#include "Debug.h"
#include "Image.h"
#include "Port.h"
#include "StorageLibrary.h"

namespace UserInterfaceProcessor {

std::string NextCaption(const char* format) {
    // fetch_add returns the value from before the increment, so instances made at the same time
    // still get distinct numbers.
    const int n = g_iCounter.fetch_add(1);
    char caption[64];
    // snprintf cuts captions longer than 63 characters.
    snprintf(caption, sizeof caption, format, n);
    return caption;
}

void SetCaption(Zel::Processor& owner, const std::string& caption) {
    owner.VisualRepresentation().SetCaption(caption.c_str());
    // Setup runs after the caption is set, so the layout includes it.
    owner.VisualRepresentation().Setup(&owner, false);
}

// ---------------------------------------------------------------- ImageDisplay

void ImageDisplay::Open(Zel::Processor& owner, const char* format, bool prototype) {
    owner.VisualRepresentation().Setup(&owner, false);
    // Prototypes are laid out but take no number and get no window.
    if (prototype) return;
    const std::string caption = NextCaption(format);
    SetCaption(owner, caption);
    m_pWindow = Windows().NewImageWindow();
    m_pWindow->SetTitle(caption);
}

void ImageDisplay::Show(Zel::Image& image) {
    // A prototype (no window) or an image with no pixels draws nothing.
    if (!m_pWindow || image.LinearSize() == 0) return;
    if (!Zel::DrawIntoBitmap(image, *m_pFrame)) return;
    // The window is told a frame is ready only when Put reports success.
    if (m_pWindow->Slot().Put(m_pFrame)) m_pWindow->FrameReady();
}

void ImageDisplay::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    // A prototype writes no window keys at all.
    if (!m_pWindow) return;
    const WindowFrame frame = m_pWindow->Frame();
    ar.Write("Loc_x", frame.x);
    ar.Write("Loc_y", frame.y);
    ar.Write("Width", frame.width);
    ar.Write("Height", frame.height);
    ar.Write("KeepAspectRatio", m_pWindow->IsKeepingAspectRatio() ? 1 : 0);
}

void ImageDisplay::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    if (!m_pWindow) return;
    WindowFrame frame;
    // keep starts at 0, so a file without "KeepAspectRatio" turns keeping the aspect ratio off.
    int keep = 0;
    ar.Read("Loc_x", frame.x);
    ar.Read("Loc_y", frame.y);
    ar.Read("Width", frame.width);
    ar.Read("Height", frame.height);
    ar.Read("KeepAspectRatio", keep);
    // A missing or empty size would make a window nobody can see.
    if (frame.width > 0 && frame.height > 0) m_pWindow->SetFrame(frame);
    // Any positive stored value keeps the aspect ratio.
    m_pWindow->SetKeepAspectRatio(keep > 0);
}

// ---------------------------------------------------------------- displays

CocoaDisplayThru::CocoaDisplayThru(bool prototype) {
    Name() = "UiDisplayThru";
    m_Display.Open(*this, "UiDisplayThru::%d", prototype);
}

void CocoaDisplayThru::ProcessImage(Zel::Image* image) {
    if (image) m_Display.Show(*image);
}

bool CocoaDisplayThru::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    m_Display.WriteSelf(ar);
    return Zel::InPlaceProcessor::WriteSelf(ar);
}

bool CocoaDisplayThru::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    m_Display.ReadSelf(ar);
    return Zel::InPlaceProcessor::ReadSelf(ar);
}

CocoaDisplayTerminal::CocoaDisplayTerminal(bool prototype) {
    Name() = "UiDisplayTerminal";
    ImageConsumer::Create(1);
    m_Display.Open(*this, "UiDisplayTerminal::%d", prototype);
}

void CocoaDisplayTerminal::Consume(Zel::Image* image) {
    if (image) m_Display.Show(*image);
    // The image is deleted even when nothing was shown, and deleting null does nothing.
    delete image;
}

bool CocoaDisplayTerminal::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    m_Display.WriteSelf(ar);
    return Zel::ImageConsumer::WriteSelf(ar);
}

bool CocoaDisplayTerminal::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    m_Display.ReadSelf(ar);
    return Zel::ImageConsumer::ReadSelf(ar);
}

// ---------------------------------------------------------------- slider

CocoaSliderControl::CocoaSliderControl(bool prototype) {
    Name() = "UiSliderControl";
    OutputPortNumber(0)->SetName("integer");
    VisualRepresentation().Setup(this, false);
    if (prototype) return;
    const std::string caption = NextCaption("UiSliderControl::%d");
    SetCaption(*this, caption);
    m_pWindow = Windows().NewSliderWindow();
    m_pWindow->SetTitle(caption);
    // New sliders start with the range 0 to 255.
    m_pWindow->SetRange(0, 255);
}

Zel::Image* CocoaSliderControl::Produce() {
    auto* image = new Zel::IntegerImage;
    if (!image->Allocate(1, 1)) {
        delete image;
        return nullptr;
    }
    // Without a window, which is the case for a prototype, the produced value is 0.
    image->PixelContainer().Ints()[0] = m_pWindow ? m_pWindow->Value() : 0;
    return image;
}

bool CocoaSliderControl::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    // The base section goes first, and a failure there stops before the slider keys are written.
    if (!Zel::ImageProducer::WriteSelf(ar)) return false;
    if (m_pWindow) {
        ar.Write("CurrentValue", m_pWindow->Value());
        ar.Write("RangeMin", m_pWindow->MinValue());
        ar.Write("RangeMax", m_pWindow->MaxValue());
    }
    return true;
}

bool CocoaSliderControl::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    if (!Zel::ImageProducer::ReadSelf(ar)) return false;
    // Restores the slider only when the reader has a current element and a window exists.
    if (m_pWindow && ar.GetCurrentElement()) {
        int current = 0, low = 0, high = 0;
        ar.Read("RangeMin", low);
        ar.Read("RangeMax", high);
        ar.Read("CurrentValue", current);
        // The range is set before the value; for example, 10 to 50 first, then 30. Keys missing
        // from the file stay 0.
        m_pWindow->SetRange(low, high);
        // The saved value comes back too (dropping it lost the setting).
        m_pWindow->SetValue(current);
    }
    return true;
}

}  // namespace UserInterfaceProcessor
