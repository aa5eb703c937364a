// Dunmere's window processors: two show every image that passes in a window
// of their own, one produces the value of a slider window as a 1 x 1
// integer image.
//
// Promises: a prototype (made with true) has no window and shows nothing;
// every other instance numbers its window from g_iCounter, captions its box
// and window "UiDisplayThru::%d", "UiDisplayTerminal::%d" or
// "UiSliderControl::%d", and keeps the window until it is destroyed. The
// display step draws the image into a bitmap and hands that bitmap to the
// window as its newest frame (one pass over the pixels); frames the window
// has not shown yet are replaced.
//
// Ownership: each processor owns its window.
//
// Threads: the display step and Produce run on the processor's thread;
// construction, persistence and destruction on the editing thread.
#pragma once

#include <memory>
#include <string>

#include "Graphics2D.h"
#include "ProcessorFamilies.h"
#include "Windows.h"

namespace UserInterfaceProcessor {

// The next window number from g_iCounter, formatted by format ("...%d").
std::string NextCaption(const char* format);
// Captions the owner's box and lays it out.
void SetCaption(Zel::Processor& owner, const std::string& caption);

// Shared by the two display processors: the frame drawn next and the
// window.
class ImageDisplay {
public:
    // Lays the owner's box out; unless prototype, a window numbered from
    // g_iCounter, its title and the box's caption made by format.
    void Open(Zel::Processor& owner, const char* format, bool prototype);
    void Show(Zel::Image& image);
    void WriteSelf(StorageLibrary::ArchiveWriter& ar);
    void ReadSelf(StorageLibrary::ArchiveReader& ar);
    ImageWindow* Window() { return m_pWindow.get(); }

private:
    Frame m_pFrame = std::make_unique<Graphics2D::Bitmap>();  // the slot gives back an older one
    std::unique_ptr<ImageWindow> m_pWindow;
};

class CocoaDisplayThru : public Zel::InPlaceProcessor {
public:
    explicit CocoaDisplayThru(bool prototype = false);
    Zel::Processor* New() override { return new CocoaDisplayThru(false); }
    void ProcessImage(Zel::Image* image) override;
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;
    ImageWindow* Window() { return m_Display.Window(); }

private:
    ImageDisplay m_Display;
};

class CocoaDisplayTerminal : public Zel::ImageConsumer {
public:
    explicit CocoaDisplayTerminal(bool prototype = false);
    Zel::Processor* New() override { return new CocoaDisplayTerminal(false); }
    void Consume(Zel::Image* image) override;
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;
    ImageWindow* Window() { return m_Display.Window(); }

private:
    ImageDisplay m_Display;
};

class CocoaSliderControl : public Zel::ImageProducer {
public:
    explicit CocoaSliderControl(bool prototype = false);
    Zel::Processor* New() override { return new CocoaSliderControl(false); }
    Zel::Image* Produce() override;
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;
    SliderWindow* Window() { return m_pWindow.get(); }

private:
    std::unique_ptr<SliderWindow> m_pWindow;
};

}  // namespace UserInterfaceProcessor
